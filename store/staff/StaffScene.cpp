// The staff popup: page 0 lists the staff with their hired marks, page 1 the four
// skills with level, bonus, upgrade price and lock cover.
#include <functional>
#include <memory>

#include "core/GameManager.h"
#include "ui/GameOp.h"
#include "core/Tables.h"
#include "store/StoreScene.h"
#include "store/staff/Employee.h"
#include "store/staff/StaffModule.h"
#include "ui/Widgets.h"

using eng::Vec2;
using namespace ui;

namespace {

// Builds the two pages of the staff popup and keeps them up to date. BuildUI creates the widgets
// under the popup's panel and stores their pointers in GameManager's lists in index order, which
// is how the Start and Frame functions in Staff.cpp find them. Taps go through PurchaseOp
// callbacks to GameManager methods, while StaffCell and SkillRow read GameManager on each update
// and change only their own widgets. The popup root and its panel must exist before BuildUI runs.
const eng::Color kLockCover{0.55f, 0.57f, 0.66f, 0.93f};

// A missing or short position list gives 0 instead of failing, so an extra cell or row lands at
// coordinate 0.
float At(const nlohmann::json& j, size_t i) { return j.is_array() && i < j.size() ? j[i].get<float>() : 0.0f; }

// A staff cell's colour follows its hired state.
class StaffCell : public eng::Behaviour {
public:
    // Staff index, set by BuildUI right after the behaviour is added; it selects the entry in
    // emplOn.
    int num = 0;
    void Update() override {
        GameManager* gm = GameManager::instance;
        if (!gm || !gameObject->image) return;
        // An index past the end of emplOn counts as not hired.
        const bool hired = num < static_cast<int>(gm->emplOn.size()) && gm->emplOn[static_cast<size_t>(num)];
        gameObject->image->color = hired ? kCellDone : kCell;
    }
};

// A skill row's level label.
class SkillRow : public eng::Behaviour {
public:
    int num = 0;
    // Both labels are children of the row, filled in by BuildUI once it has created them.
    Object *levelText = nullptr, *maxText = nullptr;
    void Update() override {
        GameManager* gm = GameManager::instance;
        // A row without a level entry keeps its labels as they were built.
        if (!gm || num >= static_cast<int>(gm->emplsSkillLevel.size())) return;
        const int lv = gm->emplsSkillLevel[static_cast<size_t>(num)], last = FeatureNode("staff.skillMaxLevel").get<int>();
        // With level 3 and a last level of 8, the 3 goes into the level text and " / 8" follows
        // it.
        SetText(levelText, Fill(Txt("staff.skillLevel"), std::to_string(lv)) + " / " + std::to_string(last));
        // The upgrade button leaves at the last level; this says why.
        SetActive(maxText, lv >= last);
    }
};

}  // namespace

namespace staff {

void BuildUI(eng::Scene& sc, GameManager& gm) {
    Object* root = gm.PopupEmpls;
    // The panel is found by name, the root's own name plus "Panel"; renaming either one alone
    // leaves the popup without content.
    Object* panel = root ? root->FindChild(root->name + "Panel") : nullptr;
    if (!panel) return;
    const auto& u = FeatureNode("staff.ui");
    const float tabsY = LayoutNode("ui.store.tabs")["y"].get<float>();
    const auto& tabSize = LayoutNode("ui.store.tabs")["size"];
    const Vec2 ts{tabSize[0].get<float>() * 1.6f, tabSize[1].get<float>()};
    const char* pageNames[2] = {"staff.pageStaff", "staff.pageSkills"};
    // Pointers to the GameManager fields, so the loop below can store a new page in the right one.
    Object** pages[2] = {&gm.PopupEmpls0, &gm.PopupEmpls1};
    for (int p = 0; p < 2; ++p) {
        const std::string n = std::to_string(p);
        // The callback captures p by value because it runs long after this loop has ended.
        Button(sc, panel, "EmplsTab" + n, "btn_secondary", {p == 0 ? -130.0f : 130.0f, tabsY}, ts, Txt(pageNames[p]),
               PurchaseOp([p](GameManager& g, int) {
                   g.BtnClickSound();
                   g.setPopupEmpl(p);
               }),
               0, 26);
        // A page that already exists is kept with its current visibility; a new one starts visible
        // only if it is page 0.
        if (!*pages[p]) {
            Object* page = sc.Create("PopupEmpls" + n, panel, true);
            page->SetActive(p == 0);
            *pages[p] = page;
        }
    }

    // Page 0: the staff.
    const int cols = u["cols"].get<int>();
    const Vec2 cell{u["cell"][0].get<float>(), u["cell"][1].get<float>()};
    // Emptied first so that a mark's position in the list equals its staff index.
    gm.EmplHire.clear();
    for (int j = 0; j < MemberCount(); ++j) {
        const auto& d = Members()[static_cast<size_t>(j)];
        const std::string n = std::to_string(j);
        // Cells fill row by row: with 3 columns, index 5 gives column 2 and row 1. The column
        // count must not be zero.
        const Vec2 at{At(u["x"], static_cast<size_t>(j % cols)), At(u["y"], static_cast<size_t>(j / cols))};
        Object* b = Button(sc, gm.PopupEmpls0, "EmplOffer" + n, "", at, cell, "", PurchaseOp([j](GameManager& g, int) {
                               g.BtnClickSound();
                               g.ClickGetMainPop2EP(j);
                           }));
        b->image->color = kCell;
        b->AddBehaviour<StaffCell>()->num = j;
        // Offsets are measured from the cell's centre, so this is its left edge: a width of 400
        // gives -200 and puts the picture at -156.
        const float left = -cell.x / 2;
        NoRays(Image(sc, b, "EmplOfferImage" + n, d.picture, {left + 44, 0}, {64, 99}));
        Label(sc, b, "EmplOfferName" + n, d.name, {left + 150, -36}, {130, 32}, 24, kInk, eng::Align::Left, true);
        Object* role = Label(sc, b, "EmplOfferRole" + n, d.script, {left + 186, 0}, {196, 30}, 16, kInk, eng::Align::Left);
        // The role text stays on one line, with 11 as the lower limit for its size of 16.
        role->text->wrap = false;
        role->text->minSize = 11;
        NoRays(Image(sc, b, "EmplOfferCoin" + n, "icon_coin", {left + 104, 36}, {28, 28}));
        Label(sc, b, "EmplOfferPrice" + n, FormatN0(d.price), {left + 180, 36}, {120, 30}, 20, kInk, eng::Align::Left, true);
        Object* mark = NoRays(Image(sc, b, "EmplHire" + n, "icon_check", {cell.x / 2 - 30, -cell.y / 2 + 28}, {40, 40}));
        // Hidden until StartSpawn sets the marks from emplOn.
        mark->SetActive(false);
        gm.EmplHire.push_back(mark);
    }

    // Page 1: the skills.
    const Vec2 row{u["skillRow"][0].get<float>(), u["skillRow"][1].get<float>()};
    const auto& skills = FeatureNode("staff.skills");
    // All five lists are emptied together, since each row below adds one entry to each and index s
    // must mean the same skill in all of them.
    gm.emplsSkillLock.clear();
    gm.emplsSkillText.clear();
    gm.emplSkillBtn.clear();
    gm.emplsSkillImg.clear();
    gm.emplsSkillTotText.clear();
    for (int s = 0; s < static_cast<int>(skills.size()); ++s) {
        const std::string n = std::to_string(s);
        const auto& def = skills[static_cast<size_t>(s)];
        const float y = At(u["skillRowY"], static_cast<size_t>(s));
        Object* r = NoRays(Image(sc, gm.PopupEmpls1, "EmplsSkillRow" + n, "", {0, y}, row, kCell));
        // The pointer is kept so the row's labels can be handed over as they are created further
        // down.
        auto* sr = r->AddBehaviour<SkillRow>();
        sr->num = s;
        const float left = -row.x / 2;
        Label(sc, r, "EmplsSkillName" + n, def["name"].get<std::string>(), {left + 130, -44}, {240, 36}, 26, kInk,
              eng::Align::Left, true);
        // Created empty; SkillRow writes the text on its first update.
        sr->levelText = Label(sc, r, "EmplsSkillLevel" + n, "", {left + 330, -44}, {140, 36}, 24, kCoral, eng::Align::Left, true);
        Object* script = Label(sc, r, "EmplsSkillScript" + n, def["script"].get<std::string>(), {left + 190, -4}, {360, 30},
                               19, kInk, eng::Align::Left);
        script->text->wrap = false;
        script->text->minSize = 13;
        // Also created empty. FrameSkillTotals fills the first four by fixed position, so the
        // order of the skills in the data decides which bonus each row shows.
        gm.emplsSkillTotText.push_back(
            Label(sc, r, "EmplsSkillTotText" + n, "", {left + 130, 40}, {240, 40}, 30, kInk, eng::Align::Left, true));
        Object* btn = Button(sc, r, "EmplsSkillBtn" + n, "btn_primary", {row.x / 2 - 100, 14}, {170, 96}, "",
                             PurchaseOp([s](GameManager& g, int) { g.EmplsSkillUpgrade(s); }));
        Label(sc, btn, "EmplsSkillBtnLabel" + n, Txt("staff.upgrade"), {0, -20}, {160, 34}, 24, kWhite, eng::Align::Center, true);
        // A child of the button, so it disappears along with it at the last level;
        // FrameSkillButtons shows it from level 1.
        gm.emplsSkillImg.push_back(NoRays(Image(sc, btn, "EmplsSkillImg" + n, "icon_gold", {-44, 20}, {30, 30})));
        gm.emplsSkillText.push_back(Label(sc, btn, "EmplsSkillText" + n, "", {16, 20}, {90, 32}, 22, kWhite, eng::Align::Left, true));
        gm.emplSkillBtn.push_back(btn);
        // Has the same centre and width as the upgrade button, because it takes that button's
        // place at the last level.
        sr->maxText = Label(sc, r, "EmplsSkillMax" + n, Txt("staff.skillMaxShort"), {row.x / 2 - 100, 14}, {170, 40}, 26, kCoral,
                            eng::Align::Center, true);
        sr->maxText->SetActive(false);
        // The cover over a locked skill takes its taps.
        Object* lock = Image(sc, r, "EmplsSkillLock" + n, "", {0, 0}, row, kLockCover);
        NoRays(Image(sc, lock, "EmplsSkillLockIcon" + n, "icon_lock", {-150, 0}, {56, 56}));
        Label(sc, lock, "EmplsSkillLockText" + n,
              Fill(Txt("staff.skillUnlockAt"), std::to_string(def["unlockAt"].get<int>())), {40, 0}, {360, 40}, 26,
              kWhite, eng::Align::Center, true);
        // StartSkillLocks later hides the covers of the skills whose emplsSkillAct flag is set.
        gm.emplsSkillLock.push_back(lock);
    }
}

}  // namespace staff
