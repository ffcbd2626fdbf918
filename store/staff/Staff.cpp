// Staff and skills (not built yet: the staff popup is empty).
// Owns: `emplOn`, `emplsSkillLevel`, `emplsSkillAct` (EmplsData.json), the skill
// bonuses (`event1N`, `event1Plus`, `goldEventPer`, `iceEventPer`, `plusN`,
// `plusNPlus`, `empl1Act`), the staff timers; widgets PopupEmpls0/1, EmplHire,
// emplsSkillLock/Text/TotText/Img, emplSkillBtn.
#include "core/GameManager.h"
#include "store/staff/Employee.h"
#include "store/staff/StaffModule.h"

// Copies staff and skill state from GameManager into its widgets. The Start functions set locks,
// pictures and hired marks once, and the Frame functions then refresh prices, pictures, buttons
// and totals from the current levels and bonuses. State and widget lists run in parallel by index,
// so the loops stop at the shorter list.
void GameManager::ClickGetMainPop2EP(int) {}
void GameManager::ClickGetEmplsButton() {}
void GameManager::EmplsSkillUpgrade(int) {}
void GameManager::EmplAction() {}
void GameManager::setPopupEmpl(int) {}
void GameManager::SpawnStaff() {}

namespace staff {

void BuildWorld(eng::Scene&, GameManager&) {}
void BuildUI(eng::Scene&, GameManager&) {}

void StartHideSkillImages(GameManager& gm) {
    for (auto* o : gm.emplsSkillImg) SetActive(o, false);
}

void StartSkillLocks(GameManager& gm) {
    // A cover shows while its skill's flag is false.
    for (size_t j = 0; j < gm.emplsSkillAct.size() && j < gm.emplsSkillLock.size(); ++j)
        SetActive(gm.emplsSkillLock[j], !gm.emplsSkillAct[j]);
}

void StartResetBonus(GameManager& gm) { gm.empl1Act = 0; }

void StartSpawn(GameManager& gm) {
    gm.SpawnStaff();
    // Starts at 1, so mark 0 stays hidden as BuildUI left it.
    for (size_t e = 1; e < gm.emplOn.size() && e < gm.EmplHire.size(); ++e) SetActive(gm.EmplHire[e], gm.emplOn[e]);
}

// Skill rows: level price, picture once learned.
void FrameSkillButtons(GameManager& gm) {
    for (size_t j = 0; j < gm.emplsSkillText.size() && j < gm.emplsSkillLevel.size(); ++j) {
        int lv = gm.emplsSkillLevel[j];
        Object* img = j < gm.emplsSkillImg.size() ? gm.emplsSkillImg[j] : nullptr;
        // From level 8 there is no further price: the button goes and the last price text stays.
        if (lv >= 8) {
            if (j < gm.emplSkillBtn.size()) SetActive(gm.emplSkillBtn[j], false);
            SetActive(img, true);
        } else if (lv >= 1) {
            // The price is 100 per level reached, so level 3 shows 300; level 0 below shows 100,
            // the same as level 1.
            SetTextFor(gm.emplsSkillText[j], {lv}, [lv] { return std::to_string(lv * 100); });
            SetActive(img, true);
        } else {
            SetText(gm.emplsSkillText[j], "100");
            SetActive(img, false);
        }
    }
}

void FrameWork(GameManager& gm) { gm.EmplAction(); }

void FrameMaxedSkills(GameManager& gm) {
    // Only ever hides, so a button hidden here stays hidden even if the level drops.
    for (size_t j = 0; j < gm.emplsSkillLevel.size() && j < gm.emplSkillBtn.size(); ++j)
        if (gm.emplsSkillLevel[j] >= 8) SetActive(gm.emplSkillBtn[j], false);
}

// Skill totals.
void FrameSkillTotals(GameManager& gm) {
    // Indexes 0 to 3 are fixed, so nothing is written until all four labels exist.
    if (gm.emplsSkillTotText.size() >= 4) {
        SetTextFor(gm.emplsSkillTotText[0], {gm.event1Plus}, [&gm] { return "+" + std::to_string(gm.event1Plus) + "명"; });
        // Whole-number division drops the tenths: 25 shows as +2%.
        SetTextFor(gm.emplsSkillTotText[1], {gm.goldEventPer},
                   [&gm] { return "+" + std::to_string(gm.goldEventPer / 10) + "%"; });
        SetTextFor(gm.emplsSkillTotText[2], {gm.plusNPlus}, [&gm] { return "+" + std::to_string(gm.plusNPlus / 10) + "%"; });
        // Held in tenths of a percent and shown with one decimal: 125 gives 12 and 5, so +12.5%.
        SetTextFor(gm.emplsSkillTotText[3], {gm.iceEventPer}, [&gm] {
            return "+" + std::to_string(gm.iceEventPer / 10) + "." + std::to_string(gm.iceEventPer % 10) + "%";
        });
    }
}

}  // namespace staff
