// The feature registry. Every feature folder offers the same few entry points:
//   BuildWorld  its world objects (made before the screen canvas widgets)
//   BuildUI     its popups and widgets (made after the menu shells)
//   creation    its steps of the creation step, run once the save files are read
//   frame       its actions of the per-frame step
// app/Features.cpp lists the modules, each with its steps and their places in the two
// orders; it sits above every feature, so core runs the steps without naming one: the
// game installs its list here once at start (UseFeatures). The orders are behaviour (a
// step reads what an earlier one wrote), and a test pins them.
#pragma once
#include <string>
#include <vector>

#include "platform/Engine.h"

class GameManager;
struct PhraseWord;

struct Step {
    const char* name;  // "feature.what"
    void (*run)(GameManager&);
    // Its place in its order: the steps of every module run by this number, lowest first.
    int at = 0;
};

struct FeatureModule {
    const char* name;
    // data/<name>.json holds the feature's numbers and texts (checked against
    // data/schema/<name>.json); its "texts" object is readable as Txt("<name>.KEY").
    bool hasDataFile = false;
    void (*buildWorld)(eng::Scene&, GameManager&) = nullptr;
    void (*buildUI)(eng::Scene&, GameManager&) = nullptr;
    // The words its data's phrases may use, from the code that acts on them (a schema
    // "phrase" node names them by the feature's name; core/DataSchema.h).
    const std::vector<PhraseWord>& (*words)() = nullptr;
    // Its steps of the creation step and of the frame, each with its place.
    std::vector<Step> creation = {};
    std::vector<Step> frame = {};
};

// Installs the game's modules (build order) and gathers the two step orders from them.
// Two steps of one order at the same place are a fault of the list: the program stops.
void UseFeatures(const std::vector<FeatureModule>& modules);
const std::vector<FeatureModule>& FeatureModules();
const std::vector<Step>& CreationSteps();
const std::vector<Step>& FrameSteps();

void BuildFeatureWorlds(eng::Scene& sc, GameManager& gm);
void BuildFeatureUIs(eng::Scene& sc, GameManager& gm);
