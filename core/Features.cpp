// The installed modules and the two step orders gathered from them (app/Features.cpp
// holds the game's).
#include "core/Features.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// Keeps the installed modules beside two flat step lists sorted from them. UseFeatures has to run
// first: until then the getters return empty lists and both builders do nothing.
struct Installed {
    std::vector<FeatureModule> modules;
    std::vector<Step> creation, frame;
};

Installed& Lists() {
    static Installed lists;
    return lists;
}

// The steps of one order, by place; a place taken twice stops the program.
std::vector<Step> Order(const std::vector<FeatureModule>& modules, std::vector<Step> FeatureModule::*which) {
    std::vector<Step> out;
    for (const auto& m : modules) out.insert(out.end(), (m.*which).begin(), (m.*which).end());
    // Sorting brings equal places together, so the loop below compares neighbours only: 30, 10, 30
    // becomes 10, 30, 30 and the last pair aborts.
    std::stable_sort(out.begin(), out.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i].at == out[i - 1].at) {
            std::fprintf(stderr, "steps %s and %s share the place %d\n", out[i - 1].name, out[i].name, out[i].at);
            std::abort();
        }
    return out;
}

}  // namespace

void UseFeatures(const std::vector<FeatureModule>& modules) {
    // Replaces all three lists, which invalidates iterators into them, so no step may call this
    // while the frame loop walks FrameSteps.
    Lists() = {modules, Order(modules, &FeatureModule::creation), Order(modules, &FeatureModule::frame)};
}

const std::vector<FeatureModule>& FeatureModules() { return Lists().modules; }
const std::vector<Step>& CreationSteps() { return Lists().creation; }
const std::vector<Step>& FrameSteps() { return Lists().frame; }

void BuildFeatureWorlds(eng::Scene& sc, GameManager& gm) {
    // Runs in module list order, not by step place; a null pointer skips the module.
    for (const auto& m : FeatureModules())
        if (m.buildWorld) m.buildWorld(sc, gm);
}

void BuildFeatureUIs(eng::Scene& sc, GameManager& gm) {
    for (const auto& m : FeatureModules())
        if (m.buildUI) m.buildUI(sc, gm);
}
