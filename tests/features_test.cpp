// The feature registry: the creation and frame orders are behaviour, pinned here.
#include <gtest/gtest.h>

#include <set>

#include "core/Features.h"

namespace {

// Keeps the registry's order and any repeats, so comparing the result with a literal list checks
// membership and sequence at once, and a failure prints readable names.
std::vector<std::string> Names(const std::vector<Step>& steps) {
    std::vector<std::string> out;
    for (auto& s : steps) out.push_back(s.name);
    return out;
}

}  // namespace

TEST(Features, CreationOrderIsPinned) {
    // The whole list is compared, so adding, removing, renaming or moving a creation step fails
    // here. A new step needs its name inserted at the position its place gives it.
    const std::vector<std::string> want = {
        "core.publish",        "cloud.client",           "persistence.load",        "store.normalise",
        "core.normalise",      "coins.normalise",        "workshop.normalise",      "furniture.normalise",
        "adverts.normalise",   "colors.normalise",       "quests.normalise",       "cloud.clearReload",       "core.sound",
        "adverts.shopDot",     "coins.piles",            "minigame.offer",          "workshop.menuButton",
        "staff.hideSkillImages", "adverts.resetBoostImages", "store.hideEmptyMarks", "staff.skillLocks",
        "furniture.resetFitting", "adverts.resetEventGuest", "core.debugLines",     "customers.layer",
        "adverts.timers",      "staff.resetBonus",       "store.stands",            "staff.spawn",
        "furniture.spawn",     "visitors.spawn",         "furniture.prices",        "workshop.open",
        "workshop.rooms",      "ui.tutorial",        "offline.timeRequest"};
    EXPECT_EQ(Names(CreationSteps()), want);
}

TEST(Features, FrameOrderIsPinned) {
    // The order decides what a frame sees. For example, persistence.save stands before
    // adverts.coolDowns and core.income, so a commit writes the values left by the previous frame,
    // not those this frame is about to change.
    const std::vector<std::string> want = {
        "core.saveNotice",      "persistence.save",    "cloud.reload",        "colors.apply",
        "ui.backKey",           "adverts.coolDowns",   "core.income",         "quests.check",
        "quests.playTime",      "workshop.countdowns", "store.roomControls",  "workshop.roomControls",
        "furniture.fittingRoom", "staff.skillButtons", "store.warehouseLabels", "customers.spawn",
        "minigame.customers",   "minigame.coolDown",   "adverts.doublePrice", "adverts.customerBoost",
        "visitors.arrivals",    "core.counters",       "core.level",
        "core.rank",            "adverts.passes",      "adverts.shopAdsLabel", "store.standLabels",
        "store.setGoods",       "staff.work",          "staff.maxedSkills",   "staff.skillTotals",
        "quests.makingMilestones", "quests.defQuest",  "ui.tutorial",         "ui.arrows",
        "ui.savingOff",         "core.sound"};
    EXPECT_EQ(Names(FrameSteps()), want);
}

TEST(Features, EveryStepNamesARegisteredFeature) {
    // These three prefixes are accepted whether or not FeatureModules() lists them. Every other
    // prefix has to match a module's name.
    std::set<std::string> modules = {"core", "persistence", "ui"};
    for (auto& m : FeatureModules()) modules.insert(m.name);
    for (const auto* list : {&CreationSteps(), &FrameSteps()})
        for (auto& s : *list) {
            // The prefix is the text before the first dot, so "coins.piles" gives "coins". With no
            // dot, find returns npos and the whole name is looked up.
            std::string n = s.name;
            EXPECT_TRUE(modules.count(n.substr(0, n.find('.')))) << n;
            EXPECT_NE(s.run, nullptr) << n;
        }
}

// Each module carries its steps; the orders are gathered by place, and a place given twice
// is refused rather than run in an order nobody chose.
TEST(Features, AStepCarriedByItsModule) {
    // Walks the modules' own lists instead of the gathered ones, so a step registered under
    // another module's prefix is caught at its source.
    for (auto& m : FeatureModules())
        for (const auto* list : {&m.creation, &m.frame})
            for (auto& s : *list) EXPECT_EQ(std::string(s.name).substr(0, std::string(s.name).find('.')), m.name);
}

// EXPECT_DEATH makes the call in a child process, so the made-up modules don't replace the game's
// registry for the tests that follow. The message has to name both steps and the place they share.
TEST(FeaturesDeathTest, TwoStepsAtOnePlaceStopTheProgram) {
    auto none = [](GameManager&) {};
    EXPECT_DEATH(UseFeatures({{"a", false, nullptr, nullptr, nullptr, {}, {{"a.one", none, 10}}},
                              {"b", false, nullptr, nullptr, nullptr, {}, {{"b.two", none, 10}}}}),
                 "a.one and b.two share the place 10");
}
