/*
 * Runs a yes or no popup that sets two saved states side by side. BuildReplaceQuestion makes the
 * widgets once with empty cells; Ask writes both columns, keeps the callback and shows the popup;
 * a button press, or Update finding the popup hidden, ends in Answer, which hides it and passes
 * the choice on. The kept callback is also the mark that a question is open. The row tables, Cells
 * and the two cell vectors are matched by index, so a new row has to go into each of them at the
 * same place.
 */
#include "ui/ReplaceQuestion.h"

#include "core/GameManager.h"
#include "core/Tables.h"
#include "core/TimeText.h"
#include "ui/Widgets.h"

namespace ui {

namespace {

const nlohmann::json& L(const char* key) { return FeatureNode(std::string("cloud.layout.") + key); }
eng::Vec2 V(const char* key) { return {L(key)[0].get<float>(), L(key)[1].get<float>()}; }

// Replaces the first {0} and then the first {1}. A text without a mark comes back unchanged, so
// the minutes text can use {0} alone.
std::string Fill(std::string text, const std::string& a, const std::string& b = "") {
    if (size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, a);
    if (size_t at = text.find("{1}"); at != std::string::npos) text.replace(at, 3, b);
    return text;
}

constexpr const char* kRows[] = {"level", "coin", "gold", "ice", "play", "time"};
constexpr const char* kRowNames[] = {"cloud.rowLevel", "cloud.rowCoin", "cloud.rowGold",
                                     "cloud.rowIce",   "cloud.rowPlay", "cloud.rowTime"};

std::vector<std::string> Cells(const StateSide& s) {
    // The time in two lines (date, then hour), so the two columns never run together.
    std::string when = ClockText(s.time);
    // Only a known time is split. The text for an unknown time may hold spaces of its own and must
    // not be broken at the first one.
    if (size_t sp = when.find(' '); s.time >= 0 && sp != std::string::npos) when[sp] = '\n';
    return {LevelText(s.userLevel), FormatN0(s.coin), FormatN0(s.gold), FormatN0(s.ice), PlayTimeText(s.playSeconds),
            when};
}

}  // namespace

std::string LevelText(int storedLevel) { return Txt("topBar.levelPrefix") + std::to_string(storedLevel + 1); }

std::string PlayTimeText(float seconds) {
    // Part minutes are dropped: 3725 seconds give 62 minutes, written as 1 and 2 in the hours
    // text. Zero and negative times count as 0 minutes.
    int64_t m = seconds > 0 ? static_cast<int64_t>(seconds) / 60 : 0;
    if (m >= 60) return Fill(Txt("cloud.playHours"), std::to_string(m / 60), std::to_string(m % 60));
    return Fill(Txt("cloud.playMinutes"), std::to_string(m));
}

std::string ClockText(int64_t t) {
    if (t < 0) return Txt("cloud.unknownTime");
    std::string s = FormatTimeText(t, eng::E().clock().UtcOffsetMinutes());  // 2026-12-23T19:05:00+09:00
    // The first 10 characters are the date and the 5 after the T are hour and minute, so the
    // example becomes 2026-12-23 19:05. A shorter text is returned whole rather than cut out of
    // range.
    return s.size() >= 16 ? s.substr(0, 10) + " " + s.substr(11, 5) : s;
}

void ReplaceQuestionBox::Ask(const ReplaceQuestion& q, std::function<void(bool)> answer) {
    // This has to come before the new callback is stored: Answer clears the stored one and hides
    // the popup, and the earlier asker still gets its false.
    if (answer_) Answer(false);  // one question at a time
    SetText(question, q.question);
    auto a = Cells(q.now), b = Cells(q.incoming);
    for (size_t i = 0; i < now.size(); ++i) {
        SetText(now[i], a[i]);
        SetText(incoming[i], b[i]);
    }
    answer_ = std::move(answer);
    SetActive(root, true);
    // The popup is on the list of holding popups, so this refresh takes the world lock once it is
    // shown.
    if (GameManager::instance) GameManager::instance->RefreshPopupOn();
}

void ReplaceQuestionBox::Answer(bool yes) {
    // The callback is taken out before it is called, so it runs at most once and may itself call
    // Ask without its new question being wiped.
    auto answer = std::move(answer_);
    answer_ = nullptr;
    SetActive(root, false);
    if (GameManager::instance) GameManager::instance->RefreshPopupOn();
    if (answer) answer(yes);
}

void ReplaceQuestionBox::Update() {
    // The back key hides this popup plainly, without calling the box. A hidden popup with a
    // callback still waiting therefore means the question was left, which counts as no.
    if (answer_ && !IsActive(root)) Answer(false);
}

ReplaceQuestionBox* BuildReplaceQuestion(eng::Scene& sc, GameManager& gm, const std::string& name,
                                         const std::string& title) {
    auto* box = sc.Create(name + "Holder")->AddBehaviour<ReplaceQuestionBox>();
    eng::Vec2 size = V("confirmSize");
    auto p = Popup(sc, name + "Popup", title, size, nullptr);
    box->root = p.root;
    // HoldingPopupShown looks through this list; without the entry a refresh would free the lock
    // while the question is on screen.
    gm.otherHoldingPopups.push_back(p.root);
    box->question = Label(sc, p.panel, name + "Question", "", {0, L("questionY").get<float>()}, {size.x - 60, 110}, 26,
                          kInk, eng::Align::Center, true);
    const float colNow = L("columnX")[0].get<float>(), colBack = L("columnX")[1].get<float>();
    const float nameX = L("nameX").get<float>(), y0 = L("firstRowY").get<float>(), dy = L("rowStep").get<float>();
    const eng::Vec2 cell = V("cellSize");
    Label(sc, p.panel, name + "NowHead", Txt("cloud.now"), {colNow, y0 - dy}, cell, 26, kCoral, eng::Align::Center,
          true);
    Label(sc, p.panel, name + "BackHead", Txt("cloud.backup"), {colBack, y0 - dy}, cell, 26, kCoral,
          eng::Align::Center, true);
    for (size_t i = 0; i < std::size(kRows); ++i) {
        const bool last = i + 1 == std::size(kRows);  // the time: two lines
        // The last row moves down by a fifth of a step and its cells are 1.4 times as high, which
        // makes room for the date above the hour.
        float y = y0 + dy * static_cast<float>(i) + (last ? dy * 0.2f : 0);
        eng::Vec2 c = last ? eng::Vec2{cell.x, cell.y * 1.4f} : cell;
        Label(sc, p.panel, name + "Row" + kRows[i], Txt(kRowNames[i]), {nameX, y}, {150, cell.y}, 24, kInk,
              eng::Align::Left, true);
        box->now.push_back(Label(sc, p.panel, name + "Now" + kRows[i], "", {colNow, y}, c, last ? 20 : 22, kInk,
                                 eng::Align::Center, false));
        box->incoming.push_back(Label(sc, p.panel, name + "Back" + kRows[i], "", {colBack, y}, c, last ? 20 : 22,
                                      kInk, eng::Align::Center, false));
    }
    const float by = L("buttonsY").get<float>();
    Button(sc, p.panel, name + "No", "btn_secondary", {-120, by}, {200, 80}, Txt("cloud.no"), [box](int) {
        if (GameManager::instance) GameManager::instance->BtnClickSound();
        box->Answer(false);
    });
    Button(sc, p.panel, name + "Yes", "btn_primary", {120, by}, {200, 80}, Txt("cloud.yes"), [box](int) {
        if (GameManager::instance) GameManager::instance->BtnClickSound();
        box->Answer(true);
    });
    return box;
}

}  // namespace ui
