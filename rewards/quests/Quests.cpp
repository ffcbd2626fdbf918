// Quests and notification dots.
// Owns: `defQuest`, `defQuestReward`, `sellQuest`, `coinQuest`, `dayQuestDay`,
// `dayQuestReward`, the ladders' reward steps, the day's counters (`todayBuy`,
// `todaySell`, `todayAds`, `todayGuestS`, `todayQuest`, `todayPlayTime`),
// `QuestDay`; widgets QuestPopup, PopupQuest0/1, defQuestObj/Text/Btn, Dot.
// Goals and rewards are rows of data/quests.json (QuestBook); every claim tests
// its own quest's rule there, so a repeated tap, a stale button or a restart
// never pays twice nor pays a quest not earned.
#include <cmath>

#include "core/GameManager.h"
#include "core/Repair.h"
#include "core/Tables.h"
#include "platform/Log.h"
#include "rewards/quests/QuestBook.h"
#include "rewards/quests/QuestsModule.h"
#include "rewards/quests/SliderController.h"
#include "ui/GameOp.h"
#include "ui/Widgets.h"

using namespace quests;

namespace {

// The quest popup's own widgets beyond the controller's fields: the tab buttons and
// the guided-quest row of the first tab.
class QuestPopupView : public eng::Behaviour {
public:
    eng::Object* tabs[2] = {nullptr, nullptr};
    eng::Object* guideTitle = nullptr;
    eng::Object* guideText = nullptr;
    eng::Object* guideBtn = nullptr;
};

// Null when the popup was not built, or was built without its panel and so never got this
// behaviour; callers test the result.
QuestPopupView* ViewOf(const GameManager& gm) {
    return gm.QuestPopup ? gm.QuestPopup->GetBehaviour<QuestPopupView>() : nullptr;
}

// A slot past the end counts as not raised. A negative index cast to size_t becomes huge and lands
// there too, and Raise then ignores it.
bool At(const std::vector<bool>& v, size_t i) { return i < v.size() && v[i]; }

// Grows the array when the slot does not exist yet: raising index 5 in an array of 3 makes it 6
// long, with 3 and 4 left false.
void Raise(std::vector<bool>& v, int i) {
    if (i < 0) return;
    if (v.size() <= static_cast<size_t>(i)) v.resize(static_cast<size_t>(i) + 1, false);
    v[static_cast<size_t>(i)] = true;
}


}  // namespace

// Raises the flag of each rung whose goal the counter has reached, several in one pass if it
// jumped; they are still paid one by one, in the order of the reward step. The claim of the top
// rung lowers its flag and also sets the counter to 0, otherwise this step would raise the flag
// again at once.
void GameManager::QuestCheck() {
    auto raise = [](const Ladder& l, std::vector<bool>& reached, int64_t counter) {
        for (size_t r = 0; r < l.rungs.size(); ++r)
            if (!At(reached, r) && counter >= l.rungs[r].goal) Raise(reached, static_cast<int>(r));
    };
    raise(Book().sales, sellQuest, acmSell);
    raise(Book().coins, coinQuest, acmCoin);
}

// A flag that is already up is skipped, so a daily quest adds to todayQuest once between two
// resets. The quest that counts finished quests, kDayQuests, has the last of the known indexes, so
// this same pass already sees what the earlier rows added.
void GameManager::QuestDayCheck() {
    const auto& daily = Book().daily;
    for (size_t d = 0; d < daily.size(); ++d) {
        if (At(dayQuestDay, d)) continue;
        if (DayCounter(*this, static_cast<int>(d)) < static_cast<double>(daily[d].goal)) continue;
        Raise(dayQuestDay, static_cast<int>(d));
        if (daily[d].countsToday) CountUp(todayQuest, "todayQuest");
    }
}

// Dots 0 and 1 are set both ways here. Dot 2 is only switched on and dots 4 and 5 only off; this
// step never does the reverse for them.
void GameManager::DotCheck() {
    auto dot = [this](size_t i) { return i < Dot.size() ? Dot[i] : nullptr; };
    // Quests: exactly while the quest popup holds something to claim.
    SetActive(dot(0), AnyClaimable(*this));
    // Mini-game: while it can be started (the mini-game's manager is its sign of being in the game).
    SetActive(dot(1), miniGameOn && MiniGameManager != nullptr);
    // Workshop: a finished item waits; opening the workshop menu hides it, this brings it back.
    for (size_t m = 0; m < makingOnObj.size() && m < makingOnTime.size(); ++m)
        if (makingOnObj[m] && makingOnTime[m] <= 0) SetActive(dot(2), true);
    // The new workshop furniture: only once the workshop is open.
    if (!workShopOn) {
        SetActive(dot(4), false);
        SetActive(dot(5), false);
    }
}

// Raises guided quests earned by order count, then refreshes the shop-floor line and the popup row
// from one answer, so both buttons agree. A quest can be earned here before its turn; its button
// shows only when it is the current one.
void GameManager::DefQuestCheck() {
    const QuestBook& b = Book();
    for (const Milestone& m : b.byOrders)
        if (!At(defQuest, static_cast<size_t>(m.quest)) && acmPur >= m.count) Raise(defQuest, m.quest);
    const int q = CurrentGuide(*this);
    const bool claimable = GuideClaimable(*this, q);
    // The new player's next goal, on the shop floor once the tutorial is done.
    SetActive(defQuestObj, q >= 0 && tutorialEnd && cameraPos == 0);
    if (q >= 0) {
        SetText(defQuestText, b.guide[static_cast<size_t>(q)].text);
        SetActive(defQuestBtn, claimable);
        if (defQuestBtn && defQuestBtn->button) defQuestBtn->button->arg = q;
    }
    if (QuestPopupView* v = ViewOf(*this)) {
        const std::string total = std::to_string(b.guide.size());
        // Quests are numbered from 1 on screen: with 12 quests, index 4 gives 5 of 12, and once
        // all are paid it stays at 12 of 12.
        SetText(v->guideTitle, Fill(Txt("quests.guideTitle"), std::to_string(q < 0 ? b.guide.size() : q + 1), total));
        SetText(v->guideText, q < 0 ? Txt("quests.guideAllDone") : b.guide[static_cast<size_t>(q)].text);
        SetActive(v->guideBtn, claimable);
        if (v->guideBtn && v->guideBtn->button) v->guideBtn->button->arg = q;
    }
}

void GameManager::ClickDefQuest(int q) {
    // The button carries the quest it showed: a stale or repeated tap finds it paid or not current.
    if (!GuideClaimable(*this, q)) return;
    Pay(*this, gameObject ? gameObject->position() : Vec3{}, Book().guide[static_cast<size_t>(q)].reward,
        &GameManager::SpawnEventCoin2);
    // Marking the quest paid moves CurrentGuide on, so a second tap with the same q fails the test
    // above. It must come before Commit, which writes the flag to the save.
    Raise(defQuestReward, q);
    Commit(*this);
}

// Takes the name of something the player did and the index it was done to. A row with index -1
// matches any index, a row for index 2 ignores a call with 3, and one step may complete several
// quests.
void GameManager::DefQuestStep(const std::string& step, int index) {
    const auto& steps = Book().bySteps;
    auto it = steps.find(step);
    if (it == steps.end()) {
        eng::LogWarning("quests: no guided-quest step named " + step);
        return;
    }
    for (const StepQuest& s : it->second)
        if (s.index == -1 || s.index == index) Raise(defQuest, s.quest);
}

// Counters and flags must go back together: with the counters left standing, the next
// QuestDayCheck would raise the cleared flags at once and the same quests could be claimed again.
// The arrays keep their length, and nothing is saved here.
void GameManager::resetQuestDay() {
    std::fill(dayQuestDay.begin(), dayQuestDay.end(), false);
    std::fill(dayQuestReward.begin(), dayQuestReward.end(), false);
    todayPlayTime = 0;
    todayQuest = 0;
    todayBuy = 0;
    todaySell = 0;
    todayAds = 0;
    todayGuestS = 0;
}

void GameManager::setPopupQuest(int tab) {
    if (tab != 0 && tab != 1) return;
    SetActive(PopupQuest0, tab == 0);
    SetActive(PopupQuest1, tab == 1);
    if (QuestPopupView* v = ViewOf(*this))
        for (int t = 0; t < 2; ++t) SetPicture(v->tabs[t], t == tab ? "btn_primary" : "btn_secondary");
}

void GameManager::QuestPopOpen() {
    if (PopupOn || !QuestPopup) return;
    BtnClickSound();
    SetActive(QuestPopup, true);
    PopupOn = true;
    BtnClickSound();
}

void GameManager::QuestPopExit() {
    SetActive(QuestPopup, false);
    RefreshPopupOn();
    BtnClickSound();
}

namespace quests {

namespace {

using eng::Vec2;
using namespace ui;

const eng::Color kBarBack{0.90f, 0.91f, 0.93f, 1};

const nlohmann::json& L(const std::string& key) { return FeatureNode("quests.layout." + key); }
float F(const nlohmann::json& j) { return j.get<float>(); }
Vec2 V(const nlohmann::json& j) { return {j[0].get<float>(), j[1].get<float>()}; }

Object* NoRays(Object* o) {
    if (o && o->image) o->image->raycastTarget = false;
    return o;
}

struct RowParts {
    Object* row;
    Object* title;
    Object* button;
};

// A row of a quest tab: its cell, the name on top and a claim button on the right.
RowParts Row(eng::Scene& sc, Object* page, const std::string& name, float y, float height, std::function<void(int)> claim) {
    const auto& r = L("row");
    RowParts p{};
    p.row = NoRays(Image(sc, page, name, "", {0, y}, {F(L("rowWidth")), height}, kCell));
    Vec2 ts = V(r["titleSize"]);
    // Positions are the centres of the parts and y grows downward, so titleX is the left edge. A
    // row 160 high with a title 40 high gives -80 + 20 + 12 = -48, which leaves 12 units above the
    // title.
    p.title = Label(sc, p.row, name + "Title", "", {F(r["titleX"]) + ts.x / 2, -height / 2 + ts.y / 2 + 12}, ts,
                    r["titleFont"].get<int>(), kInk, eng::Align::Left, true);
    p.title->text->wrap = false;
    p.title->text->minSize = 16;
    p.button = Button(sc, p.row, name + "Claim", "btn_primary", {F(r["buttonX"]), 0}, V(r["buttonSize"]),
                      Txt("quests.claim"), std::move(claim), 0, r["buttonFont"].get<int>());
    return p;
}

// A progress bar row with its SliderController.
SliderController* Bar(eng::Scene& sc, Object* page, const std::string& name, float y, float height, int type, int level) {
    const auto& r = L("row");
    // The row is made without a handler because the claim needs the controller, which can only be
    // added once the row exists; onClick is set below.
    RowParts p = Row(sc, page, name, y, height, nullptr);
    SliderController* s = p.row->AddBehaviour<SliderController>();
    s->type = type;
    s->level = level;
    s->titleText = p.title;
    s->btn = s->btnObj = p.button;
    // The handler keeps a raw pointer, so the controller must live as long as its button. The
    // captured level matters for daily bars alone; the ladders look up their current rung in
    // getRewardSell.
    p.button->button->onClick = [s, type, level](int) {
        if (type == SliderController::kDay) s->getRewardDay(level);
        else s->getRewardSell(type);
    };
    Vec2 bs = V(r["barSize"]);
    // The bar ends 16 units above the row's lower edge: with a height of 160 and a bar of 30, 80 -
    // 15 - 16 = 49, so the bar reaches down to 64 of 80.
    float barY = height / 2 - bs.y / 2 - 16;
    s->bar = sc.Create(name + "Bar", p.row, true);
    s->bar->localPosition = {F(r["barX"]), barY, 0};
    s->bar->size = bs;
    s->bar->slider = std::make_unique<eng::SliderWidget>();
    s->bar->slider->back = kBarBack;
    s->bar->slider->fill = kMint;
    s->countText = Label(sc, s->bar, name + "Count", "", {0, 0}, {bs.x - 8, bs.y}, r["countFont"].get<int>(), kInk,
                         eng::Align::Center, true);
    s->countText->text->wrap = false;
    s->rewardIcon = NoRays(Image(sc, p.row, name + "RewardIcon", "icon_coin", {F(r["rewardIconX"]), barY},
                                 V(r["rewardIconSize"])));
    Vec2 rs = V(r["rewardTextSize"]);
    s->rewardText = Label(sc, p.row, name + "Reward", "", {F(r["rewardTextX"]) + rs.x / 2, barY}, rs,
                          r["rewardFont"].get<int>(), kInk, eng::Align::Left, true);
    s->rewardText->text->wrap = false;
    s->rewardText->text->minSize = 14;
    // The check mark takes the button's place. The two do not show together, since a claimed daily
    // quest is no longer claimable.
    s->checkImg = NoRays(Image(sc, p.row, name + "Check", "icon_check", {F(r["buttonX"]), 0}, V(r["checkSize"])));
    s->checkImg->SetActive(false);
    return s;
}

void BuildFloorLine(eng::Scene& sc, GameManager& gm) {
    const auto& l = L("line");
    Vec2 size = V(l["size"]);
    // A tap on the line opens the quest popup on its first tab, where the guided quest leads.
    gm.defQuestObj = Button(sc, nullptr, "defQuestObj", "quest_line", V(l["pos"]), size, "", GameOp([](GameManager& g, int) {
                                g.QuestPopOpen();
                                // QuestPopOpen does nothing while another popup is open, so the
                                // tab is switched only when the quest popup really shows.
                                if (IsActive(g.QuestPopup)) g.setPopupQuest(0);
                            }));
    NoRays(Image(sc, gm.defQuestObj, "defQuestIcon", "menu_quest", {F(l["iconX"]), 0}, V(l["iconSize"])));
    Vec2 ts = V(l["textSize"]);
    gm.defQuestText = Label(sc, gm.defQuestObj, "defQuestText", "", {F(l["textX"]) + ts.x / 2, 0}, ts,
                            l["fontSize"].get<int>(), kInk, eng::Align::Left, true);
    gm.defQuestText->text->minSize = 14;
    gm.defQuestBtn = Button(sc, gm.defQuestObj, "defQuestBtn", "btn_primary", {F(l["buttonX"]), 0}, V(l["buttonSize"]),
                            Txt("quests.claim"), GameOp([](GameManager& g, int q) { g.ClickDefQuest(q); }), 0, 24);
    // Line and button start hidden. DefQuestCheck shows the line once there is a current quest,
    // the tutorial is over and cameraPos is 0, and the button once that quest is earned.
    gm.defQuestBtn->SetActive(false);
    gm.defQuestObj->SetActive(false);
}

void BuildPopupContents(eng::Scene& sc, GameManager& gm) {
    Object* panel = gm.QuestPopup ? gm.QuestPopup->FindChild("QuestPopupPanel") : nullptr;
    if (!panel) return;
    auto* view = gm.QuestPopup->AddBehaviour<QuestPopupView>();
    const auto& tabs = L("tabs");
    const char* tabText[2] = {"quests.tabChallenge", "quests.tabDaily"};
    Object** pages[2] = {&gm.PopupQuest0, &gm.PopupQuest1};
    for (int t = 0; t < 2; ++t) {
        std::string n = std::to_string(t);
        view->tabs[t] = Button(sc, panel, "QuestTab" + n, t == 0 ? "btn_primary" : "btn_secondary",
                               {F(tabs["x"][static_cast<size_t>(t)]), F(tabs["y"])}, V(tabs["size"]), Txt(tabText[t]),
                               GameOp([t](GameManager& g, int) {
                                   g.BtnClickSound();
                                   g.setPopupQuest(t);
                               }),
                               0, 26);
        *pages[t] = sc.Create("PopupQuest" + n, panel, true);
        (*pages[t])->SetActive(t == 0);
    }

    // First tab: the guided quest, the two ladders and the advert quest.
    const auto& ch = L("challengeRows");
    const float h0 = F(ch["height"]);
    auto y0 = [&](size_t i) { return F(ch["y"][i]); };
    RowParts guide = Row(sc, gm.PopupQuest0, "QuestGuide", y0(0), h0, GameOp([](GameManager& g, int q) { g.ClickDefQuest(q); }));
    view->guideTitle = guide.title;
    view->guideBtn = guide.button;
    const auto& r = L("row");
    Vec2 gs = V(r["guideTextSize"]);
    view->guideText = Label(sc, guide.row, "QuestGuideText", "", {F(r["titleX"]) + gs.x / 2, 22}, gs,
                            r["guideFont"].get<int>(), kInk, eng::Align::Left, false);
    view->guideText->text->minSize = 14;
    guide.button->SetActive(false);
    Bar(sc, gm.PopupQuest0, "QuestSales", y0(1), h0, SliderController::kSales, 0);
    Bar(sc, gm.PopupQuest0, "QuestCoins", y0(2), h0, SliderController::kCoins, 0);
    Bar(sc, gm.PopupQuest0, "QuestAdvert", y0(3), h0, SliderController::kAdvert, 0);

    // Second tab: the daily quests.
    const auto& dr = L("dailyRows");
    // Rows stop at whichever is shorter, the data or kDailyCount, because DayCounter has no
    // counter for a higher index and such a quest would stay at 0.
    for (int d = 0; d < kDailyCount && d < static_cast<int>(Book().daily.size()); ++d)
        Bar(sc, gm.PopupQuest1, "QuestDay" + std::to_string(d), F(dr["y"][static_cast<size_t>(d)]), F(dr["height"]),
            SliderController::kDay, d);
}

}  // namespace

void BuildUI(eng::Scene& sc, GameManager& gm) {
    gm.QuestPopup = ui::Popup(sc, "QuestPopup", Txt("titles.quest"), {LayoutPoint("ui.popup.size").x, LayoutPoint("ui.popup.size").y},
                              ui::GameOp([](GameManager& g, int) { g.QuestPopExit(); }))
                        .root;
    BuildPopupContents(sc, gm);
    BuildFloorLine(sc, gm);
}

// Saved quest state is used as indexes: arrays as long as the data's rows, steps in range.
void StartNormalise(GameManager& gm) {
    const QuestBook& b = Book();
    PadTo(gm.defQuest, std::max<size_t>(30, b.guide.size()), false);
    PadTo(gm.defQuestReward, std::max<size_t>(30, b.guide.size()), false);
    PadTo(gm.sellQuest, b.sales.rungs.size(), false);
    PadTo(gm.coinQuest, b.coins.rungs.size(), false);
    PadTo(gm.dayQuestDay, b.daily.size(), false);
    PadTo(gm.dayQuestReward, b.daily.size(), false);
    // The highest valid step is the last rung, not one past it, because the top rung's claim
    // leaves the step where it is. With 5 rungs the range is 0 to 4.
    gm.sellQuestReward = ClampIndex(gm.sellQuestReward, 0, static_cast<int>(b.sales.rungs.size()) - 1, "sellQuestReward");
    gm.coinQuestReward = ClampIndex(gm.coinQuestReward, 0, static_cast<int>(b.coins.rungs.size()) - 1, "coinQuestReward");
    for (int64_t* c : {&gm.acmCoin, &gm.acmAds, &gm.acmMake, &gm.acmPur}) *c = std::max<int64_t>(0, *c);
    for (int* c : {&gm.acmSell, &gm.todayBuy, &gm.todaySell, &gm.todayAds, &gm.todayGuestS, &gm.todayQuest}) *c = std::max(0, *c);
    // isfinite catches NaN, which compares false with 0 and would stay NaN however many frames
    // were added, so the play-time quest could not be reached.
    if (!std::isfinite(gm.todayPlayTime) || gm.todayPlayTime < 0) gm.todayPlayTime = 0;
}

// Order matters: the flags are raised first, so the dots already reflect a quest earned in this
// frame.
void FrameCheck(GameManager& gm) {
    gm.QuestCheck();
    gm.QuestDayCheck();
    gm.DotCheck();
}

void FramePlayTime(GameManager& gm) { gm.todayPlayTime += eng::E().deltaTime; }

// The counterpart for made items of the order milestones in DefQuestCheck. It only raises the
// flag; the claim still waits for the quest's turn.
void FrameMakingMilestones(GameManager& gm) {
    for (const Milestone& m : Book().byMaking)
        if (!At(gm.defQuest, static_cast<size_t>(m.quest)) && gm.acmMake >= m.count) Raise(gm.defQuest, m.quest);
}

void FrameDefQuest(GameManager& gm) { gm.DefQuestCheck(); }

}  // namespace quests
