// The one ordered list of features and of their steps. A new feature adds its
// module line here and its step lines where its actions belong in the frame.
#include "app/Features.h"

#include "coins/CoinsModule.h"
#include "coins/LevelPop.h"
#include "coins/minigame/MiniGameModule.h"
#include "core/CoreModule.h"
#include "core/Features.h"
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

namespace {

// World objects and widgets are built in the modules' order. Each step carries its place
// in its order (creation or frame): the steps of all modules run by that number, lowest
// first. The orders are behaviour; tests/features_test.cpp pins them.
std::vector<FeatureModule> Modules() {
    // A module's place in this list and the numbers on its steps are separate orders, so moving a
    // module shifts its world and UI building but not its steps. At creation the numbers give
    // core.publish 10, cloud.client 20 and persistence.load 30, then the normalise steps from
    // store at 40 to quests at 110, so those work on values already loaded. Numbers are unique
    // within each order and ten apart, which leaves room for a new step: 35 would run after the
    // load and before store.normalise. A null builder means the module adds nothing at that stage.
    return {
        {"core", false, nullptr, nullptr, nullptr,
         // creation
         {
             {"core.publish", core::StartPublish, 10},
             {"core.normalise", core::StartNormalise, 50},
             {"core.sound", core::StartSound, 130},
             {"core.debugLines", core::StartDebugLines, 240},
         },
         // frame
         {
             {"core.saveNotice", core::FrameSaveNotice, 10},
             {"core.income", core::FrameIncome, 70},
             {"core.counters", core::FrameCounters, 220},
             {"core.level", coins::FrameLevel, 230},  // the controller's level check; the popup is coins/LevelPop.cpp
             {"core.rank", core::FrameRank, 240},
             {"core.sound", core::FrameSound, 370},
         }},
        {"store", false, store::BuildWorld, store::BuildUI, nullptr,
         // creation
         {
             {"store.normalise", store::StartNormalise, 40},
             {"store.hideEmptyMarks", store::StartHideEmptyMarks, 200},
             {"store.stands", store::StartStands, 280},
         },
         // frame
         {
             {"store.roomControls", store::FrameRoomControls, 110},
             {"store.warehouseLabels", store::FrameWarehouseLabels, 150},
             {"store.standLabels", store::FrameStandLabels, 270},
             {"store.setGoods", store::FrameSetGoods, 280},
         }},
        {"customers", false, customers::BuildWorld, customers::BuildUI, nullptr,
         // creation
         {
             {"customers.layer", customers::StartLayer, 250},
         },
         // frame
         {
             {"customers.spawn", customers::FrameSpawn, 160},
         }},
        {"coins", false, coins::BuildWorld, coins::BuildUI, nullptr,
         // creation
         {
             {"coins.normalise", coins::StartNormalise, 60},
             {"coins.piles", coins::StartPiles, 150},
         },
         // frame
         {}},
        {"furniture", true, furniture::BuildWorld, furniture::BuildUI, nullptr,
         // creation
         {
             {"furniture.normalise", furniture::StartNormalise, 80},
             {"furniture.resetFitting", furniture::StartResetFitting, 220},
             {"furniture.spawn", furniture::StartSpawn, 300},
             {"furniture.prices", furniture::StartPrices, 320},
         },
         // frame
         {
             {"furniture.fittingRoom", furniture::FrameFittingRoom, 130},
         }},
        {"staff", true, staff::BuildWorld, staff::BuildUI, nullptr,
         // creation
         {
             {"staff.hideSkillImages", staff::StartHideSkillImages, 180},
             {"staff.skillLocks", staff::StartSkillLocks, 210},
             {"staff.resetBonus", staff::StartResetBonus, 270},
             {"staff.spawn", staff::StartSpawn, 290},
         },
         // frame
         {
             {"staff.skillButtons", staff::FrameSkillButtons, 140},
             {"staff.work", staff::FrameWork, 290},
             {"staff.maxedSkills", staff::FrameMaxedSkills, 300},
             {"staff.skillTotals", staff::FrameSkillTotals, 310},
         }},
        {"colors", true, nullptr, colors::BuildUI, nullptr,
         // creation
         {
             {"colors.normalise", colors::StartNormalise, 100},
         },
         // frame
         {
             {"colors.apply", colors::FrameApply, 40},
         }},
        {"ui", false, nullptr, nullptr, nullptr,
         // creation
         {
             {"ui.tutorial", ui::StartTutorial, 350},
         },
         // frame
         {
             {"ui.backKey", ui::FrameBackKey, 50},
             {"ui.tutorial", ui::FrameTutorial, 340},
             {"ui.arrows", ui::FrameArrows, 350},
             {"ui.savingOff", ui::FrameSavingOff, 360},
         }},
        {"effects", false, effects::BuildWorld, effects::BuildUI, nullptr,
         // creation
         {},
         // frame
         {}},
        {"visitors", true, visitors::BuildWorld, visitors::BuildUI, visitors::RouteWords,
         // creation
         {
             {"visitors.spawn", visitors::StartSpawn, 310},
         },
         // frame
         {
             {"visitors.arrivals", visitors::FrameArrivals, 210},
         }},
        {"minigame", true, minigame::BuildWorld, minigame::BuildUI, nullptr,
         // creation
         {
             {"minigame.offer", minigame::StartOffer, 160},
         },
         // frame
         {
             {"minigame.customers", minigame::FrameCustomers, 170},
             {"minigame.coolDown", minigame::FrameCoolDown, 180},
         }},
        {"workshop", true, workshop::BuildWorld, workshop::BuildUI, nullptr,
         // creation
         {
             {"workshop.normalise", workshop::StartNormalise, 70},
             {"workshop.menuButton", workshop::StartMenuButton, 170},
             {"workshop.open", workshop::StartOpen, 330},
             {"workshop.rooms", workshop::StartRooms, 340},
         },
         // frame
         {
             {"workshop.countdowns", workshop::FrameCountdowns, 100},
             {"workshop.roomControls", workshop::FrameRoomControls, 120},
         }},
        {"adverts", true, nullptr, adverts::BuildUI, nullptr,
         // creation
         {
             {"adverts.normalise", adverts::StartNormalise, 90},
             {"adverts.shopDot", adverts::StartShopDot, 140},
             {"adverts.resetBoostImages", adverts::StartResetBoostImages, 190},
             {"adverts.resetEventGuest", adverts::StartResetEventGuest, 230},
             {"adverts.timers", adverts::StartTimers, 260},
         },
         // frame
         {
             {"adverts.coolDowns", adverts::FrameCoolDowns, 60},
             {"adverts.doublePrice", adverts::FrameDoublePrice, 190},
             {"adverts.customerBoost", adverts::FrameCustomerBoost, 200},
             {"adverts.passes", adverts::FramePasses, 250},
             {"adverts.shopAdsLabel", adverts::FrameShopAdsLabel, 260},
         }},
        {"quests", true, nullptr, quests::BuildUI, nullptr,
         // creation
         {
             {"quests.normalise", quests::StartNormalise, 110},
         },
         // frame
         {
             {"quests.check", quests::FrameCheck, 80},
             {"quests.playTime", quests::FramePlayTime, 90},
             {"quests.makingMilestones", quests::FrameMakingMilestones, 320},
             {"quests.defQuest", quests::FrameDefQuest, 330},
         }},
        {"offline", true, nullptr, offline::BuildUI, nullptr,
         // creation
         {
             {"offline.timeRequest", offline::StartTimeRequest, 360},
         },
         // frame
         {}},
        {"cloud", true, nullptr, cloud::BuildUI, nullptr,
         // creation
         {
             {"cloud.client", cloud::StartClient, 20},
             {"cloud.clearReload", cloud::StartClearReload, 120},
         },
         // frame
         {
             {"cloud.reload", cloud::FrameReload, 30},
         }},
        {"persistence", true, nullptr, persistence::BuildUI, nullptr,
         // creation
         {
             {"persistence.load", persistence::StartLoad, 30},
         },
         // frame
         {
             {"persistence.save", persistence::FrameSave, 20},
         }},
    };
}

}  // namespace

// Builds the table and passes it to UseFeatures on the first call; later calls do nothing, so
// MakeGameHooks and a test can both call it without asking whether the other has. It has to come
// before the scene is built: BuildGameScene calls BuildFeatureWorlds and BuildFeatureUIs with just
// the scene and the controller, so the modules they go through must already be installed. Step
// names are not unique across the two orders: core.sound and ui.tutorial each name one creation
// step and one frame step, with different functions behind them, so a lookup by name must also say
// which order it means.
void UseGameFeatures() {
    // The comma expression runs UseFeatures for its effect and then yields true, which gives the
    // static a value to hold. A static inside a function is initialised the first time control
    // reaches it, and a second thread arriving meanwhile waits until that is done, so the table is
    // not installed twice. If UseFeatures threw, the static would stay uninitialised and the next
    // call would try again. A plain call here would install the list anew each time. The cast to
    // void below just keeps the compiler from warning about an unused variable.
    static const bool kInstalled = (UseFeatures(Modules()), true);
    (void)kInstalled;
}
