// Staff and skills: hiring, the per-frame staff work (the coin collector and the
// restocker every few seconds, the one-off role bonuses), the four skills that
// unlock with the number of hired staff, and their upgrades. Roles, prices and
// bonuses are rows of data/staff.json.
#include <algorithm>
#include <cmath>

#include "coins/Coin.h"
#include "core/GameManager.h"
#include "core/Repair.h"
#include "core/Tables.h"
#include "store/StoreScene.h"
#include "store/staff/Employee.h"
#include "store/staff/StaffModule.h"
#include "ui/Widgets.h"

using eng::Vec3;

namespace staff {

namespace {

// The row order defines the staff index shared by emplOn, empls, emplPrefab and EmplHire, so
// moving rows would hand a saved hire to another person. Without a list there are no members.
std::vector<MemberDef> ReadMembers() {
    std::vector<MemberDef> out;
    const auto& rows = FeatureNode("staff.members");
    if (!rows.is_array()) return out;
    for (const auto& r : rows) {
        MemberDef d;
        d.name = r["name"].get<std::string>();
        d.script = r["script"].get<std::string>();
        d.picture = r["picture"].get<std::string>();
        // Becomes the employee's gb, the number EmplAction uses to choose the work or bonus. It is
        // independent of the row index.
        d.role = r["role"].get<int>();
        d.price = r["price"].get<int>();
        d.pos = {r["pos"][0].get<float>(), r["pos"][1].get<float>(), 0};
        out.push_back(std::move(d));
    }
    return out;
}

// The value must be present and numeric, because the conversion has no fallback.
int Num(const char* path) { return FeatureNode(path).get<int>(); }

// An index past the end reads as level 0, so short arrays act like unlearned skills; s must not be
// negative.
int SkillLevel(const GameManager& gm, int s) {
    return s < static_cast<int>(gm.emplsSkillLevel.size()) ? gm.emplsSkillLevel[static_cast<size_t>(s)] : 0;
}
bool SkillAct(const GameManager& gm, int s) {
    return s < static_cast<int>(gm.emplsSkillAct.size()) && gm.emplsSkillAct[static_cast<size_t>(s)];
}

}  // namespace

// Read on the first call and kept for the run, so the data has to be loaded by then.
const std::vector<MemberDef>& Members() {
    static const std::vector<MemberDef> members = ReadMembers();
    return members;
}

int MemberCount() { return static_cast<int>(Members().size()); }
int SkillCount() { return static_cast<int>(FeatureNode("staff.skills").size()); }

// Counts the hire flags, not the live objects; flags beyond the known members are ignored.
int HiredCount(const GameManager& gm) {
    int n = 0;
    for (int j = 0; j < MemberCount() && j < static_cast<int>(gm.emplOn.size()); ++j) n += gm.emplOn[static_cast<size_t>(j)] ? 1 : 0;
    return n;
}

// Rebuilds what the unlock and the later upgrades added in total. Level 1 is the unlock itself, so
// with 5 for the unlock and 2 per upgrade, level 4 gives 5 + 2 * 3 = 11. Its terms must match
// skill 2 in AddSkillNumbers, or a restart would change the bonus.
int SkillTwoPlusN(const GameManager& gm) {
    if (!SkillAct(gm, 2)) return 0;
    return Num("staff.skillUnlock.plusN") + Num("staff.skillUpgrade.plusN") * std::max(0, SkillLevel(gm, 2) - 1);
}

int SkillTwoEmpl1Act(const GameManager& gm) {
    if (!SkillAct(gm, 2)) return 0;
    return Num("staff.skillUnlock.empl1Act") + Num("staff.skillUpgrade.empl1Act") * std::max(0, SkillLevel(gm, 2) - 1);
}

// The chances are kept in thousandths and shown in percent.
std::string SkillBonusText(const GameManager& gm, int s) {
    const std::string key = "staff.bonus" + std::to_string(s);
    switch (s) {
        case 0: return Fill(Txt(key), std::to_string(gm.event1Plus));
        // Whole percent only: 25 is shown as 2. The ice chance below passes its last digit
        // separately, so 25 arrives there as 2 and 5.
        case 1: return Fill(Txt(key), std::to_string(gm.goldEventPer / 10));
        case 2: return Fill(Txt(key), std::to_string(gm.plusNPlus / 10));
        case 3: return Fill(Txt(key), std::to_string(gm.iceEventPer / 10), std::to_string(gm.iceEventPer % 10));
        default: return "";
    }
}

}  // namespace staff

using staff::Members;

namespace {

// The staff feature's own run-time state: the frame of the last purchase of each kind,
// so a double tap in one frame buys once.
class StaffState : public eng::Behaviour {
public:
    // Starts at a frame number the game does not reach, so the first purchase is never taken for a
    // repeat.
    uint64_t hireFrame = UINT64_MAX, skillFrame = UINT64_MAX;
};

// Finds the holder that BuildWorld creates, by its name. Null means there is no record of the last
// purchase, and the callers then carry on without the same-frame test.
StaffState* State(GameManager& gm) {
    if (!gm.gameObject) return nullptr;
    Object* o = gm.gameObject->scene->Find("StaffWorld");
    return o ? o->GetBehaviour<StaffState>() : nullptr;
}

Employee* MemberAt(GameManager& gm, int j) {
    return j >= 0 && j < static_cast<int>(gm.empls.size()) ? gm.empls[static_cast<size_t>(j)] : nullptr;
}

// An index outside the list counts as not hired, which lets callers pass a loop index unchecked.
bool Hired(const GameManager& gm, int j) {
    return j >= 0 && j < static_cast<int>(gm.emplOn.size()) && gm.emplOn[static_cast<size_t>(j)];
}

// The first resting pile coin of `spot`, if any.
Coin* PileCoin(GameManager& gm, int spot) {
    if (!gm.gameObject) return nullptr;
    for (auto& up : gm.gameObject->scene->objects()) {
        Object* o = up.get();
        // Destroyed objects can still be in the scene's list, so they are passed over before their
        // behaviours are looked at.
        if (o->destroyed()) continue;
        Coin* c = o->GetBehaviour<Coin>();
        // Leaves out event coins and coins that have arrived. A negative spot accepts any pile
        // numbered up to 9.
        if (c && !c->eventSts && !c->arrived() && (spot < 0 || c->coinNumber == spot) && c->coinNumber <= 9) return c;
    }
    return nullptr;
}

// What skill `s` adds, from the numbers under `staff.SECTION` (its unlock or each upgrade).
void AddSkillNumbers(GameManager& gm, int s, const std::string& section) {
    // Joins section and key into a path such as "staff.skillUnlock.plusN", so unlock and upgrade
    // need the same key names.
    auto num = [&](const char* key) { return FeatureNode("staff." + section + "." + key).get<int>(); };
    switch (s) {
        case 0:
            gm.event1N += num("event1N");
            gm.event1Plus += num("event1Plus");
            break;
        case 1: gm.goldEventPer += num("goldEventPer"); break;
        case 2:
            gm.plusN += num("plusN");
            gm.plusNPlus += num("plusNPlus");
            gm.empl1Act += num("empl1Act");
            break;
        case 3: gm.iceEventPer += num("iceEventPer"); break;
        default: break;
    }
}

// The unlock sets the customer boost's bonus rather than adding to it.
void ApplySkillUnlock(GameManager& gm, int s) {
    if (s == 0) gm.event1Plus = 0;
    AddSkillNumbers(gm, s, "skillUnlock");
}

// Each upgrade adds the same amount whatever the level, which is what lets SkillTwoPlusN()
// recompute the total by multiplication.
void ApplySkillUpgrade(GameManager& gm, int s) { AddSkillNumbers(gm, s, "skillUpgrade"); }

// A one-off role effect, applied once per run of the game.
void ApplyRole(GameManager& gm, int role) {
    // Nothing here remembers an earlier call, so the caller must guard each employee with `act`;
    // every numeric bonus would otherwise grow each frame.
    const auto& b = FeatureNode("staff.roleBonus");
    switch (role) {
        case 1: gm.empl1Act += b["empl1Act"].get<int>(); break;
        case 4: gm.totGuest += b["totGuest"].get<int>(); break;
        case 5: gm.DeGuestBlock = true; break;
        case 6: gm.plusN += b["plusN"].get<int>(); break;
        case 7: gm.guestMovingTime += b["guestMovingTime"].get<float>(); break;
        case 8: gm.spawnTime += b["spawnTime"].get<float>(); break;
        case 9:
            gm.MakeSpawnTimeReduce = true;
            // Scales the current times, so repeats compound: with a factor of 0.8, 10 becomes 8
            // and a second call would make it 6.4.
            for (auto& t : gm.makingTime) t *= b["makingTimeFactor"].get<float>();
            break;
        default: break;
    }
}

}  // namespace

// ---------------------------------------------------------------- the staff object

void Employee::Awake() {
    spriteRenderer = gameObject->sprite.get();
    // Keeps the picture name for the hire popup, which shows e->sprite.
    if (spriteRenderer) sprite = spriteRenderer->picture;
}

// Applies sts again on each update, so the object follows the flag even where only the flag was
// changed.
void Employee::Update() {
    setActive(sts);
    if (sts) setGuestLayer();
}

void Employee::setActive(bool on) {
    sts = on;
    // The object is touched only on a real change, since EmplAction calls this for every employee
    // on every pass.
    if (gameObject->activeSelf() != on) gameObject->SetActive(on);
}

void Employee::setGuestLayer() {
    if (!spriteRenderer) return;
    // Roles 0, 2 and 9 have fixed orders. The others follow their height: y = 2 gives |20 - 50| =
    // 30 and y = -1 gives |-10 - 50| = 60, so someone lower on the screen gets the higher order.
    if (gb == 0)
        spriteRenderer->sortingOrder = 13;
    else if (gb == 2 || gb == 9)
        spriteRenderer->sortingOrder = 15;
    else
        spriteRenderer->sortingOrder = std::abs(static_cast<int>(std::trunc(10.0f * gameObject->position().y)) - 50);
}

// ---------------------------------------------------------------- controller operations

void GameManager::SpawnStaff() {
    // Creates every member, hired or not, and hides the rest, so that hiring later only has to
    // switch the object on.
    if (!gameObject) return;
    // Sized to the prefabs and filled with null, so a member that cannot be created leaves a gap
    // and the other indexes stay right.
    empls.assign(emplPrefab.size(), nullptr);
    for (size_t j = 0; j < emplPrefab.size(); ++j) {
        if (!emplPrefab[j]) continue;
        Object* o = gameObject->scene->Instantiate(emplPrefab[j]);
        Employee* e = o ? o->GetBehaviour<Employee>() : nullptr;
        if (!e) continue;
        e->gameManager = this;
        e->setActive(Hired(*this, static_cast<int>(j)));
        empls[j] = e;
    }
}

// Fills the shared popup with a hire offer. The type "EP" and num record what is on offer, and it
// does nothing while the popup is already open.
void GameManager::ClickGetMainPop2EP(int j) {
    Employee* e = MemberAt(*this, j);
    if (!e || IsActive(MainPopUp2)) return;
    SetActive(MainPopUp2, true);
    MiniPopup* pop = MainPopUp2 ? MainPopUp2->GetBehaviour<MiniPopup>() : nullptr;
    if (!pop) return;
    pop->gameManager = this;
    pop->num = j;
    pop->level = 0;
    SetText(pop->ObjNameText, e->name);
    SetText(pop->ObjScriptText, e->script);
    SetText(pop->SellText, "X " + FormatN0(e->price));
    SetText(pop->PurText, Fill(Txt("staff.hiredCount"), std::to_string(staff::HiredCount(*this))));
    pop->type = "EP";
    SetPicture(pop->image, e->sprite);
    // Someone already hired can still be looked at, but the buy button is disabled.
    pop->btnSts = !Hired(*this, j);
    if (pop->btnSts) pop->AbleButton(); else pop->DisableButton();
}

// Hiring only sets the flag and takes the coins; the next EmplAction pass shows the employee,
// applies the role and counts the hire towards the skills.
void GameManager::ClickGetEmplsButton(int j) {
    Employee* e = MemberAt(*this, j);
    if (!e || j >= static_cast<int>(emplOn.size())) return;
    StaffState* st = State(*this);
    const uint64_t frame = eng::E().frameCount;
    if (st && st->hireFrame == frame) return;  // a double tap in one frame hires once
    if (emplOn[static_cast<size_t>(j)]) {
        BtnClickSound2();
        getContentText(Txt("staff.alreadyHired"));
        return;
    }
    const int64_t price = e->price;
    if (coin < price) {
        BtnClickSound2();
        getContentText(Txt("noMoney"));
        return;
    }
    // Recorded after the refusals, so a refused tap leaves the frame free.
    if (st) st->hireFrame = frame;
    emplOn[static_cast<size_t>(j)] = true;
    coin -= price;
    // Fame rises by the full price, one for each coin.
    AddSaturating(fame, price, "fame");
    TableEmt();
    getContentText2(Txt("staff.hiredOk"));
    if (j < static_cast<int>(EmplHire.size())) SetActive(EmplHire[static_cast<size_t>(j)], true);
    SetActive(MainPopUp2, false);
    DefQuestStep("staffHired", j);
}

// Raises a skill by one level for gold. Level 0 is refused because the first level is never
// bought: it comes from the unlock in EmplAction.
void GameManager::EmplsSkillUpgrade(int s) {
    if (s < 0 || s >= static_cast<int>(emplsSkillLevel.size()) || s >= staff::SkillCount()) return;
    StaffState* st = State(*this);
    const uint64_t frame = eng::E().frameCount;
    if (st && st->skillFrame == frame) return;  // a double tap in one frame upgrades once
    const int64_t L = emplsSkillLevel[static_cast<size_t>(s)];
    if (L <= 0) return getContentText(Txt("staff.skillLocked"));
    if (L >= staff::Num("staff.skillMaxLevel")) return getContentText(Txt("staff.skillMax"));
    // The price grows with the current level: at 10 per level, going from 3 to 4 costs 30. Fame
    // below uses the same old level, so L is read before the level is raised.
    const int64_t price = L * staff::Num("staff.skillPricePerLevel");
    if (gold < price) return getContentText(Txt("staff.noGold"));
    if (st) st->skillFrame = frame;
    gold -= price;
    AddSaturating(fame, L * staff::Num("staff.skillFamePerLevel"), "fame");
    // Comes before the text update, which reads the bonus just changed.
    ApplySkillUpgrade(*this, s);
    CountUp(emplsSkillLevel[static_cast<size_t>(s)], "emplsSkillLevel");
    if (s < static_cast<int>(emplsSkillTotText.size())) SetText(emplsSkillTotText[static_cast<size_t>(s)], staff::SkillBonusText(*this, s));
    DefQuestStep("skillUpgraded", s);
    getContentText2(Txt("staff.upgraded"));
}

// One pass over the staff each frame: show the hired, apply one-off bonuses, run the two timed
// jobs, then unlock skills by the number hired.
void GameManager::EmplAction() {
    const float dt = eng::E().deltaTime;
    const float period = FeatureNode("staff.workPeriod").get<float>();
    // Counts the hired staff met in this pass; the unlock thresholds are compared with it
    // afterwards.
    int i = 0;
    for (int j = 0; j < static_cast<int>(empls.size()); ++j) {
        Employee* e = empls[static_cast<size_t>(j)];
        if (!e) continue;
        const bool on = Hired(*this, j);
        e->setActive(on);
        if (!on) continue;
        if (e->gb == 1 && !e->act) {
            ApplyRole(*this, 1);
            // `act` lives on the spawned object, so the bonus is applied again after a restart.
            // StartResetBonus allows for that with plusN and empl1Act.
            e->act = true;
        }
        if (e->gb == 2) {
            emplTime1 += dt;
            if (emplTime1 > period) {
                // Restarts from 0 rather than carrying over the excess, so a long frame causes one
                // round of work, not several.
                emplTime1 = 0;
                // Visits the open stands in turn. With totOpenGoal at 3 the rounds use 0, 1 and 2;
                // the counter then rests at 3 until the next round sets it back to 0.
                if (emplCheckTable >= totOpenGoal) emplCheckTable = 0;
                // A stand without a resting coin still uses up its turn.
                if (Coin* c = PileCoin(*this, emplCheckTable)) c->ClickCoin(emplCheckTable);
                emplCheckTable += 1;
                const auto& ch = FeatureNode("staff.fittingPileChance");
                // The order of tests matters: a random number is drawn only when the fitting room
                // is open and some pile coin is lying about. Pile 9 is collected here because the
                // round above only covers the stands.
                if (fitOn && PileCoin(*this, -1) &&
                    eng::E().random.Range(0, ch["range"].get<int>()) >= ch["atLeast"].get<int>())
                    if (Coin* c = PileCoin(*this, 9)) c->ClickCoin(9);
            }
        }
        i += 1;
        if (e->gb == 3) {
            emplTime2 += dt;
            if (emplTime2 > period) {
                emplTime2 = 0;
                // Works like the collector's round but with its own timer and counter, so the two
                // jobs do not disturb each other.
                if (emplCheckTable1 >= totOpenGoal) emplCheckTable1 = 0;
                ClickGetButton2(emplCheckTable1, true);
                emplCheckTable1 += 1;
            }
        }
        if (e->gb >= 4 && e->gb <= 9 && !e->act) {
            ApplyRole(*this, e->gb);
            e->act = true;
        }
    }
    const auto& skills = FeatureNode("staff.skills");
    for (int s = 0; s < static_cast<int>(skills.size()); ++s) {
        // Stopping at the first threshold not reached means the rows must be in rising order. With
        // thresholds 2, 5 and 8 and five people hired, the first two unlock and the third ends the
        // loop.
        if (i < skills[static_cast<size_t>(s)]["unlockAt"].get<int>()) break;
        // Already active skills are skipped, so the unlock numbers are added once and not on every
        // frame.
        if (s >= static_cast<int>(emplsSkillAct.size()) || emplsSkillAct[static_cast<size_t>(s)]) continue;
        ApplySkillUnlock(*this, s);
        emplsSkillAct[static_cast<size_t>(s)] = true;
        // The skill goes from level 0 to level 1, the level from which upgrades can be bought.
        if (s < static_cast<int>(emplsSkillLevel.size())) CountUp(emplsSkillLevel[static_cast<size_t>(s)], "emplsSkillLevel");
        if (s < static_cast<int>(emplsSkillLock.size())) SetActive(emplsSkillLock[static_cast<size_t>(s)], false);
    }
}

void GameManager::setPopupEmpl(int page) {
    // Any other page number leaves both pages as they are, so one of them cannot be hidden without
    // showing the other.
    if (page != 0 && page != 1) return;
    SetActive(PopupEmpls0, page == 0);
    SetActive(PopupEmpls1, page == 1);
    for (int t = 0; t < 2; ++t)
        SetPicture(gameObject->scene->Find("EmplsTab" + std::to_string(t)), t == page ? "btn_primary" : "btn_secondary");
}

namespace staff {

void BuildWorld(eng::Scene& sc, GameManager& gm) {
    Object* holder = sc.Create("StaffWorld");
    // Holds the frames of the last purchases; State() looks it up under this object's name.
    holder->AddBehaviour<StaffState>();
    const auto& sz = FeatureNode("staff.size");
    const eng::Vec2 size{sz[0].get<float>(), sz[1].get<float>()};
    gm.emplPrefab.clear();
    for (int j = 0; j < MemberCount(); ++j) {
        // The lambda runs later, in SpawnStaff, so it copies j and size instead of referring to
        // locals that no longer exist.
        gm.emplPrefab.push_back([j, size](eng::Scene& s) {
            const auto& d = Members()[static_cast<size_t>(j)];
            Object* o = ui::Sprite(s, nullptr, "Employee" + std::to_string(j), d.picture, d.pos, size, "Game", 0);
            auto e = std::make_unique<Employee>();
            e->index = j;
            e->gb = d.role;
            e->price = d.price;
            e->name = d.name;
            e->script = d.script;
            o->AttachBehaviour(std::move(e));
            // Hidden by default; SpawnStaff shows those who are hired.
            o->SetActive(false);
            return o;
        });
    }
}

void StartHideSkillImages(GameManager& gm) {
    for (auto* o : gm.emplsSkillImg) SetActive(o, false);
}

// At start the locks are set from the stored flags, because EmplAction removes a lock only at the
// moment of unlocking.
void StartSkillLocks(GameManager& gm) {
    for (size_t j = 0; j < gm.emplsSkillAct.size() && j < gm.emplsSkillLock.size(); ++j)
        SetActive(gm.emplsSkillLock[j], !gm.emplsSkillAct[j]);
}

// The bonuses that the one-off roles add again in every run are rebuilt from the
// hired staff and the skill levels, so a restart neither farms nor loses them:
// `plusN` and `empl1Act` hold their starting value plus skill 2's share, and the
// roles add theirs on the first frame.
void StartResetBonus(GameManager& gm) {
    // The arrays are lengthened first, as the loop below indexes the skill arrays without a check.
    PadTo(gm.emplOn, static_cast<size_t>(MemberCount()), false);
    const size_t skills = static_cast<size_t>(SkillCount());
    PadTo(gm.emplsSkillLevel, skills, 0);
    PadTo(gm.emplsSkillAct, skills, false);
    const int last = Num("staff.skillMaxLevel");
    for (size_t s = 0; s < skills; ++s) {
        int& L = gm.emplsSkillLevel[s];
        // The level is repaired before it is compared with the flag, so a negative one has become
        // 0 and cannot pass for a learned skill.
        L = ClampIndex(L, 0, last, "staff skill level");
        // A skill counts as unlocked exactly when it has a level.
        if (gm.emplsSkillAct[s] && L == 0) L = 1;
        if (!gm.emplsSkillAct[s] && L > 0) gm.emplsSkillAct[s] = true;
    }
    const auto& scene = Data().tables["scene"];
    // Assigned, not added: whatever was in the two fields is replaced, which drops the role
    // bonuses of the last run. This has to run after the levels above are repaired and before the
    // first EmplAction.
    gm.plusN = scene["plusN"].get<int>() + SkillTwoPlusN(gm);
    gm.empl1Act = scene["empl1Act"].get<int>() + SkillTwoEmpl1Act(gm);
}

void StartSpawn(GameManager& gm) {
    gm.SpawnStaff();
    // The hired marks come from the flags; during play ClickGetEmplsButton sets them one at a
    // time.
    for (size_t e = 0; e < gm.emplOn.size() && e < gm.EmplHire.size(); ++e) SetActive(gm.EmplHire[e], gm.emplOn[e]);
}

// Skill rows: level price, picture once learned.
void FrameSkillButtons(GameManager& gm) {
    const int last = Num("staff.skillMaxLevel");
    const int per = Num("staff.skillPricePerLevel");
    for (size_t j = 0; j < gm.emplsSkillText.size() && j < gm.emplsSkillLevel.size(); ++j) {
        const int64_t lv = gm.emplsSkillLevel[j];
        Object* img = j < gm.emplsSkillImg.size() ? gm.emplsSkillImg[j] : nullptr;
        // At the last level the upgrade button is hidden and the price text is left alone, as
        // nothing more can be bought.
        if (lv >= last) {
            if (j < gm.emplSkillBtn.size()) SetActive(gm.emplSkillBtn[j], false);
            SetActive(img, true);
        } else if (lv >= 1) {
            // Level and price per level form the key of the text; both are copied into the lambda.
            // Level 3 at 10 each reads 30, the amount EmplsSkillUpgrade charges.
            SetTextFor(gm.emplsSkillText[j], {lv, per, 0}, [lv, per] { return FormatN0(lv * per); });
            SetActive(img, true);
        } else {
            // An unlearned skill shows the price of a single level and keeps its picture hidden.
            SetText(gm.emplsSkillText[j], FormatN0(per));
            SetActive(img, false);
        }
    }
}

void FrameWork(GameManager& gm) { gm.EmplAction(); }

// Bounded by the buttons alone, so it also reaches a skill that has no price text and is therefore
// passed over by FrameSkillButtons.
void FrameMaxedSkills(GameManager& gm) {
    const int last = Num("staff.skillMaxLevel");
    for (size_t j = 0; j < gm.emplsSkillLevel.size() && j < gm.emplSkillBtn.size(); ++j)
        if (gm.emplsSkillLevel[j] >= last) SetActive(gm.emplSkillBtn[j], false);
}

void FrameSkillTotals(GameManager& gm) {
    // Rebuilt only when the value a bonus shows changes.
    const int64_t shown[4] = {gm.event1Plus, gm.goldEventPer, gm.plusNPlus, gm.iceEventPer};
    // The entries of `shown` must stand in the order of the cases in SkillBonusText(), or a text
    // would be refreshed on the wrong value.
    for (size_t s = 0; s < 4 && s < gm.emplsSkillTotText.size(); ++s)
        SetTextFor(gm.emplsSkillTotText[s], {shown[s], 0, 0}, [&gm, s] { return SkillBonusText(gm, static_cast<int>(s)); });
}

}  // namespace staff
