// The backups popup and the settings' saves folder line, as a player uses them:
// the import asks first and takes a file once, the list reads as the top bar,
// and the folder button asks the desktop to open the saves folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestGame.h"
#include "core/Messages.h"
#include "persistence/Backups.h"

namespace {

namespace fs = std::filesystem;

bool Shows(TestGame& t, const std::string& text) {
    for (auto& o : t.engine->scene()->objects())
        if (!o->destroyed())
            if (auto* c = o->GetBehaviour<GetContentText>(); c && c->getContent.find(text) != std::string::npos) return true;
    return false;
}

const std::string& TextOf(TestGame& t, const std::string& name) { return t.engine->scene()->Find(name)->text->text; }

// Opens the backups popup from the settings and presses its import button.
bool PressImport(TestGame& t) {
    t.gm().OpenSettingPopup();
    return t.Press("BackupsButton") && t.Press("ImportButton");
}

// The import was refused before any question, with `why`.
void ExpectRefused(TestGame& t, const std::string& why) {
    EXPECT_FALSE(IsActive(t.engine->scene()->Find("BackupsConfirmPopup")));
    EXPECT_TRUE(Shows(t, why));
}

TEST(BackupsUi, AnImportAsksWithBothSidesAndIsTakenOnce) {
    // An export of a shop with 31,000 빙어 at level 5, put in another game's import folder.
    std::string exportText;
    {
        TestGame src;
        GameManager& gm = src.StartShop();
        src.FinishTutorial();
        gm.coin = 31000;
        gm.userLevel = 4;
        gm.fame = 0;
        src.Frames(2);
        std::string file;
        backups::ExportFromGame(gm, &file);
        exportText = *eng::ReadFile(file);
    }
    TestGame t;
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    gm.coin = 500;
    t.Frames(2);
    const std::string importDir = backups::ImportFolder(t.dir);
    ASSERT_TRUE(eng::MakeDirs(importDir));
    ASSERT_TRUE(eng::WriteFileAtomic(importDir + "/mine.txt", exportText));

    ASSERT_TRUE(PressImport(t));
    ASSERT_TRUE(IsActive(t.engine->scene()->Find("BackupsConfirmPopup")));
    EXPECT_EQ(TextOf(t, "BackupsConfirmNowcoin"), "500");
    EXPECT_EQ(TextOf(t, "BackupsConfirmBackcoin"), "31,000");
    EXPECT_EQ(TextOf(t, "BackupsConfirmBacklevel"), "Lv.5");
    EXPECT_EQ(TextOf(t, "BackupsConfirmQuestion"), Txt("cloud.askAhead"));
    // No: nothing changes and the file stays for another try.
    ASSERT_TRUE(t.Press("BackupsConfirmNo"));
    t.Frames(2);
    EXPECT_EQ(t.gm().coin, 500);
    EXPECT_TRUE(fs::exists(importDir + "/mine.txt"));

    ASSERT_TRUE(t.Press("ImportButton"));
    ASSERT_TRUE(t.Press("BackupsConfirmYes"));
    ASSERT_EQ(t.engine->scene()->name, "Intro");
    GameManager& after = t.Restart();
    EXPECT_EQ(after.coin, 31000);
    // Used once: moved aside, so the next press finds nothing to import.
    EXPECT_FALSE(fs::exists(importDir + "/mine.txt"));
    EXPECT_TRUE(fs::exists(importDir + "/used/mine.txt"));
    t.FinishTutorial();
    ASSERT_TRUE(PressImport(t));
    ExpectRefused(t, Txt("persistence.importNoFile"));
}

TEST(BackupsUi, AHugeImportFileIsRefusedUnread) {
    TestGame t;
    t.StartShop();
    t.FinishTutorial();
    const std::string importDir = backups::ImportFolder(t.dir);
    ASSERT_TRUE(eng::MakeDirs(importDir));
    {
        std::ofstream big(importDir + "/big.txt", std::ios::binary);
        big.seekp((5 << 20) - 1);
        big.put('x');  // sparse: five megabytes on paper
    }
    ASSERT_TRUE(PressImport(t));
    ExpectRefused(t, Txt("persistence.importTooBig"));
}

TEST(BackupsUi, TheListShowsTheLevelAsTheTopBarAndTheGamesWordForCoins) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    gm.userLevel = 0;
    gm.coin = 1234;
    t.Frames(1);
    ASSERT_TRUE(gm.saveWriter.BackupNow(gm, "minutes"));
    gm.OpenSettingPopup();
    ASSERT_TRUE(t.Press("BackupsButton"));
    const std::string& row = TextOf(t, "BackupRow0");
    EXPECT_NE(row.find("Lv.1  빙어 1,234"), std::string::npos) << row;
    EXPECT_EQ(row.find("코인"), std::string::npos) << row;
}

TEST(BackupsUi, TheSettingsShowTheSavesFolderAndOpenIt) {
    TestGame t;
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    gm.OpenSettingPopup();
    EXPECT_NE(TextOf(t, "SavesFolderText").find(t.dir), std::string::npos);
    ASSERT_TRUE(t.Press("OpenSavesFolder"));
    auto* desk = dynamic_cast<eng::RecordingDesktop*>(&t.engine->desktop());
    ASSERT_TRUE(desk);
    ASSERT_EQ(desk->opened.size(), 1u);
    EXPECT_EQ(desk->opened[0], t.dir);
}

// The window game's opener refuses what is not an absolute path to a folder,
// so nothing but a folder ever reaches xdg-open.
TEST(BackupsUi, TheDesktopOpensOnlyFolders) {
    eng::LinuxDesktop desk(nullptr);
    for (const char* bad : {"", "relative/dir", "-x", "/no/such/folder/anywhere", "/etc/hostname"})
        EXPECT_FALSE(desk.OpenFolder(bad)) << bad;
    EXPECT_FALSE(desk.SetClipboardText("code"));  // no clipboard given
}

}  // namespace
