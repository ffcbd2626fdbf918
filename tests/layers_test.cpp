// The layers the game is built in: each source file includes only the layers below its own,
// read from the sources themselves, so an include against the architecture fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The layer of a path relative to the source tree, "" for what is no layer (tests, server, ...).
std::string LayerOf(const std::string& path) {
    const std::string top = path.substr(0, path.find('/'));
    static const std::map<std::string, std::string> kLayers = {
        {"platform", "platform"}, {"core", "core"},   {"persistence", "persistence"}, {"ui", "ui"},
        {"customers", "features"}, {"coins", "features"}, {"store", "features"},    {"workshop", "features"},
        {"rewards", "features"},   {"tools", "tools"},    {"app", "app"}};
    auto it = kLayers.find(top);
    return it == kLayers.end() ? "" : it->second;
}

// Which layers each layer may include (its own always).
const std::map<std::string, std::set<std::string>> kAllowed = {
    {"platform", {}},
    {"core", {"platform"}},
    {"persistence", {"platform", "core"}},
    {"ui", {"platform", "core", "persistence"}},
    {"features", {"platform", "core", "persistence", "ui"}},
    {"tools", {"platform", "core", "persistence", "ui", "features"}},
    {"app", {"platform", "core", "persistence", "ui", "features", "tools"}},
};

// The arrows the layering still carries, each with its reason; a new one fails the test.
// The build enforces the same table (CMakeLists.txt: each layer's library sees only the
// folders of the layers below it, and these files).
struct Exception {
    const char* from;  // a file, or a folder ending in '/'
    const char* to;    // an included file, or a folder ending in '/'
};
const Exception kExceptions[] = {
    // The controller holds its save records' states and their writer by value (both headers
    // include only platform/ and each other); CMakeLists.txt lets core see these two files.
    {"core/GameManager.h", "persistence/SaveRecords.h"},
    {"core/GameManager.h", "persistence/SaveWriter.h"},
};

bool Matches(const std::string& pattern, const std::string& path) {
    return pattern.back() == '/' ? path.rfind(pattern, 0) == 0 : path == pattern;
}

bool Excepted(const std::string& from, const std::string& to) {
    for (const Exception& e : kExceptions)
        if (Matches(e.from, from) && Matches(e.to, to)) return true;
    return false;
}

}  // namespace

TEST(Layers, NoSourceIncludesALayerAboveItsOwn) {
    const fs::path root(SHOP_SOURCE_DIR);
    const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<std::string> wrong;
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(entry.path(), root).generic_string();
        if (rel.rfind("build", 0) == 0 || rel.rfind(".git", 0) == 0) continue;
        if (!entry.is_regular_file() || (entry.path().extension() != ".cpp" && entry.path().extension() != ".h"))
            continue;
        const std::string from = LayerOf(rel);
        if (from.empty()) continue;
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(in, line)) {
            if (!std::regex_search(line, m, include)) continue;
            const std::string target = m[1].str(), to = LayerOf(target);
            if (to.empty() || to == from || kAllowed.at(from).count(to) || Excepted(rel, target)) continue;
            wrong.push_back(rel + " (" + from + ") includes " + target + " (" + to + ")");
        }
    }
    EXPECT_GT(files, 100u);  // the walk found the sources
    for (const auto& w : wrong) ADD_FAILURE() << w;
}

// The rules themselves: a sample of arrows each way.
TEST(Layers, TheRulesForbidReachingUp) {
    const struct {
        const char* from;
        const char* to;
        bool allowed;
    } cases[] = {
        {"core/Main.cpp", "tools/player/Simulate.h", false},       {"app/Main.cpp", "tools/player/Simulate.h", true},
        {"platform/Engine.cpp", "core/Tables.h", false},           {"persistence/SaveFiles.cpp", "ui/Widgets.h", false},
        {"ui/BackupsUi.cpp", "persistence/Backups.h", true},       {"store/Goods.cpp", "ui/Widgets.h", true},
        {"ui/Menus.cpp", "store/Goods.h", false},                  {"tools/player/Simulate.cpp", "app/Main.h", false},
        {"persistence/cloud/Cloud.cpp", "ui/Widgets.h", false},
        {"core/GameManager.h", "persistence/SaveWriter.h", true}, {"core/Messages.cpp", "ui/Popups.h", false},
        {"ui/Effects.cpp", "store/colors/ColorManager.h", false},
    };
    for (const auto& c : cases) {
        const std::string from = LayerOf(c.from), to = LayerOf(c.to);
        const bool ok = from == to || kAllowed.at(from).count(to) || Excepted(c.from, c.to);
        EXPECT_EQ(ok, c.allowed) << c.from << " -> " << c.to;
    }
}
