// The installed feature lists (app/Features.cpp holds the game's).
#include "core/Features.h"

namespace {

const FeatureList kNone;
const FeatureList* gInstalled = &kNone;

const FeatureList& Installed() { return *gInstalled; }

}  // namespace

void UseFeatures(const FeatureList& list) { gInstalled = &list; }

const std::vector<FeatureModule>& FeatureModules() { return Installed().modules; }
const std::vector<Step>& CreationSteps() { return Installed().creation; }
const std::vector<Step>& FrameSteps() { return Installed().frame; }

void BuildFeatureWorlds(eng::Scene& sc, GameManager& gm) {
    for (const auto& m : FeatureModules())
        if (m.buildWorld) m.buildWorld(sc, gm);
}

void BuildFeatureUIs(eng::Scene& sc, GameManager& gm) {
    for (const auto& m : FeatureModules())
        if (m.buildUI) m.buildUI(sc, gm);
}
