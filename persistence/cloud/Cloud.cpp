// Cloud backup and restore.
// Owns: the backup record, sign-in (the account in the data folder), the
// "SaveTime"/"SearchTime" cool-downs, `cldClick1`, `cldClick2`, `reroad`;
// buttons CloudSaveButton, CloudLoadButton, CloudAccountButton; popups
// CloudConfirmPopup (a restore that lowers progress) and CloudCodePopup.
//
// Every store request runs on the client's worker thread; its answer is taken
// in this feature's frame step, so all of the game's state changes on the main
// thread. Answers to a controller that has since been reloaded are dropped.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "core/TimeText.h"
#include "persistence/cloud/CloudModule.h"
#include "persistence/cloud/CloudRecord.h"
#include "platform/CloudClient.h"
#include "platform/Log.h"
#include "rewards/offline/OffLineReward.h"
#include "ui/GameOp.h"
#include "ui/Widgets.h"

namespace cloud {

namespace {

std::shared_ptr<eng::CloudClient> gClient;
std::optional<std::string> gUriForTests;
long gTimeoutForTests = 0;
int gStopAfterFiles = -1;
// A notice that must outlive a reload (the outcome of a restore).
std::string gPendingNotice;
CloudCounts gCounts;

constexpr const char* kRestoreMarker = "cloudRestore.pending";
constexpr const char* kLastGood = ".lastgood";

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

std::string Amount(int64_t v) { return FormatN0(v); }
void StoreTime(const std::string& key);

// Shows a text field's hint while empty, else what was typed, masked: the field
// takes an account code, which is a secret.
class FieldView : public eng::Behaviour {
public:
    Object* label = nullptr;
    void Update() override {
        const auto* f = gameObject->field.get();
        if (!f || !label) return;
        bool focused = eng::E().FocusedField() == gameObject;
        std::string shown;
        if (f->value.empty()) {
            shown = focused ? "|" : f->hint;
        } else {
            size_t n = eng::Utf8Decode(f->value).size();
            for (size_t i = 0; i < std::min<size_t>(n, 10); ++i) shown += "\u25cf";
            shown += " " + std::to_string(n) + Txt("cloud.typed") + (focused ? " |" : "");
        }
        label->text->color = f->value.empty() && !focused ? eng::Color{0.5f, 0.46f, 0.42f, 1} : ui::kInk;
        SetText(label, shown);
    }
};

Object* TextField(eng::Scene& sc, Object* parent, const std::string& name, const std::string& hint, eng::Vec2 pos,
                  eng::Vec2 size, size_t maxBytes) {
    Object* o = ui::Button(sc, parent, name, "text_field", pos, size, "", nullptr);
    o->field = std::make_unique<eng::TextFieldWidget>();
    o->field->hint = hint;
    o->field->maxBytes = maxBytes;
    o->button->onClick = [o](int) { eng::E().FocusField(o); };
    auto* view = o->AddBehaviour<FieldView>();
    view->label = ui::Label(sc, o, name + "Text", hint, {0, 0}, {size.x - 24, size.y - 12}, 24, ui::kInk,
                            eng::Align::Center, false);
    return o;
}

}  // namespace

// The feature's state for one controller: requests in flight, their waits, the
// restore waiting for the player's answer, and the widgets it fills.
class CloudManager : public eng::Behaviour {
public:
    static CloudManager* current;
    GameManager* gm = nullptr;

    enum class Then { Backup, Restore, ShowCode };
    struct Pending {
        uint64_t ticket = 0;
        float waited = 0;
        bool active() const { return ticket != 0; }
    };
    Pending signIn, put, get;
    double lastSteady = eng::E().clock().SteadySeconds();
    std::vector<Then> afterSignIn;
    std::optional<TotalData> held;  // a validated record waiting for the player's confirmation

    Object* confirmPopup = nullptr;
    Object *nowLevel = nullptr, *nowCoin = nullptr, *nowGold = nullptr, *nowTime = nullptr;
    Object *backLevel = nullptr, *backCoin = nullptr, *backGold = nullptr, *backTime = nullptr;
    Object* codePopup = nullptr;
    Object* codeText = nullptr;
    Object* codeField = nullptr;

    ~CloudManager() override {
        if (current == this) current = nullptr;
    }
    void Awake() override { current = this; }

    eng::CloudClient& client() { return *gClient; }

    std::string dataDir() const { return eng::E().files().dir(); }
    std::optional<Account> account() const { return LoadAccount(dataDir(), ServerUri(*gm)); }

    void SignIn(Then then) {
        if (auto a = account()) {
            Continue(then, *a);
            return;
        }
        afterSignIn.push_back(then);
        if (signIn.active()) return;
        signIn = {client().CreateAccount(), 0};
    }

    void Continue(Then then, const Account& a) {
        switch (then) {
            case Then::Backup: gm->SaveCloudData(a.id, Txt("cloud.shopName")); break;
            case Then::Restore:
                StoreTime("SearchTime");
                get = {client().Get(a.id, a.token), 0};
                break;
            case Then::ShowCode: ShowCode(a); break;
        }
    }

    void SignInFailed(Then then) {
        switch (then) {
            case Then::Backup:
                ++gCounts.backupFailures;
                gm->getContentText(Txt("cloud.loginFailed"));
                gm->cldClick1 = false;
                break;
            case Then::Restore:
                StoreTime("SearchTime");
                gm->getContentText(Txt("cloud.loginFailed"));
                gm->cldClick2 = false;
                break;
            case Then::ShowCode: gm->getContentText(Txt("cloud.loginFailed")); break;
        }
    }

    void SignedIn(const eng::CloudResult& r) {
        auto waiting = std::move(afterSignIn);
        afterSignIn.clear();
        signIn = {};
        Account a{ServerUri(*gm), r.id, r.token};
        bool ok = r.status == eng::CloudResult::Ok && IsValidPlayerId(a.id) && !a.token.empty() &&
                  SaveAccount(dataDir(), a) && account().has_value();
        if (!ok) eng::LogWarning("cloud sign-in failed: " + (r.error.empty() ? std::string("bad account") : r.error));
        for (Then t : waiting) ok ? Continue(t, a) : SignInFailed(t);
    }

    void Stored(const eng::CloudResult& r) {
        put = {};
        gm->cldClick1 = false;
        if (r.status == eng::CloudResult::Ok) {
            ++gCounts.backupsStored;
            StoreTime("SaveTime");
            gm->getContentText2(Txt("cloud.saved"));
            return;
        }
        ++gCounts.backupFailures;
        eng::LogWarning("cloud backup failed: " + r.error);
        gm->getContentText(r.status == eng::CloudResult::Refused ? Txt("cloud.loginFailed") : Txt("cloud.wait"));
    }

    void Read(const eng::CloudResult& r) {
        get = {};
        if (r.status != eng::CloudResult::Ok) {
            if (r.status != eng::CloudResult::NotFound) eng::LogWarning("cloud read failed: " + r.error);
            Fail();
            return;
        }
        TotalData rec;
        std::string why = ParseTotalData(r.body, rec, TotalDataLimitsFromScene(Data().tables["scene"]));
        if (!why.empty()) {
            eng::LogWarning("cloud record refused: " + why);
            Fail();
            return;
        }
        PadShortArrays(rec, FromGame(*gm, ""));
        if (rec.userLevel < gm->userLevel || rec.fame < gm->fame) {
            AskFirst(rec, r.savedAt);
            return;
        }
        Apply(std::move(rec));
    }

    void Fail() {
        ++gCounts.restoreFailures;
        gm->getContentText(Txt("cloud.loadFailed"));
        gm->cldClick2 = false;
    }

    void AskFirst(TotalData rec, int64_t savedAt) {
        SetText(nowLevel, std::to_string(gm->userLevel + 1));
        SetText(backLevel, std::to_string(rec.userLevel + 1));
        SetText(nowCoin, Amount(gm->coin));
        SetText(backCoin, Amount(rec.coin));
        SetText(nowGold, Amount(gm->gold));
        SetText(backGold, Amount(rec.gold));
        auto& clk = eng::E().clock();
        SetText(nowTime, FormatClock(clk.NowUnixSeconds(), clk.UtcOffsetMinutes()));
        SetText(backTime, savedAt < 0 ? Txt("cloud.unknownTime") : FormatClock(savedAt, clk.UtcOffsetMinutes()));
        held = std::move(rec);
        gm->ClearNotices();  // "클라우드 접속중" would lie over the question
        SetActive(confirmPopup, true);
    }

    static std::string FormatClock(int64_t t, int offsetMinutes) {
        std::string s = FormatTimeText(t, offsetMinutes);  // 2026-12-23T19:05:00+09:00
        return s.size() >= 16 ? s.substr(0, 10) + " " + s.substr(11, 5) : s;
    }

    void Confirm(bool yes) {
        SetActive(confirmPopup, false);
        if (!held) return;
        TotalData rec = std::move(*held);
        held.reset();
        if (!yes) {
            gm->getContentText(Txt("cloud.cancelled"));
            gm->cldClick2 = false;
            return;
        }
        Apply(std::move(rec));
    }

    // Replaces the game with the record. Before anything changes, the save files
    // are committed and copied aside; a marker file stands while the
    // files are being rewritten, so a crash part-way is rolled back at the next start.
    void Apply(TotalData rec) {
        gm->cldClick2 = false;
        auto& files = eng::E().files();
        bool ready = gm->saveWriter.SaveNow(*gm) && FilesMatchGame(*gm, files);
        for (const auto& def : SaveRecordDefs()) {
            if (!ready) break;
            auto bytes = files.Read(def.file);
            ready = bytes && files.WriteAtomic(std::string(def.file) + kLastGood, *bytes);
        }
        ready = ready && files.WriteAtomic(kRestoreMarker, "restore under way\n");
        if (!ready) {
            eng::LogWarning("cloud restore not started: the save files could not be copied aside");
            gm->getContentText(Txt("cloud.loadFailed"));
            return;
        }
        ApplyToGame(rec, *gm);
        if (gStopAfterFiles >= 0) return;  // a test's crash before the files are written
        // The writer commits the eight files together: all of them or none.
        if (!gm->saveWriter.SaveNow(*gm) || !FilesMatchGame(*gm, files)) {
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
        gm->reroad = true;
    }

    void ShowCode(const Account& a) {
        SetText(codeText, AccountCode(a));
        SetActive(codeText, true);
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
            for (Then t : waiting) SignInFailed(t);
        }
        if (waitOver(put)) {
            eng::LogWarning("cloud backup timed out");
            ++gCounts.backupFailures;
            put = {};
            gm->cldClick1 = false;
            gm->getContentText(Txt("cloud.wait"));
        }
        if (waitOver(get)) {
            eng::LogWarning("cloud read timed out");
            get = {};
            Fail();
        }
    }
};

CloudManager* CloudManager::current = nullptr;

namespace {

// The cool-downs use the offline feature's clock and test (`checkSaveTime`): a
// key that is absent, unreadable or in the future counts as over.
bool CoolDownOver(const std::string& key) {
    auto& prefs = eng::E().prefs();
    if (!prefs.HasKey(key)) return true;
    GameManager* gm = GameManager::instance;
    return !gm || !gm->OffLineReward || gm->OffLineReward->checkSaveTime(prefs.GetString(key));
}

void StoreTime(const std::string& key) {
    GameManager* gm = GameManager::instance;
    if (gm && gm->OffLineReward) {
        if (key == "SaveTime") gm->OffLineReward->setSaveTime();
        else gm->OffLineReward->setSearchTime();
    } else {
        WriteTimeKey(key, Now());
    }
}

CloudManager* Manager() { return CloudManager::current && gClient ? CloudManager::current : nullptr; }

}  // namespace

void SetServerForTests(std::optional<std::string> uri, long timeoutMs) {
    gUriForTests = std::move(uri);
    gTimeoutForTests = timeoutMs;
}
void StopRestoreAfterFilesForTests(int files) { gStopAfterFiles = files; }
eng::CloudClient* ClientForTests() { return gClient.get(); }
const CloudCounts& Counts() { return gCounts; }
bool Busy() {
    auto* m = Manager();
    return m && (m->signIn.active() || m->put.active() || m->get.active());
}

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

// Writes the record; "SaveTime" and the success notice wait for the store's answer.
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

void BuildUI(eng::Scene& sc, GameManager& gm) {
    using ui::Button;
    using ui::Label;
    Object* holder = sc.Create("CloudManager");
    auto* m = holder->AddBehaviour<CloudManager>();
    m->gm = &gm;

    // The account button in the settings popup, under the two cloud buttons.
    Object* panel = gm.SettingPopup ? gm.SettingPopup->FindChild("SettingPopupPanel") : nullptr;
    const auto& L = FeatureNode("cloud.layout");
    auto P = [&](const char* k) { return eng::Vec2{L[k][0].get<float>(), L[k][1].get<float>()}; };
    if (panel)
        Button(sc, panel, "CloudAccountButton", "btn_secondary", P("accountButton"), P("accountButtonSize"),
               Txt("cloud.accountButton"), ui::GameOp([](GameManager&, int) {
                   if (auto* c = Manager()) {
                       c->gm->BtnClickSound();
                       c->gm->ClearNotices();
                       SetActive(c->codeText, false);
                       SetText(c->codeText, "");
                       SetActive(c->codePopup, true);
                   }
               }),
               0, 24);

    // Asked before a restore lowers the level or fame.
    eng::Vec2 size = P("confirmSize");
    auto conf = ui::Popup(sc, "CloudConfirmPopup", Txt("cloud.confirmTitle"), size, nullptr);
    m->confirmPopup = conf.root;
    Label(sc, conf.panel, "CloudConfirmQuestion", Txt("cloud.confirmQuestion"), {0, L["questionY"].get<float>()},
          {size.x - 60, 110}, 28, ui::kInk, eng::Align::Center, true);
    float colNow = L["columnX"][0].get<float>(), colBack = L["columnX"][1].get<float>();
    float nameX = L["nameX"].get<float>(), y0 = L["firstRowY"].get<float>(), dy = L["rowStep"].get<float>();
    Label(sc, conf.panel, "CloudConfirmNowHead", Txt("cloud.now"), {colNow, y0 - dy}, {170, 50}, 26, ui::kCoral,
          eng::Align::Center, true);
    Label(sc, conf.panel, "CloudConfirmBackHead", Txt("cloud.backup"), {colBack, y0 - dy}, {170, 50}, 26, ui::kCoral,
          eng::Align::Center, true);
    const char* rows[4] = {"level", "coin", "gold", "time"};
    const std::string rowNames[4] = {Txt("cloud.rowLevel"), Txt("cloud.rowCoin"), Txt("cloud.rowGold"),
                                     Txt("cloud.rowTime")};
    Object** nowCells[4] = {&m->nowLevel, &m->nowCoin, &m->nowGold, &m->nowTime};
    Object** backCells[4] = {&m->backLevel, &m->backCoin, &m->backGold, &m->backTime};
    for (int i = 0; i < 4; ++i) {
        float y = y0 + dy * i;
        Label(sc, conf.panel, std::string("CloudConfirmRow") + rows[i], rowNames[i], {nameX, y},
              {130, 50}, 24, ui::kInk, eng::Align::Left, true);
        *nowCells[i] = Label(sc, conf.panel, std::string("CloudConfirmNow") + rows[i], "", {colNow, y}, {170, 50}, 22,
                             ui::kInk, eng::Align::Center, false);
        *backCells[i] = Label(sc, conf.panel, std::string("CloudConfirmBack") + rows[i], "", {colBack, y}, {170, 50},
                              22, ui::kInk, eng::Align::Center, false);
    }
    float by = L["buttonsY"].get<float>();
    Button(sc, conf.panel, "CloudConfirmNo", "btn_secondary", {-120, by}, {200, 80}, Txt("cloud.no"),
           ui::GameOp([](GameManager& g, int) {
               g.BtnClickSound();
               if (auto* c = Manager()) c->Confirm(false);
           }));
    Button(sc, conf.panel, "CloudConfirmYes", "btn_primary", {120, by}, {200, 80}, Txt("cloud.yes"),
           ui::GameOp([](GameManager& g, int) {
               g.BtnClickSound();
               if (auto* c = Manager()) c->Confirm(true);
           }));

    // The account code: shown only after the player asks a second time; a code
    // from another computer is entered in the field.
    eng::Vec2 csize = P("codeSize");
    auto code = ui::Popup(sc, "CloudCodePopup", Txt("cloud.codeTitle"), csize, ui::GameOp([](GameManager& g, int) {
                              g.BtnClickSound();
                              if (auto* c = Manager()) {
                                  SetText(c->codeText, "");
                                  SetActive(c->codePopup, false);
                              }
                          }));
    m->codePopup = code.root;
    Label(sc, code.panel, "CloudCodeWarning", Txt("cloud.codeWarning"), {0, L["codeWarningY"].get<float>()},
          {csize.x - 60, 100}, 26, ui::kInk, eng::Align::Center, true);
    Button(sc, code.panel, "CloudCodeShow", "btn_primary", {0, L["codeShowY"].get<float>()}, {260, 76}, Txt("cloud.codeShow"),
           ui::GameOp([](GameManager& g, int) {
               g.BtnClickSound();
               if (auto* c = Manager()) c->SignIn(CloudManager::Then::ShowCode);
           }),
           0, 26);
    m->codeText = Label(sc, code.panel, "CloudCodeText", "", {0, L["codeTextY"].get<float>()}, {csize.x - 60, 90}, 22,
                        ui::kInk, eng::Align::Center, false);
    m->codeText->SetActive(false);
    m->codeField = TextField(sc, code.panel, "CloudCodeField", Txt("cloud.codeHint"), {0, L["codeFieldY"].get<float>()},
                                 {csize.x - 60, 70}, 220);
    Button(sc, code.panel, "CloudCodeApply", "btn_secondary", {0, L["codeApplyY"].get<float>()}, {260, 76},
           Txt("cloud.codeApply"), ui::GameOp([](GameManager& g, int) {
               g.BtnClickSound();
               auto* c = Manager();
               if (!c || !c->codeField || !c->codeField->field) return;
               auto a = ParseAccountCode(c->codeField->field->value, ServerUri(g));
               c->codeField->field->value.clear();
               if (!a) {
                   g.getContentText(Txt("cloud.codeBad"));
                   return;
               }
               if (!SaveAccount(c->dataDir(), *a)) {
                   g.getContentText(Txt("cloud.codeBad"));
                   return;
               }
               g.getContentText2(Txt("cloud.codeApplied"));
           }),
           0, 26);
}

// The backup client takes its address; a restore cut short by a crash is undone
// before the save files are read.
void StartClient(GameManager& gm) {
    auto& files = eng::E().files();
    if (files.Exists(kRestoreMarker)) {
        bool back = PutBackLastGood(files);
        eng::LogWarning(back ? "an unfinished cloud restore was undone" : "an unfinished cloud restore could not be undone");
        if (back) std::remove(files.Path(kRestoreMarker).c_str());
        gPendingNotice = Txt("cloud.loadFailed");
    }
    std::string uri = ServerUri(gm);
    std::string store = files.dir() + "/cloudStore";
    long timeout = gTimeoutForTests > 0 ? gTimeoutForTests : SettingsNode("cloud.timeoutMs").get<long>();
    if (!gClient || gClient->baseUri() != uri || gClient->storeDir() != store || gClient->timeoutMs() != timeout)
        gClient = std::make_shared<eng::CloudClient>(uri, store, timeout);
    eng::LogInfo(uri.empty() ? "cloud backup: the folder store of the data directory" : "cloud backup server: " + uri);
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
    if (gm.reroad) {
        gm.SaveNow();
        gm.Reroad();
    }
}

}  // namespace cloud
