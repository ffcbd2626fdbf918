// The one ordered list of features and of their steps. A new feature adds its
// module line here and its step lines where its actions belong in the frame.
#include "core/Features.h"

#include "coins/CoinsModule.h"
#include "coins/minigame/MiniGameModule.h"
#include "core/CoreModule.h"
#include "customers/CustomersModule.h"
#include "customers/visitors/VisitorsModule.h"
#include "persistence/PersistenceModule.h"
#include "persistence/cloud/CloudModule.h"
#include "rewards/adverts/AdvertsModule.h"
#include "rewards/offline/OfflineModule.h"
#include "rewards/quests/QuestsModule.h"
#include "store/StoreModule.h"
#include "store/colors/ColorsModule.h"
#include "store/furniture/FurnitureModule.h"
#include "store/staff/StaffModule.h"
#include "ui/BackupsUi.h"
#include "ui/CloudUi.h"
#include "ui/Effects.h"
#include "ui/UiModule.h"
#include "workshop/WorkshopModule.h"

const std::vector<FeatureModule>& FeatureModules() {
    // World objects and widgets are built in this order.
    static const std::vector<FeatureModule> kModules = {
        {"store", false, store::BuildWorld, store::BuildUI},
        {"customers", false, customers::BuildWorld, customers::BuildUI},
        {"coins", false, coins::BuildWorld, coins::BuildUI},
        {"furniture", true, furniture::BuildWorld, furniture::BuildUI},
        {"staff", true, staff::BuildWorld, staff::BuildUI},
        {"colors", true, nullptr, colors::BuildUI},
        {"effects", false, effects::BuildWorld, effects::BuildUI},
        {"visitors", true, visitors::BuildWorld, visitors::BuildUI, visitors::RouteWords},
        {"minigame", true, minigame::BuildWorld, minigame::BuildUI},
        {"workshop", true, workshop::BuildWorld, workshop::BuildUI},
        {"adverts", true, nullptr, adverts::BuildUI},
        {"quests", true, nullptr, quests::BuildUI},
        {"offline", true, nullptr, offline::BuildUI},
        {"cloud", true, nullptr, cloud::BuildUI},
        {"persistence", true, nullptr, persistence::BuildUI},
    };
    return kModules;
}

const std::vector<Step>& CreationSteps() {
    static const std::vector<Step> kSteps = {
        {"core.publish", core::StartPublish},
        {"cloud.client", cloud::StartClient},
        {"persistence.load", persistence::StartLoad},
        {"store.normalise", store::StartNormalise},
        {"core.normalise", core::StartNormalise},
        {"coins.normalise", coins::StartNormalise},
        {"workshop.normalise", workshop::StartNormalise},
        {"furniture.normalise", furniture::StartNormalise},
        {"adverts.normalise", adverts::StartNormalise},
        {"colors.normalise", colors::StartNormalise},
        {"quests.normalise", quests::StartNormalise},
        {"cloud.clearReload", cloud::StartClearReload},
        {"core.sound", core::StartSound},
        {"adverts.shopDot", adverts::StartShopDot},
        {"coins.piles", coins::StartPiles},
        {"minigame.offer", minigame::StartOffer},
        {"workshop.menuButton", workshop::StartMenuButton},
        {"staff.hideSkillImages", staff::StartHideSkillImages},
        {"adverts.resetBoostImages", adverts::StartResetBoostImages},
        {"store.hideEmptyMarks", store::StartHideEmptyMarks},
        {"staff.skillLocks", staff::StartSkillLocks},
        {"furniture.resetFitting", furniture::StartResetFitting},
        {"adverts.resetEventGuest", adverts::StartResetEventGuest},
        {"core.debugLines", core::StartDebugLines},
        {"customers.layer", customers::StartLayer},
        {"adverts.timers", adverts::StartTimers},
        {"staff.resetBonus", staff::StartResetBonus},
        {"store.stands", store::StartStands},
        {"staff.spawn", staff::StartSpawn},
        {"furniture.spawn", furniture::StartSpawn},
        {"visitors.spawn", visitors::StartSpawn},
        {"furniture.prices", furniture::StartPrices},
        {"workshop.open", workshop::StartOpen},
        {"workshop.rooms", workshop::StartRooms},
        {"ui.tutorial", ui::StartTutorial},
        {"offline.timeRequest", offline::StartTimeRequest},
    };
    return kSteps;
}

const std::vector<Step>& FrameSteps() {
    static const std::vector<Step> kSteps = {
        {"core.saveNotice", core::FrameSaveNotice},
        {"persistence.save", persistence::FrameSave},
        {"cloud.reload", cloud::FrameReload},
        {"colors.apply", colors::FrameApply},
        {"ui.backKey", ui::FrameBackKey},
        {"adverts.coolDowns", adverts::FrameCoolDowns},
        {"core.income", core::FrameIncome},
        {"quests.check", quests::FrameCheck},
        {"quests.playTime", quests::FramePlayTime},
        {"workshop.countdowns", workshop::FrameCountdowns},
        {"store.roomControls", store::FrameRoomControls},
        {"workshop.roomControls", workshop::FrameRoomControls},
        {"furniture.fittingRoom", furniture::FrameFittingRoom},
        {"staff.skillButtons", staff::FrameSkillButtons},
        {"store.warehouseLabels", store::FrameWarehouseLabels},
        {"customers.spawn", customers::FrameSpawn},
        {"minigame.customers", minigame::FrameCustomers},
        {"minigame.coolDown", minigame::FrameCoolDown},
        {"adverts.doublePrice", adverts::FrameDoublePrice},
        {"adverts.customerBoost", adverts::FrameCustomerBoost},
        {"visitors.arrivals", visitors::FrameArrivals},
        {"core.counters", core::FrameCounters},
        {"core.level", core::FrameLevel},
        {"core.rank", core::FrameRank},
        {"adverts.passes", adverts::FramePasses},
        {"adverts.shopAdsLabel", adverts::FrameShopAdsLabel},
        {"store.standLabels", store::FrameStandLabels},
        {"store.setGoods", store::FrameSetGoods},
        {"staff.work", staff::FrameWork},
        {"staff.maxedSkills", staff::FrameMaxedSkills},
        {"staff.skillTotals", staff::FrameSkillTotals},
        {"quests.makingMilestones", quests::FrameMakingMilestones},
        {"quests.defQuest", quests::FrameDefQuest},
        {"ui.tutorial", ui::FrameTutorial},
        {"ui.arrows", ui::FrameArrows},
        {"ui.savingOff", ui::FrameSavingOff},
        {"core.sound", core::FrameSound},
    };
    return kSteps;
}

void BuildFeatureWorlds(eng::Scene& sc, GameManager& gm) {
    for (const auto& m : FeatureModules())
        if (m.buildWorld) m.buildWorld(sc, gm);
}

void BuildFeatureUIs(eng::Scene& sc, GameManager& gm) {
    for (const auto& m : FeatureModules())
        if (m.buildUI) m.buildUI(sc, gm);
}
