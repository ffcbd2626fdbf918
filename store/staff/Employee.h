// A staff member: shown once hired, drawn by its depth on the shop floor.
#pragma once
#include <string>

#include "platform/Engine.h"

class GameManager;

class Employee : public eng::Behaviour {
public:
    int index = 0;
    int gb = 0;  // role, 0 to 9
    int level = 0;
    bool sts = false;  // hired and shown
    int price = 0;
    bool act = false;  // its one-off effect was applied in this run
    std::string name, script;
    GameManager* gameManager = nullptr;
    eng::SpriteRenderer* spriteRenderer = nullptr;
    std::string sprite;

    void Awake() override;
    void Update() override;
    void setActive(bool on);
    void setGuestLayer();
    void Move() {}
};

namespace staff {

struct MemberDef {
    std::string name, script, picture;
    int role = 0;
    int price = 0;
    eng::Vec3 pos;
};

const std::vector<MemberDef>& Members();
int MemberCount();
// The skills of data/staff.json (each index has its own bonus in the code; the schema fixes their number).
int SkillCount();
int HiredCount(const GameManager& gm);
// The skill-2 share of `plusN` and `empl1Act` that the skill's unlock and upgrades gave.
int SkillTwoPlusN(const GameManager& gm);
int SkillTwoEmpl1Act(const GameManager& gm);
// A skill's bonus as the panel shows it.
std::string SkillBonusText(const GameManager& gm, int s);

}  // namespace staff
