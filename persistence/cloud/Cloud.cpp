// Cloud backup and restore.
// Owns: the backup record, sign-in (the account in the data folder), the
// "SaveTime"/"SearchTime" cool-downs, `cldClick1`, `cldClick2`, `reroad`. The
// buttons and popups are the UI side's (ui/CloudUi.cpp); it shows what this
// feature hands its View.
//
// Every store request runs on the client's worker thread; its answer is taken
// in this feature's frame step, so all of the game's state changes on the main
// thread. Answers to a controller that has since been reloaded are dropped.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "core/TimeText.h"
#include "persistence/SaveWriter.h"
#include "persistence/cloud/CloudModule.h"
#include "persistence/cloud/CloudRecord.h"
#include "platform/CloudClient.h"
#include "platform/Log.h"

namespace cloud {

namespace {

std::shared_ptr<eng::CloudClient> gClient;
std::optional<std::string> gUriForTests;
std::optional<std::string> gStoreForTests;
long gTimeoutForTests = 0;
int gStopAfterFiles = -1;
View gView;
// A notice that must outlive a reload (the outcome of a restore).
std::string gPendingNotice;
CloudCounts gCounts;

constexpr const char* kRestoreMarker = "cloudRestore.pending";
constexpr const char* kLastGood = ".lastgood";
constexpr const char* kOldStore = "cloudStore";  // where the folder store lived, inside the data folder

float Num(const char* key) { return FeatureNode(std::string("cloud.") + key).get<float>(); }

std::string ServerUri(const GameManager& gm) { return gUriForTests ? *gUriForTests : gm.uri; }

int64_t Now() { return eng::E().clock().NowUnixSeconds(); }

// Restores the eight files from the copies kept before a restore began.
bool PutBackLastGood(eng::Files& files) {
    bool ok = true;
    for (const auto& def : SaveRecordDefs()) {
        std::string copy = std::string(def.file) + kLastGood;
        if (!files.Exists(copy)) continue;
        auto bytes = files.Read(copy);
        ok = bytes && files.WriteAtomic(def.file, *bytes) && ok;
    }
    return ok;
}

// True when every save file holds exactly what the controller would write now.
bool FilesMatchGame(const GameManager& gm, eng::Files& files) {
    for (const auto& def : SaveRecordDefs()) {
        std::string json;
        RecordToText(gm, def, json);
        auto text = files.Read(def.file);
        if (!text || *text != EncodeRecordText(json)) return false;
    }
    return true;
}

void StoreTime(const std::string& key);

// What the player is told when a request did not work: what happened, not "try later".
std::string FailureText(const eng::CloudResult& r, bool folder) {
    switch (r.status) {
        case eng::CloudResult::Refused: return Txt("cloud.loginFailed");
        case eng::CloudResult::TimedOut: return Txt("cloud.noAnswer");
        case eng::CloudResult::BadAnswer: return Txt(r.op == eng::CloudOp::Put ? "cloud.notConfirmed" : "cloud.badAnswer");
        case eng::CloudResult::NotFound: return Txt("cloud.loadFailed");
        case eng::CloudResult::NotKept: return Txt("cloud.accountNotKept");
        default: return Txt(folder ? "cloud.folderFailed" : "cloud.unreachable");
    }
}

}  // namespace

namespace {

// A folder the player chose may well be a link to a synced folder: the store
// works in the folder it leads to.
std::string Chosen(const std::string& dir) {
    std::error_code ec;
    auto real = std::filesystem::weakly_canonical(std::filesystem::absolute(dir), ec);
    return ec ? std::filesystem::absolute(dir).string() : real.string();
}

}  // namespace

std::string StoreFolder() {
    if (gStoreForTests) return *gStoreForTests;
    if (const char* env = std::getenv("SHOP_CLOUD_DIR"); env && *env) return Chosen(env);
    const auto& set = SettingsNode("cloud.storeDir");
    std::string dir = set.is_string() ? set.get<std::string>() : "";
    if (dir.rfind("~/", 0) == 0) {
        const char* home = std::getenv("HOME");
        dir = std::string(home && *home ? home : ".") + dir.substr(1);
    }
    if (!dir.empty()) return Chosen(dir);
    // Beside the data folder: ~/.local/share/clothes-shop-cloud for the usual one.
    std::string data = eng::E().files().dir();
    while (data.size() > 1 && data.back() == '/') data.pop_back();
    return std::filesystem::absolute(data + "-cloud").string();
}

Store CurrentStore(const GameManager& gm) {
    Store s;
    s.uri = ServerUri(gm);
    if (s.folder()) {
        s.dir = StoreFolder();
        s.key = "folder:" + s.dir;
    } else {
        s.key = s.uri;
    }
    return s;
}

std::string StoreLabel(const GameManager& gm) {
    Store s = CurrentStore(gm);
    std::string where = Txt("cloud.storeHere");
    if (!s.folder()) {
        // scheme://host[:port]/path -> host[:port]
        std::string h = s.uri;
        if (size_t at = h.find("://"); at != std::string::npos) h = h.substr(at + 3);
        if (size_t at = h.find('/'); at != std::string::npos) h = h.substr(0, at);
        if (size_t at = h.rfind('@'); at != std::string::npos) h = h.substr(at + 1);  // never show a user:password
        where = h;
    }
    std::string text = Txt("cloud.storeLabel");
    if (size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, where);
    return text;
}

void SetView(View view) { gView = std::move(view); }

// The feature's state for one controller: requests in flight, their waits, and
// the restore waiting for the player's answer.
class CloudManager : public eng::Behaviour {
public:
    static CloudManager* current;
    GameManager* gm = nullptr;

    enum class Then { Backup, Restore, ShowCode, CopyCode };
    struct Pending {
        uint64_t ticket = 0;
        float waited = 0;
        bool active() const { return ticket != 0; }
    };
    Pending signIn, put, get;
    double lastSteady = eng::E().clock().SteadySeconds();
    std::vector<Then> afterSignIn;
    bool asking = false;  // a restore waits for the player's answer

    ~CloudManager() override {
        if (current == this) current = nullptr;
    }
    void Awake() override { current = this; }

    eng::CloudClient& client() { return *gClient; }

    std::string dataDir() const { return eng::E().files().dir(); }
    Store store() const { return CurrentStore(*gm); }
    std::optional<Account> account() const { return LoadAccount(dataDir(), store().key); }

    void SignIn(Then then) {
        if (auto a = account()) {
            Continue(then, *a);
            return;
        }
        afterSignIn.push_back(then);
        if (signIn.active()) return;
        // The account is written down on the worker as soon as it arrives: a run
        // that ends before its next frame leaves no account the game forgot.
        std::string dir = dataDir(), key = store().key;
        signIn = {client().CreateAccount([dir, key](const eng::CloudResult& r) {
                      return IsValidPlayerId(r.id) && !r.token.empty() && SaveAccount(dir, {key, r.id, r.token});
                  }),
                  0};
    }

    void Continue(Then then, const Account& a) {
        switch (then) {
            case Then::Backup: gm->SaveCloudData(a.id, Txt("cloud.shopName")); break;
            case Then::Restore:
                StoreTime("SearchTime");
                get = {client().Get(a.id, a.token), 0};
                break;
            case Then::ShowCode:
                if (gView.showCode) gView.showCode(AccountCode(a));
                break;
            case Then::CopyCode:
                if (eng::E().desktop().SetClipboardText(AccountCode(a))) gm->getContentText2(Txt("cloud.codeCopied"));
                else gm->getContentText(Txt("cloud.codeNotCopied"));
                break;
        }
    }

    void SignInFailed(Then then, const std::string& why) {
        gm->getContentText(why);
        switch (then) {
            case Then::Backup:
                ++gCounts.backupFailures;
                gm->cldClick1 = false;
                break;
            case Then::Restore:
                StoreTime("SearchTime");
                gm->cldClick2 = false;
                break;
            default: break;
        }
    }

    void SignedIn(const eng::CloudResult& r) {
        auto waiting = std::move(afterSignIn);
        afterSignIn.clear();
        signIn = {};
        auto a = r.status == eng::CloudResult::Ok ? account() : std::nullopt;
        bool ok = a && a->id == r.id;
        if (!ok) eng::LogWarning("cloud sign-in failed: " + (r.error.empty() ? std::string("bad account") : r.error));
        std::string why = FailureText(r, store().folder());
        for (Then t : waiting) ok ? Continue(t, *a) : SignInFailed(t, why);
    }

    void Stored(const eng::CloudResult& r) {
        put = {};
        gm->cldClick1 = false;
        if (r.status == eng::CloudResult::Ok && !r.sha256.empty()) {
            ++gCounts.backupsStored;
            StoreTime("SaveTime");
            gm->getContentText2(Txt("cloud.saved"));
            return;
        }
        ++gCounts.backupFailures;
        eng::LogWarning("cloud backup failed: " + r.error);
        gm->getContentText(FailureText(r, store().folder()));
    }

    void Read(const eng::CloudResult& r) {
        get = {};
        if (r.status != eng::CloudResult::Ok) {
            if (r.status != eng::CloudResult::NotFound) eng::LogWarning("cloud read failed: " + r.error);
            Fail(FailureText(r, store().folder()));
            return;
        }
        TotalData rec;
        std::string why = ParseTotalData(r.body, rec, TotalDataLimitsFromScene(Data().tables["scene"]));
        if (!why.empty()) {
            eng::LogWarning("cloud record refused: " + why);
            Fail(Txt("cloud.loadFailed"));
            return;
        }
        PadShortArrays(rec, FromGame(*gm, ""));
        AskFirst(std::move(rec), r.savedAt);
    }

    void Fail(const std::string& why) {
        ++gCounts.restoreFailures;
        gm->getContentText(why);
        gm->cldClick2 = false;
    }

    // Every restore shows both sides and asks.
    void AskFirst(TotalData rec, int64_t savedAt) {
        ReplaceQuestion q = MakeQuestion(SideOf(*gm, Now()), SideOf(rec, savedAt));
        gm->ClearNotices();  // "클라우드 접속중" would lie over the question
        if (!gView.ask) {
            Fail(Txt("cloud.loadFailed"));
            return;
        }
        asking = true;
        GameManager* owner = gm;
        auto held = std::make_shared<TotalData>(std::move(rec));
        gView.ask(q, [owner, held](bool yes) {
            CloudManager* m = current;
            if (!m || m->gm != owner || !m->asking) return;  // the game was reloaded meanwhile
            m->asking = false;
            if (!yes) {
                owner->getContentText(Txt("cloud.cancelled"));
                owner->cldClick2 = false;
                return;
            }
            m->Apply(*held);
        });
    }

    // Replaces the game with the record. Before anything changes, the present
    // state is kept as a "before restore" backup set and the save files are
    // committed and copied aside; a marker file stands while the files are being
    // rewritten, so a crash part-way is rolled back at the next start.
    void Apply(const TotalData& rec) {
        gm->cldClick2 = false;
        auto& files = eng::E().files();
        bool kept = gm->saveWriter.SaveNow(*gm) && gm->saveWriter.BackupNow(*gm, "beforeRestore");
        bool ready = kept && FilesMatchGame(*gm, files);
        for (const auto& def : SaveRecordDefs()) {
            if (!ready) break;
            auto bytes = files.Read(def.file);
            ready = bytes && files.WriteAtomic(std::string(def.file) + kLastGood, *bytes);
        }
        ready = ready && files.WriteAtomic(kRestoreMarker, "restore under way\n");
        if (!ready) {
            eng::LogWarning("cloud restore not started: the present state could not be kept first");
            gm->getContentText(Txt(kept ? "cloud.loadFailed" : "cloud.notKept"));
            return;
        }
        ApplyToGame(rec, *gm);
        if (gStopAfterFiles >= 0) return;  // a test's crash before the files are written
        // The writer commits the eight files together with the marker's removal: all of them or
        // none, so the next start's undo and the journal's roll-forward see the same moment.
        if (!gm->saveWriter.SaveNow(*gm, {kRestoreMarker}) || !FilesMatchGame(*gm, files)) {
            // The game in memory is the record now: put the old files back and reload them.
            eng::LogWarning("cloud restore failed while writing; the previous saves were put back");
            bool back = PutBackLastGood(files);
            if (back) std::remove(files.Path(kRestoreMarker).c_str());
            gPendingNotice = Txt("cloud.loadFailed");
            gm->Reroad();
            return;
        }
        std::remove(files.Path(kRestoreMarker).c_str());
        ++gCounts.restores;
        gPendingNotice = Txt("cloud.loaded");
        // The reload starts now: nothing more of this frame runs on the restored values.
        gm->reroad = true;
        gm->Reroad();
    }

    void Poll(float dt) {
        if (!gClient) return;
        for (auto& r : client().TakeResults()) {
            if (signIn.active() && r.ticket == signIn.ticket) SignedIn(r);
            else if (put.active() && r.ticket == put.ticket) Stored(r);
            else if (get.active() && r.ticket == get.ticket) Read(r);
            else eng::LogDebug("cloud: an answer for an earlier game was dropped");
        }
        float limit = Num("answerTimeoutSeconds");
        // A frame counts as long as the steady clock moved, when that is longer (a stalled
        // frame, or a headless `clock +SECONDS`).
        const double steady = eng::E().clock().SteadySeconds();
        const float step = std::max(dt, static_cast<float>(steady - lastSteady));
        lastSteady = steady;
        auto waitOver = [&](Pending& p) { return p.active() && (p.waited += step) >= limit; };
        if (waitOver(signIn)) {
            eng::LogWarning("cloud sign-in timed out");
            signIn = {};
            auto waiting = std::move(afterSignIn);
            afterSignIn.clear();
            for (Then t : waiting) SignInFailed(t, Txt("cloud.noAnswer"));
        }
        if (waitOver(put)) {
            eng::LogWarning("cloud backup timed out");
            ++gCounts.backupFailures;
            put = {};
            gm->cldClick1 = false;
            gm->getContentText(Txt("cloud.noAnswer"));
        }
        if (waitOver(get)) {
            eng::LogWarning("cloud read timed out");
            get = {};
            Fail(Txt("cloud.noAnswer"));
        }
    }
};

CloudManager* CloudManager::current = nullptr;

namespace {

// The cool-downs use the offline feature's clock and test (`checkSaveTime`): a
// key that is absent, unreadable or in the future counts as over.
CoolDownClock gCoolDownClock;

bool CoolDownOver(const std::string& key) {
    auto& prefs = eng::E().prefs();
    if (!prefs.HasKey(key)) return true;
    GameManager* gm = GameManager::instance;
    return !gm || !gm->OffLineReward || !gCoolDownClock.over || gCoolDownClock.over(*gm, prefs.GetString(key));
}

void StoreTime(const std::string& key) {
    GameManager* gm = GameManager::instance;
    if (gm && gm->OffLineReward && gCoolDownClock.store) {
        gCoolDownClock.store(*gm, key);
    } else {
        WriteTimeKey(key, Now());
    }
}

CloudManager* Manager() { return CloudManager::current && gClient ? CloudManager::current : nullptr; }

// The folder store used to live in the data folder (cloudStore/): its account
// moves to the store folder once, so no backup is left behind.
void MoveOldFolderAccount(const std::string& dataDir, const Store& store) {
    if (!store.folder() || LoadAccount(dataDir, store.key)) return;
    auto old = LoadAccount(dataDir, "");
    if (!old) return;
    const std::string from = dataDir + "/" + kOldStore + "/" + old->id + ".json";
    const std::string to = store.dir + "/" + old->id + ".json";
    auto bytes = eng::ReadFile(from);
    if (!bytes) return;
    if (!eng::MakeDirs(store.dir) || (!eng::ReadFile(to) && !eng::WriteOwnerOnlyAtomic(to, *bytes))) {
        eng::LogWarning("the cloud backup of " + from + " could not be moved to " + store.dir);
        return;
    }
    if (SaveAccount(dataDir, {store.key, old->id, old->token}))
        eng::LogInfo("the cloud backup account moved to the store folder " + store.dir);
}

}  // namespace

void SetCoolDownClock(CoolDownClock clock) { gCoolDownClock = clock; }

void SetServerForTests(std::optional<std::string> uri, long timeoutMs) {
    gUriForTests = std::move(uri);
    gTimeoutForTests = timeoutMs;
}
void SetStoreFolderForTests(std::optional<std::string> dir) { gStoreForTests = std::move(dir); }
void StopRestoreAfterFilesForTests(int files) { gStopAfterFiles = files; }
eng::CloudClient* ClientForTests() { return gClient.get(); }
const CloudCounts& Counts() { return gCounts; }
bool Busy() {
    auto* m = Manager();
    return m && (m->signIn.active() || m->put.active() || m->get.active());
}

void ShowCode() {
    if (auto* m = Manager()) m->SignIn(CloudManager::Then::ShowCode);
}
void CopyCode() {
    if (auto* m = Manager()) m->SignIn(CloudManager::Then::CopyCode);
}
bool HasAccount() {
    auto* m = Manager();
    return m && m->account().has_value();
}

bool UseCode(const std::string& code) {
    auto* m = Manager();
    if (!m) return false;
    auto a = ParseAccountCode(code, m->store().key);
    if (!a || !SaveAccount(m->dataDir(), *a)) {
        m->gm->getContentText(Txt("cloud.codeBad"));
        return false;
    }
    m->gm->getContentText2(Txt("cloud.codeApplied"));
    return true;
}

void LogOut() {
    auto* m = Manager();
    if (!m) return;
    if (ForgetAccount(m->dataDir(), m->store().key)) m->gm->getContentText2(Txt("cloud.loggedOut"));
    else m->gm->getContentText(Txt("cloud.logOutFailed"));
}

void Finish() { gClient.reset(); }

}  // namespace cloud

void GameManager::InsertData() {
    auto* m = cloud::Manager();
    if (cldClick1 || !m) return;
    cldClick1 = true;
    if (!cloud::CoolDownOver("SaveTime")) {
        getContentText(Txt("cloud.wait"));
        cldClick1 = false;
        return;
    }
    m->SignIn(cloud::CloudManager::Then::Backup);
}

// Writes the record; "SaveTime" and the success notice wait for the store's
// confirmation of exactly these bytes.
void GameManager::SaveCloudData(const std::string& localId, const std::string& userName) {
    auto* m = cloud::Manager();
    auto a = m ? m->account() : std::nullopt;
    if (!m || !a || a->id != localId || !IsValidPlayerId(localId)) {
        getContentText(Txt("cloud.loginFailed"));
        cldClick1 = false;
        return;
    }
    TotalData d = cloud::FromGame(*this, userName);
    m->put = {m->client().Put(a->id, a->token, ToJson(d), cloud::Now()), 0};
}

void GameManager::SearchData() {
    SetText(log1, "");
    SetText(log, "");
    auto* m = cloud::Manager();
    if (cldClick2 || !m) return;
    cldClick2 = true;
    if (!cloud::CoolDownOver("SearchTime")) {
        getContentText(Txt("cloud.wait"));
        cldClick2 = false;
        return;
    }
    getContentText2(Txt("cloud.connecting"));
    m->SignIn(cloud::CloudManager::Then::Restore);
}

namespace cloud {

void BuildManager(eng::Scene& sc, GameManager& gm) {
    Object* holder = sc.Create("CloudManager");
    holder->AddBehaviour<CloudManager>()->gm = &gm;
}

// The backup client takes its store; a restore cut short by a crash is undone
// before the save files are read.
void StartClient(GameManager& gm) {
    auto& files = eng::E().files();
    // The last commit is finished or dropped first, whichever module starts first.
    gm.saveWriter.Open(gm, files);
    if (files.Exists(kRestoreMarker)) {
        bool back = PutBackLastGood(files);
        eng::LogWarning(back ? "an unfinished cloud restore was undone" : "an unfinished cloud restore could not be undone");
        if (back) std::remove(files.Path(kRestoreMarker).c_str());
        gPendingNotice = Txt("cloud.loadFailed");
    }
    Store store = CurrentStore(gm);
    MoveOldFolderAccount(files.dir(), store);
    long timeout = gTimeoutForTests > 0 ? gTimeoutForTests : SettingsNode("cloud.timeoutMs").get<long>();
    if (!gClient || gClient->baseUri() != store.uri || gClient->storeDir() != store.dir || gClient->timeoutMs() != timeout)
        gClient = std::make_shared<eng::CloudClient>(store.uri, store.dir, timeout);
    eng::LogInfo(store.folder() ? "cloud backup: the store folder " + store.dir : "cloud backup server: " + store.uri);
}

void StartClearReload(GameManager& gm) { gm.reroad = false; }

// Answers of the store, their waits, and a restore that arrived: save again and reload.
void FrameReload(GameManager& gm) {
    // A notice for after the reload waits while this controller is about to go.
    if (!gPendingNotice.empty() && !gm.reroad) {
        std::string n = std::move(gPendingNotice);
        gPendingNotice.clear();
        if (n == Txt("cloud.loaded")) gm.getContentText2(n);
        else gm.getContentText(n);
    }
    if (auto* m = Manager()) m->Poll(eng::E().deltaTime);
    if (gm.reroad) gm.Reroad();
}

}  // namespace cloud
