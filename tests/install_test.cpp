// Finding the game data from wherever the program is, and the options that go with installing.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/App.h"

namespace {

TEST(DataRoot, CandidatesGoFromTheInstalledPlaceToTheSourceTree) {
    struct Case {
        const char* exe;
        std::vector<std::string> want;
    };
    auto norm = [](const std::string& p) { return std::filesystem::path(p).lexically_normal().string(); };
    const std::string src = norm(SHOP_SOURCE_DIR "/data");
    // Without the source tree's folder, which comes last when the build has that fall back.
    const Case cases[] = {
        {"/opt/game/bin/clothes-shop", {"/opt/game/share/clothes-shop", "/opt/game/bin/data", "/opt/game/data"}},
        {"/usr/bin/clothes-shop", {"/usr/share/clothes-shop", "/usr/bin/data", "/usr/data"}},
        // A build folder inside the source tree finds data/ one level up; one outside, the source tree.
        {SHOP_SOURCE_DIR "/build/shop",
         {norm(SHOP_SOURCE_DIR "/share/clothes-shop"), norm(SHOP_SOURCE_DIR "/build/data"), src}},
        {"shop", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> want = c.want;
#ifdef SHOP_FIND_SOURCE_DATA
        if (std::find(want.begin(), want.end(), src) == want.end()) want.push_back(src);
#endif
        EXPECT_EQ(eng::DataRootCandidates(c.exe), want) << c.exe;
    }
}

TEST(DataRoot, TakesTheFirstFolderWithTablesAndOtherwiseNamesEveryOne) {
    char tmpl[] = "/tmp/shoproot-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string base = tmpl;
    for (const char* d : {"empty", "first", "second"}) std::filesystem::create_directory(base + "/" + d);
    std::ofstream(base + "/first/tables.json") << "{}";
    std::ofstream(base + "/second/tables.json") << "{}";
    // A folder named like the file does not count.
    std::filesystem::create_directory(base + "/empty/tables.json");

    std::string err;
    EXPECT_EQ(eng::FindDataRoot({base + "/missing", base + "/empty", base + "/first", base + "/second"}, err),
              base + "/first");

    err.clear();
    const std::vector<std::string> none = {base + "/missing", base + "/empty"};
    EXPECT_EQ(eng::FindDataRoot(none, err), "");
    for (const auto& c : none) EXPECT_NE(err.find("\n  " + c), std::string::npos) << err;
    EXPECT_NE(err.find("--data-root"), std::string::npos) << err;
    std::filesystem::remove_all(base);
}

TEST(CommandLine, DataRootAndVersion) {
    std::string err;
    auto o = eng::ParseArgs({"--data-root", "/x/share/clothes-shop", "--version"}, err);
    ASSERT_TRUE(o.has_value()) << err;
    EXPECT_EQ(o->assetDir, "/x/share/clothes-shop");
    EXPECT_TRUE(o->showVersion);
    EXPECT_FALSE(eng::ParseArgs({"--data-root"}, err).has_value());
    EXPECT_NE(err.find("--data-root"), std::string::npos) << err;
    // --version answers before any data is looked for, so it works without the data.
    eng::AppOptions v;
    v.showVersion = true;
    v.assetDir = "/nonexistent-shop-data";
    EXPECT_EQ(eng::RunApp(v, eng::GameHooks{}, "shop"), 0);
}

}  // namespace
