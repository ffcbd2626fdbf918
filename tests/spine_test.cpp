// The controller's start-up, first frame and save files.
#include <gtest/gtest.h>

#include "TestGame.h"

TEST(Spine, FirstStartWritesAllEightFilesAfterTheFirstFrame) {
    TestGame t;
    GameManager& gm = t.StartShop();
    for (auto& def : SaveRecordDefs()) EXPECT_FALSE(t.files->Exists(def.file)) << def.file;
    t.Frames(1);
    for (auto& def : SaveRecordDefs()) EXPECT_TRUE(t.files->Exists(def.file)) << def.file;
    EXPECT_EQ(gm.coin, Data().tables["scene"]["coin"].get<int64_t>());
    EXPECT_TRUE(t.prefs->HasKey("event1On"));
}

TEST(Spine, SaveTextIsTheSameJsonAsTheRecord) {
    TestGame t;
    GameManager& gm = t.StartShop();
    gm.todayPlayTime = 12.345678f;
    gm.makingOnNum = {-1, 2, -1};
    gm.coin = INT64_MAX;
    for (auto& def : SaveRecordDefs()) {
        std::string text;
        RecordToText(gm, def, text);
        auto parsed = OrderedJson::parse(text);
        auto direct = RecordToJson(gm, def);
        ASSERT_EQ(parsed.size(), direct.size()) << def.file;
        auto a = parsed.begin();
        for (auto b = direct.begin(); b != direct.end(); ++a, ++b) {
            EXPECT_EQ(a.key(), b.key());
            if (b->is_number_float()) EXPECT_FLOAT_EQ(a->get<float>(), b->get<float>()) << a.key();
            else if (b->is_array() && !b->empty() && (*b)[0].is_number_float())
                for (size_t i = 0; i < b->size(); ++i) EXPECT_FLOAT_EQ((*a)[i].get<float>(), (*b)[i].get<float>());
            else EXPECT_EQ(*a, *b) << a.key();
        }
    }
}
