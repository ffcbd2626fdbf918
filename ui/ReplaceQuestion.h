// The one question asked before anything replaces the running game (a cloud
// restore, a backup set, an import): both sides in two columns (level as the top
// bar shows it, 빙어, 금빙어, 얼음, today's play time, when each was saved) and
// the two answers. Its numbers are data/cloud.json's layout.
#pragma once
#include <functional>
#include <string>

#include "persistence/Sides.h"
#include "platform/Engine.h"

class GameManager;

namespace ui {

class ReplaceQuestionBox : public eng::Behaviour {
public:
    eng::Object* root = nullptr;
    eng::Object* question = nullptr;
    std::vector<eng::Object*> now, incoming;  // one cell per row
    // Shows `q`; `answer` is called once: with the player's choice, or false when
    // the question is closed any other way (the back key).
    void Ask(const ReplaceQuestion& q, std::function<void(bool)> answer);
    void Answer(bool yes);
    bool open() const { return static_cast<bool>(answer_); }
    void Update() override;

private:
    std::function<void(bool)> answer_;
};

// `name` prefixes every widget: NAMEPopup, NAMENowlevel, NAMEBackcoin, NAMEYes, NAMENo.
ReplaceQuestionBox* BuildReplaceQuestion(eng::Scene& sc, GameManager& gm, const std::string& name,
                                         const std::string& title);

// How the question writes a side's values, also used by the backups list.
std::string LevelText(int storedLevel);
std::string PlayTimeText(float seconds);
std::string ClockText(int64_t unixSeconds);  // local "YYYY-MM-DD HH:MM"; "알 수 없음" for -1

}  // namespace ui
