// The backups popup, opened from the settings: the newest sets with their time,
// level and 빙어, a restore button each, and the export and import buttons. A
// restore or an import first shows both sides and asks (ui/ReplaceQuestion).
#include "ui/BackupsUi.h"

#include <cstdlib>
#include <filesystem>

#include "core/GameManager.h"
#include "core/Tables.h"
#include "persistence/Backups.h"
#include "persistence/Sides.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "ui/ReplaceQuestion.h"
#include "ui/Widgets.h"

namespace persistence {

namespace {

using eng::Object;

// Holds the widgets and the set names that the handlers share between calls. BuildUI fills plates,
// rows and restore together, so one index means the same row in all three; shown is refilled by
// Refresh and can be shorter than they are.
struct BackupsPopup {
    Object* root = nullptr;
    Object* empty = nullptr;
    ui::ReplaceQuestionBox* question = nullptr;
    std::vector<Object*> plates, rows, restore;
    std::vector<std::string> shown;  // the set behind each row
};
// One popup serves the whole process; BuildUI empties and refills it, so Refresh, Ask and Import
// may run only after BuildUI.
BackupsPopup g_popup;

// The node must be an array with at least two numbers, x first.
eng::Vec2 Vec(const nlohmann::json& n) { return {n[0].get<float>(), n[1].get<float>()}; }
const nlohmann::json& Ui(const std::string& key) { return FeatureNode("persistence.ui." + key); }

std::string DataDir() { return eng::E().files().dir(); }

// A folder as the player reads it: the home folder as ~.
std::string Shown(const std::string& path) {
    const char* home = std::getenv("HOME");
    std::string h = home && *home ? home : "";
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    // The slash after h stops a mere name prefix from matching: with HOME=/home/ann/, trimmed to
    // /home/ann, the path /home/ann/saves becomes ~/saves while /home/annex stays whole. An unset
    // or empty HOME changes nothing.
    if (!h.empty() && (path == h || path.rfind(h + "/", 0) == 0)) return "~" + path.substr(h.size());
    return path;
}

// Reads the list of sets again and deals it out to the fixed rows. With 5 rows and 2 sets, rows 0
// and 1 are filled, the other plates are hidden and shown holds 2 names; sets beyond the last row
// are not displayed.
void Refresh() {
    const auto sets = backups::List(DataDir());
    g_popup.shown.clear();
    for (size_t i = 0; i < g_popup.rows.size(); ++i) {
        bool on = i < sets.size();
        SetActive(g_popup.plates[i], on);
        if (!on) continue;
        const auto& s = sets[i];
        // The filled rows always come first without a gap, so this name lands at index i and Ask
        // can look it up by row number.
        g_popup.shown.push_back(s.name);
        SetText(g_popup.rows[i], backups::FormatTime(s.time) + "  " + Txt("persistence.kind_" + s.kind) + "\n" +
                                     Fill(Txt("persistence.setLine"), ui::LevelText(s.level), FormatN0(s.coin)));
    }
    SetActive(g_popup.empty, sets.empty());
}

// The rows are refreshed before the root is shown, so the popup never opens with an older list.
// RefreshPopupOn comes last, when both popups have their new state.
void Open(GameManager& gm) {
    gm.BtnClickSound();
    SetActive(gm.SettingPopup, false);
    Refresh();
    SetActive(g_popup.root, true);
    gm.RefreshPopupOn();
}

void Close(GameManager& gm) {
    gm.BtnClickSound();
    SetActive(g_popup.root, false);
    gm.RefreshPopupOn();
}

// The set's nine files, as a snapshot; nothing when one is missing.
std::optional<backups::Snapshot> ReadSet(const std::string& name) {
    backups::Snapshot s;
    // The time comes from the listing; a name that is no longer listed leaves the snapshot's
    // default time.
    for (const auto& info : backups::List(DataDir()))
        if (info.name == name) s.time = info.time;
    for (const auto& def : SaveRecordDefs()) {
        auto bytes = backups::ReadFromSet(DataDir(), name, def.file);
        if (!bytes) return std::nullopt;
        s.files.emplace_back(def.file, *bytes);
    }
    return s;
}

// Reads the set before asking, so one that cannot be read is refused without a question. The row
// number is checked against shown, which covers just the sets of the last Refresh.
void Ask(GameManager& gm, int row) {
    if (row < 0 || row >= static_cast<int>(g_popup.shown.size())) return;
    gm.BtnClickSound();
    // A copy, since Refresh empties shown and the answer may come after that.
    const std::string name = g_popup.shown[static_cast<size_t>(row)];
    auto set = ReadSet(name);
    if (!set) {
        gm.getContentText(Txt("persistence.importRefused") + " " + Txt("persistence.importUnreadable"));
        return;
    }
    GameManager* owner = &gm;
    g_popup.question->Ask(MakeQuestion(SideOf(gm, eng::E().clock().NowUnixSeconds()), SideOf(*set)),
                          [owner, name](bool yes) {
                              // The game may have been replaced while the question was open, so
                              // the pointer is compared with the current instance before it is
                              // used.
                              if (!yes || GameManager::instance != owner) return;
                              // The restore goes by name; the snapshot read above served only the
                              // question.
                              std::string msg = backups::RestoreIntoGame(*owner, name);
                              if (msg != Txt("persistence.restored")) owner->getContentText(msg);
                          });
}

void Export(GameManager& gm) {
    gm.BtnClickSound();
    std::string path;
    std::string msg = backups::ExportFromGame(gm, &path);
    // The player reads the place inside the data folder.
    const std::string dir = DataDir() + "/";
    // Cuts the data folder off the front: /data/export/a.json in /data reads export/a.json. With
    // an empty path or one outside that folder, the message from ExportFromGame stays.
    if (!path.empty() && path.rfind(dir, 0) == 0) msg = Fill(Txt("persistence.exported"), path.substr(dir.size()));
    gm.getContentText(msg);
}

// A used import file moves to import/used/, so the next press does not take it again.
void PutAside(const std::string& file) {
    namespace fs = std::filesystem;
    // With an error code these calls report failure instead of throwing. Each call sets it anew,
    // so the check at the end speaks of the rename; a folder that could not be made shows up there
    // as well.
    std::error_code ec;
    fs::path used = fs::path(backups::ImportFolder(DataDir())) / "used";
    fs::create_directories(used, ec);
    fs::path to = used / fs::path(file).filename();
    // Looks for a free name, since a rename can replace an existing file: if save.json is taken it
    // tries save-2.json, then save-3.json.
    for (int n = 2; fs::exists(to, ec); ++n)
        to = used / (fs::path(file).stem().string() + "-" + std::to_string(n) + fs::path(file).extension().string());
    fs::rename(file, to, ec);
    // The import has already succeeded by now, so a failed move is only logged.
    if (ec) eng::LogWarning("the imported file " + file + " could not be moved aside: " + ec.message());
}

// Parses the file once for the comparison in the question, then hands its path to ImportIntoGame
// after a yes. An empty file name means there is nothing to import, and an empty reason means the
// parse succeeded.
void Import(GameManager& gm) {
    gm.BtnClickSound();
    const std::string file = backups::NewestImportFile(DataDir());
    if (file.empty()) {
        gm.getContentText(Txt("persistence.importNoFile"));
        return;
    }
    backups::Snapshot in;
    std::string why = backups::ParseImportFile(file, in);
    if (!why.empty()) {
        gm.getContentText(Txt("persistence.importRefused") + " " + why);
        return;
    }
    GameManager* owner = &gm;
    g_popup.question->Ask(MakeQuestion(SideOf(gm, eng::E().clock().NowUnixSeconds()), SideOf(in)),
                          [owner, file](bool yes) {
                              if (!yes || GameManager::instance != owner) return;
                              std::string msg = backups::ImportIntoGame(*owner, file);
                              // Only an imported file is moved; after a refusal or a no it stays
                              // where it is and can be picked again.
                              if (msg == Txt("persistence.imported")) PutAside(file);
                              else owner->getContentText(msg);
                          });
}

}  // namespace

// The button handlers keep a reference to gm, so gm must outlive the widgets built here.
void BuildUI(eng::Scene& sc, GameManager& gm) {
    using namespace ui;
    // Without this reset a second build would append its rows behind those of the earlier scene,
    // and Refresh would write to the old widgets.
    g_popup = BackupsPopup{};
    // The ways in, in the settings: the backups button, and where the saves are.
    if (gm.SettingPopup)
        if (Object* panel = gm.SettingPopup->FindChild("SettingPopupPanel")) {
            Button(sc, panel, "BackupsButton", "btn_secondary", Vec(Ui("settingsButtonPos")), Vec(Ui("settingsButtonSize")),
                   Txt("persistence.backupsButton"), [&gm](int) { Open(gm); }, 0, 26);
            Label(sc, panel, "SavesFolderText", Fill(Txt("persistence.savesWhere"), Shown(DataDir())),
                  Vec(Ui("foldersTextPos")), Vec(Ui("foldersTextSize")), 20, kInk, eng::Align::Center, false);
            Button(sc, panel, "OpenSavesFolder", "btn_secondary", Vec(Ui("openFolderPos")), Vec(Ui("openFolderSize")),
                   Txt("persistence.openFolder"), [&gm](int) {
                       gm.BtnClickSound();
                       // The folder is created first so that there is something to open; if that
                       // fails, OpenFolder is skipped and the same message appears.
                       if (!eng::MakeDirs(DataDir()) || !eng::E().desktop().OpenFolder(DataDir()))
                           gm.getContentText(Txt("persistence.openFolderFailed"));
                   }, 0, 24);
        }

    const eng::Vec2 size = Vec(Ui("size"));
    auto p = Popup(sc, "BackupsPopup", Txt("persistence.backupsTitle"), size, [&gm](int) { Close(gm); });
    g_popup.root = p.root;
    gm.otherHoldingPopups.push_back(p.root);
    const int rows = Ui("rows").get<int>();
    const float y0 = Ui("rowY").get<float>(), gap = Ui("rowGap").get<float>();
    for (int i = 0; i < rows; ++i) {
        // Rows are evenly spaced from y0: with y0 = 200 and gap = -90 they sit at 200, 110 and 20.
        const float y = y0 + gap * static_cast<float>(i);
        // The text and the restore button are children of the plate, so Refresh hides a whole row
        // through its plate.
        Object* plate = Image(sc, p.panel, "BackupRowPlate" + std::to_string(i), "panel", {0, y}, Vec(Ui("rowPlateSize")), kCream);
        g_popup.plates.push_back(plate);
        g_popup.rows.push_back(Label(sc, plate, "BackupRow" + std::to_string(i), "", {Ui("rowTextX").get<float>(), 0},
                                     Vec(Ui("rowTextSize")), 24, kInk, eng::Align::Left, false));
        // The row index i is passed along with the handler and comes back as r, the row Ask looks
        // up.
        g_popup.restore.push_back(Button(sc, plate, "BackupRestore" + std::to_string(i), "btn_primary",
                                         {Ui("restoreX").get<float>(), 0}, Vec(Ui("restoreSize")),
                                         Txt("persistence.restoreButton"), [&gm](int r) { Ask(gm, r); }, i, 24));
    }
    // Sits at the height of the second row, which is free because this label shows only when every
    // plate is hidden.
    g_popup.empty = Label(sc, p.panel, "BackupsEmpty", Txt("persistence.noBackups"), {0, y0 + gap},
                          Vec(Ui("rowTextSize")), 26, kInk, eng::Align::Center, false);
    const float by = Ui("buttonsY").get<float>(), bx = Ui("buttonsX").get<float>();
    Button(sc, p.panel, "ExportButton", "btn_primary", {-bx, by}, Vec(Ui("buttonSize")), Txt("persistence.exportButton"),
           [&gm](int) { Export(gm); }, 0, 26);
    Button(sc, p.panel, "ImportButton", "btn_secondary", {bx, by}, Vec(Ui("buttonSize")), Txt("persistence.importButton"),
           [&gm](int) { Import(gm); }, 0, 26);
    Label(sc, p.panel, "BackupsFolders", Txt("persistence.foldersNote"), {0, Ui("noteY").get<float>()},
          Vec(Ui("noteSize")), 20, kInk, eng::Align::Center, false);

    // The question before a set or an import replaces the current state; built
    // after the list, so it shows over it.
    g_popup.question = BuildReplaceQuestion(sc, gm, "BackupsConfirm", Txt("persistence.restoreTitle"));
}

}  // namespace persistence
