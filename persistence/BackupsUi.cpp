// The backups popup, opened from the settings: the newest sets with their time,
// level and coins, a restore button each that asks first, and the export and
// import buttons.
#include <algorithm>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "persistence/Backups.h"
#include "persistence/PersistenceModule.h"
#include "ui/Widgets.h"

namespace persistence {

namespace {

using eng::Object;

// Pointers to the popup's widgets, filled by BuildUI; nothing here frees them. plates, rows and
// restore run in parallel, so index i in each belongs to the same row.
struct BackupsPopup {
    Object* root = nullptr;
    Object* empty = nullptr;
    Object* confirm = nullptr;
    Object* confirmText = nullptr;
    std::vector<Object*> plates, rows, restore;
    // Refresh adds a name only for a row it switches on, so this can be shorter than rows; a row
    // number is checked against this size before use.
    std::vector<std::string> shown;  // the set behind each row
    // Index into shown of the set the open question is about; -1 while no question is open.
    int asking = -1;
};
// Shared by the functions below and the button handlers, which is why a handler need carry no more
// than a row number.
BackupsPopup g_popup;

// Expects a JSON array of two numbers, x first and then y.
eng::Vec2 Vec(const nlohmann::json& n) { return {n[0].get<float>(), n[1].get<float>()}; }
const nlohmann::json& Ui(const std::string& key) { return FeatureNode("persistence.ui." + key); }

// Replaces the first "{0}" only, so "Level {0}" with "7" gives "Level 7"; a text without the mark
// comes back unchanged.
std::string WithValue(std::string text, const std::string& value) {
    if (size_t at = text.find("{0}"); at != std::string::npos) text.replace(at, 3, value);
    return text;
}

// Reads the sets from disk, newest first, and gives row i the set i. With 3 rows, 5 sets show the
// newest three, while 2 sets leave the third plate hidden.
void Refresh() {
    const auto sets = backups::List(eng::E().files().dir());
    g_popup.shown.clear();
    for (size_t i = 0; i < g_popup.rows.size(); ++i) {
        bool on = i < sets.size();
        SetActive(g_popup.plates[i], on);
        if (!on) continue;
        const auto& s = sets[i];
        g_popup.shown.push_back(s.name);
        // The kind's name is part of the text key, so a new backup kind needs its own
        // "persistence.kind_" entry.
        SetText(g_popup.rows[i], backups::FormatTime(s.time) + "  " + Txt("persistence.kind_" + s.kind) + "\n" +
                                     WithValue(Txt("persistence.setLine"), std::to_string(s.level)) + "  " +
                                     FormatN0(s.coin));
    }
    SetActive(g_popup.empty, sets.empty());
    // A question left open refers to a row of the old list, so it is dropped whenever the rows are
    // filled again.
    SetActive(g_popup.confirm, false);
    g_popup.asking = -1;
}

// Fills the rows before the popup shows. RefreshPopupOn comes last so that it runs after both
// popups have changed state.
void Open(GameManager& gm) {
    gm.BtnClickSound();
    SetActive(gm.SettingPopup, false);
    Refresh();
    SetActive(g_popup.root, true);
    gm.RefreshPopupOn();
}

// Leaves the settings popup hidden. A question still open needs no handling here, since the next
// Open goes through Refresh, which clears it.
void Close(GameManager& gm) {
    gm.BtnClickSound();
    SetActive(g_popup.root, false);
    gm.RefreshPopupOn();
}

// First half of a restore: remembers the row and shows the question. No set is touched until
// Restore runs from the yes button.
void Ask(GameManager& gm, int row) {
    if (row < 0 || row >= static_cast<int>(g_popup.shown.size())) return;
    gm.BtnClickSound();
    g_popup.asking = row;
    // The set is looked up by name, not by row, because a set written since Refresh shifts the
    // positions: what was first is then second.
    const auto sets = backups::List(eng::E().files().dir());
    std::string when;
    for (auto& s : sets)
        if (s.name == g_popup.shown[static_cast<size_t>(row)]) when = backups::FormatTime(s.time);
    SetText(g_popup.confirmText, WithValue(Txt("persistence.restoreAsk"), when));
    SetActive(g_popup.confirm, true);
}

// Second half of a restore, for the row Ask remembered.
void Restore(GameManager& gm) {
    const int row = g_popup.asking;
    // The question is closed and the row forgotten before the restore starts, so a second press
    // finds -1 and returns.
    SetActive(g_popup.confirm, false);
    g_popup.asking = -1;
    if (row < 0 || row >= static_cast<int>(g_popup.shown.size())) return;
    gm.BtnClickSound();
    std::string msg = backups::RestoreIntoGame(gm, g_popup.shown[static_cast<size_t>(row)]);
    // Success is recognised by comparing texts, so RestoreIntoGame must return exactly this entry;
    // any other message is shown to the player.
    if (msg != Txt("persistence.restored")) gm.getContentText(msg);
}

void Export(GameManager& gm) {
    gm.BtnClickSound();
    std::string path;
    std::string msg = backups::ExportFromGame(gm, &path);
    // The player reads the place inside the data folder.
    const std::string dir = eng::E().files().dir() + "/";
    // rfind from position 0 tests for a prefix. With the data folder /d, /d/exports/a.txt is shown
    // as exports/a.txt; an empty path or one elsewhere keeps the message as returned.
    if (!path.empty() && path.rfind(dir, 0) == 0) msg = WithValue(Txt("persistence.exported"), path.substr(dir.size()));
    gm.getContentText(msg);
}

// The player picks no file: the newest .txt file in the import folder is taken.
void Import(GameManager& gm) {
    gm.BtnClickSound();
    const std::string file = backups::NewestImportFile(eng::E().files().dir());
    if (file.empty()) {
        gm.getContentText(Txt("persistence.importNoFile"));
        return;
    }
    std::string msg = backups::ImportIntoGame(gm, file);
    if (msg != Txt("persistence.imported")) gm.getContentText(msg);
}

}  // namespace

// Builds the popup hidden behind a settings button. The handlers hold gm by reference, so it must
// outlive the widgets.
void BuildUI(eng::Scene& sc, GameManager& gm) {
    using namespace ui;
    // Starting from an empty struct drops pointers of an earlier build; otherwise the row vectors
    // would grow behind stale entries.
    g_popup = BackupsPopup{};
    // The way in: a button in the settings popup.
    if (gm.SettingPopup)
        if (Object* panel = gm.SettingPopup->FindChild("SettingPopupPanel"))
            Button(sc, panel, "BackupsButton", "btn_secondary", Vec(Ui("settingsButtonPos")), Vec(Ui("settingsButtonSize")),
                   Txt("persistence.backupsButton"), [&gm](int) { Open(gm); }, 0, 26);

    const eng::Vec2 size = Vec(Ui("size"));
    auto p = Popup(sc, "BackupsPopup", Txt("persistence.backupsTitle"), size, [&gm](int) { Close(gm); });
    g_popup.root = p.root;
    gm.otherHoldingPopups.push_back(p.root);
    const int rows = Ui("rows").get<int>();
    const float y0 = Ui("rowY").get<float>(), gap = Ui("rowGap").get<float>();
    for (int i = 0; i < rows; ++i) {
        // With rowY 200 and rowGap -90, for example, row 2 sits at 200 - 180 = 20.
        const float y = y0 + gap * static_cast<float>(i);
        Object* plate = Image(sc, p.panel, "BackupRowPlate" + std::to_string(i), "panel", {0, y}, Vec(Ui("rowPlateSize")), kCream);
        g_popup.plates.push_back(plate);
        g_popup.rows.push_back(Label(sc, plate, "BackupRow" + std::to_string(i), "", {Ui("rowTextX").get<float>(), 0},
                                     Vec(Ui("rowTextSize")), 24, kInk, eng::Align::Left, false));
        // The row number i is handed to the button and comes back to the handler as r, which Ask
        // takes as its row.
        g_popup.restore.push_back(Button(sc, plate, "BackupRestore" + std::to_string(i), "btn_primary",
                                         {Ui("restoreX").get<float>(), 0}, Vec(Ui("restoreSize")),
                                         Txt("persistence.restoreButton"), [&gm](int r) { Ask(gm, r); }, i, 24));
    }
    // Sits at the second row's height; it cannot overlap a row, as Refresh shows it only when
    // there are no sets.
    g_popup.empty = Label(sc, p.panel, "BackupsEmpty", Txt("persistence.noBackups"), {0, y0 + gap},
                          Vec(Ui("rowTextSize")), 26, kInk, eng::Align::Center, false);
    const float by = Ui("buttonsY").get<float>(), bx = Ui("buttonsX").get<float>();
    Button(sc, p.panel, "ExportButton", "btn_primary", {-bx, by}, Vec(Ui("buttonSize")), Txt("persistence.exportButton"),
           [&gm](int) { Export(gm); }, 0, 26);
    Button(sc, p.panel, "ImportButton", "btn_secondary", {bx, by}, Vec(Ui("buttonSize")), Txt("persistence.importButton"),
           [&gm](int) { Import(gm); }, 0, 26);
    Label(sc, p.panel, "BackupsFolders", Txt("persistence.foldersNote"), {0, Ui("noteY").get<float>()},
          Vec(Ui("noteSize")), 20, kInk, eng::Align::Center, false);

    // The question before a restore replaces the current state.
    g_popup.confirm = Image(sc, p.root, "BackupsConfirm", "", {0, 0},
                            {static_cast<float>(eng::kCanvasW), static_cast<float>(eng::kCanvasH)}, kDim);
    // A child of the dimmed cover, so switching confirm on or off takes the text and both buttons
    // with it.
    Object* box = Image(sc, g_popup.confirm, "BackupsConfirmPanel", "panel", {0, 20}, Vec(Ui("confirmSize")));
    g_popup.confirmText = Label(sc, box, "BackupsConfirmText", "", {0, Ui("confirmTextY").get<float>()},
                                Vec(Ui("confirmTextSize")), 26, kInk, eng::Align::Center, false);
    const float cy = Ui("confirmButtonsY").get<float>(), cx = Ui("confirmButtonsX").get<float>();
    Button(sc, box, "BackupsConfirmYes", "btn_primary", {-cx, cy}, Vec(Ui("confirmButtonSize")),
           Txt("persistence.restoreYes"), [&gm](int) { Restore(gm); }, 0, 26);
    Button(sc, box, "BackupsConfirmNo", "btn_secondary", {cx, cy}, Vec(Ui("confirmButtonSize")),
           Txt("persistence.restoreNo"), [&gm](int) {
               // Declining only closes the question and forgets the row; the list stays as it was.
               gm.BtnClickSound();
               SetActive(g_popup.confirm, false);
               g_popup.asking = -1;
           }, 0, 26);
    g_popup.confirm->SetActive(false);
}

}  // namespace persistence
