// The scripted player's use of the quests: it claims the guided quest from the
// line on the shop floor as soon as its button shows, and opens the quest popup
// when the quest button's dot says something waits there.
#include "core/GameManager.h"
#include "rewards/quests/QuestBook.h"
#include "tools/player/FeaturePlays.h"
#include "tools/player/ScriptedPlayer.h"

namespace plays {

namespace {

bool Shown(ScriptedPlayer& p, const std::string& name) {
    const eng::Object* b = p.engine().FindButton(name);
    return b && b->button->interactable;
}

// In the open quest popup: the shown claim buttons of the tab on screen, then the
// other tab if it holds a claim, then close.
bool AnswerQuestPopup(ScriptedPlayer& p, GameManager& gm) {
    if (!IsActive(gm.QuestPopup)) return false;
    const bool first = IsActive(gm.PopupQuest0);
    const std::vector<std::string> claims =
        first ? std::vector<std::string>{"QuestGuideClaim", "QuestSalesClaim", "QuestCoinsClaim", "QuestAdvertClaim"}
              : std::vector<std::string>{"QuestDay0Claim", "QuestDay1Claim", "QuestDay2Claim",
                                         "QuestDay3Claim", "QuestDay4Claim", "QuestDay5Claim"};
    for (const auto& c : claims)
        if (Shown(p, c)) return p.Press(c);
    bool dailyWaits = false;
    for (int d = 0; d < quests::kDailyCount; ++d) dailyWaits = dailyWaits || quests::DayClaimable(gm, d);
    bool challengeWaits = quests::GuideClaimable(gm, quests::CurrentGuide(gm)) || quests::SalesClaimable(gm) ||
                          quests::CoinsClaimable(gm) || quests::AdvertClaimable(gm);
    if (first && dailyWaits) return p.Press("QuestTab1");
    if (!first && challengeWaits) return p.Press("QuestTab0");
    return p.Press("QuestPopupClose");
}

bool ClaimQuests(ScriptedPlayer& p, GameManager& gm) {
    if (gm.PopUpSts()) return false;
    if (IsActive(gm.defQuestBtn) && Shown(p, "defQuestBtn")) return p.Press("defQuestBtn");
    if (!gm.Dot.empty() && IsActive(gm.Dot[0])) return p.Press("QuestButton");
    return false;
}

}  // namespace

FeaturePlay Quests() {
    FeaturePlay p;
    p.name = "quests";
    p.popups = AnswerQuestPopup;
    p.play = ClaimQuests;
    p.columns = {
        {"quest_coin", [](const GameManager& gm) { return gm.statQuestCoin; }},
        {"quest_gold", [](const GameManager& gm) { return gm.statQuestGold; }},
        {"quest_ice", [](const GameManager& gm) { return gm.statQuestIce; }},
        {"quest_passes", [](const GameManager& gm) { return gm.statQuestPasses; }},
    };
    return p;
}

}  // namespace plays
