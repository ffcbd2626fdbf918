// Loads the game's data once before any test runs, so a test that reads the
// tables works alone or in any order.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/Features.h"
#include "core/Tables.h"
#include "platform/Log.h"

namespace {

class DataEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        eng::LogSetQuiet(true);
        UseGameFeatures();
        if (DataLoaded()) return;
        std::string err = LoadGameData(std::string(SHOP_SOURCE_DIR) + "/data");
        ASSERT_TRUE(err.empty()) << err;
    }
};

const auto* const kRegistered = ::testing::AddGlobalTestEnvironment(new DataEnvironment);

}  // namespace
