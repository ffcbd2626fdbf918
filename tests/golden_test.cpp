// Golden scenarios: each tests/scenarios/NAME.txt is a script run headless on a
// fresh data folder, its state dumped at every "# restart" and at the end, and
// the dumps compared with tests/golden/NAME.txt. A golden file changes only when
// the test runs with SHOP_UPDATE_GOLDEN=1.
//
// Header lines of a scenario: "# seed: N" (default 7), "# save: DIR" (the files of
// tests/scenarios/saves/DIR copied into the data folder first), "# start: title"
// (begin at the title screen instead of the shop floor), "# cloud: folder" (the
// cloud backup uses the folder store of the data folder, not the configured server),
// "# watch: RECORD RECORD.key ..." (the dumps hold only these records or keys, beside
// the scene and the frame, so a change elsewhere leaves this golden alone; without
// it every record is dumped).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "TestGame.h"
#include "persistence/cloud/CloudModule.h"

namespace fs = std::filesystem;

namespace {

const fs::path kScenarios = fs::path(SHOP_SOURCE_DIR) / "tests" / "scenarios";
const fs::path kGolden = fs::path(SHOP_SOURCE_DIR) / "tests" / "golden";

std::vector<std::string> ScenarioNames() {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(kScenarios, ec))
        if (e.path().extension() == ".txt") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string Header(const std::string& script, const std::string& key) {
    std::istringstream lines(script);
    for (std::string line; std::getline(lines, line);) {
        std::string prefix = "# " + key + ":";
        if (line.rfind(prefix, 0) == 0) {
            std::string v = line.substr(prefix.size());
            v.erase(0, v.find_first_not_of(' '));
            return v;
        }
    }
    return "";
}

// The part of a dump the scenario watches: "RECORD" keeps a record, "RECORD.key" one key of it.
std::string Watched(const std::string& dump, const std::string& watch) {
    if (watch.empty()) return dump;
    using Json = nlohmann::ordered_json;
    const Json all = Json::parse(dump);
    std::vector<std::string> names;
    std::istringstream words(watch);
    for (std::string w; words >> w;) names.push_back(w);
    auto wanted = [&](const std::string& record, const std::string& key) {
        for (const auto& n : names)
            if (n == record || n == record + "." + key) return true;
        return false;
    };
    Json out = Json::object();
    for (const auto& [record, value] : all.items()) {
        if (record == "scene" || record == "frame" || !value.is_object()) {
            if (record == "scene" || record == "frame" || wanted(record, "")) out[record] = value;
            continue;
        }
        for (const auto& [key, v] : value.items())
            if (wanted(record, key)) out[record][key] = v;
    }
    return out.dump(2) + "\n";
}

// Runs the scenario and returns the dumps, one section a segment.
std::string RunScenario(const std::string& name) {
    const std::string script = ReadAll(kScenarios / (name + ".txt"));
    std::string seedText = Header(script, "seed");
    uint64_t seed = seedText.empty() ? 7 : std::stoull(seedText);
    char tmpl[] = "/tmp/shopgolden-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    if (std::string save = Header(script, "save"); !save.empty())
        fs::copy(kScenarios / "saves" / save, dir, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::string out;
    if (Header(script, "cloud") == "folder") cloud::SetServerForTests("");
    {
        TestGame t(dir, seed);
        bool title = Header(script, "start") == "title";
        if (title) t.engine->StartWith("Intro");
        else t.StartShop();
        int segment = 0, lineNo = 0;
        const std::string watch = Header(script, "watch");
        auto dump = [&] {
            out += "--- segment " + std::to_string(segment++) + "\n" + Watched(DumpGameState(*t.engine), watch);
        };
        std::istringstream lines(script);
        for (std::string line; std::getline(lines, line);) {
            ++lineNo;
            if (line.rfind("# restart", 0) == 0) {
                dump();
                t.Restart();
                continue;
            }
            std::string err = t.Script(line);
            if (!err.empty()) {
                ADD_FAILURE() << name << ".txt:" << lineNo << ": " << err;
                break;
            }
        }
        dump();
    }
    cloud::SetServerForTests(std::nullopt);
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::remove_all(dir + "-cloud", ec);
    return out;
}

class Golden : public testing::TestWithParam<std::string> {};

TEST_P(Golden, MatchesItsGoldenFile) {
    const std::string name = GetParam();
    std::string got = RunScenario(name);
    fs::path golden = kGolden / (name + ".txt");
    const char* update = std::getenv("SHOP_UPDATE_GOLDEN");
    if (update && std::string(update) == "1") {
        std::ofstream(golden, std::ios::binary) << got;
        GTEST_SKIP() << "updated " << golden;
    }
    ASSERT_TRUE(fs::exists(golden)) << "no golden file " << golden << " (run with SHOP_UPDATE_GOLDEN=1 to make it)";
    std::string want = ReadAll(golden);
    if (got == want) return;
    // Name the first differing line, not a wall of text.
    std::istringstream a(got), b(want);
    std::string la, lb;
    int line = 1;
    while (true) {
        bool ga = static_cast<bool>(std::getline(a, la)), gb = static_cast<bool>(std::getline(b, lb));
        if (!ga && !gb) break;
        if (!ga || !gb || la != lb) {
            FAIL() << name << ": line " << line << " differs\n  golden: " << (gb ? lb : "(end)")
                   << "\n  now:    " << (ga ? la : "(end)");
        }
        ++line;
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Golden, testing::ValuesIn(ScenarioNames()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

}  // namespace
