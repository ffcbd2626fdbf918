// Quests and notification dots (not built yet: the quest button says so).
// Owns: `defQuest`, `defQuestReward`, `sellQuest`, `coinQuest`, `dayQuestDay`,
// `dayQuestReward`, the ladders' reward steps, the day's counters (`todayBuy`,
// `todaySell`, `todayAds`, `todayGuestS`, `todayQuest`, `todayPlayTime`),
// `QuestDay`; widgets QuestPopup, PopupQuest0/1, defQuestObj/Text/Btn, Dot.
#include "core/GameManager.h"
#include "rewards/quests/QuestsModule.h"
#include "core/Tables.h"
#include "ui/GameOp.h"
#include "ui/Widgets.h"


void GameManager::QuestCheck() {}
void GameManager::QuestDayCheck() {}
void GameManager::DotCheck() {}
void GameManager::DefQuestCheck() {}
void GameManager::ClickDefQuest(int) {}
void GameManager::resetQuestDay() {}
void GameManager::setPopupQuest(int) {}
void GameManager::QuestPopOpen() { NotReadyYet(); }
void GameManager::QuestPopExit() {}

namespace quests {

// The quest popup's shell; its contents come with quests.
void BuildUI(eng::Scene& sc, GameManager& gm) {
    gm.QuestPopup = ui::Popup(sc, "QuestPopup", Txt("titles.quest"), {LayoutPoint("ui.popup.size").x, LayoutPoint("ui.popup.size").y},
                              ui::GameOp([](GameManager& g, int) { g.QuestPopExit(); }))
                        .root;
}

void FrameCheck(GameManager& gm) {
    gm.QuestCheck();
    gm.QuestDayCheck();
    gm.DotCheck();
}

void FramePlayTime(GameManager& gm) { gm.todayPlayTime += eng::E().deltaTime; }

// Guided quests 26 and 27: five and ten items made.
void FrameMakingMilestones(GameManager& gm) {
    if (gm.defQuest.size() > 27) {
        if (!gm.defQuest[26] && gm.acmMake > 4) gm.defQuest[26] = true;
        if (!gm.defQuest[27] && gm.acmMake > 9) gm.defQuest[27] = true;
    }
}

void FrameDefQuest(GameManager& gm) { gm.DefQuestCheck(); }

}  // namespace quests
