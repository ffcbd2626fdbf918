// The game's cloud backup against the real backup server (build/shop-server),
// started on a free loopback port with a throwaway SQLite file and stopped at
// the end: the write is confirmed by the server's hash, the restore shows the
// time the server stored.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "TestGame.h"
#include "core/Messages.h"
#include "persistence/cloud/CloudModule.h"
#include "persistence/cloud/CloudRecord.h"
#include "platform/CloudClient.h"
#include "server/ListenLine.h"

namespace {

#ifdef SHOP_SERVER_BINARY
struct RealServer {
    pid_t pid = -1;
    int port = 0;
    std::string dir;
    explicit RealServer(const std::string& folder) : dir(folder) {
        std::filesystem::create_directories(dir);
        std::vector<std::string> args = {SHOP_SERVER_BINARY, "--address", "127.0.0.1", "--port", "0", "--quiet",
                                         "--db", "sqlite:" + dir + "/backup.db",
                                         "--tables", std::string(SHOP_SOURCE_DIR) + "/data/tables.json"};
        const srv::Spawned child = srv::SpawnServer(args, "/dev/null");
        pid = child.pid;
        if (child.out < 0) return;
        port = srv::ReadListeningPort(child.out, std::chrono::seconds(30));
        close(child.out);
    }
    ~RealServer() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    std::string uri() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
};
#endif

bool Shows(TestGame& t, const std::string& text) {
    for (auto& o : t.engine->scene()->objects())
        if (!o->destroyed())
            if (auto* c = o->GetBehaviour<GetContentText>(); c && c->getContent == text) return true;
    return false;
}

void Settle(TestGame& t) {
    for (int i = 0; i < 50 && cloud::Busy(); ++i) {
        if (auto* c = cloud::ClientForTests()) c->WaitForResult(10000);
        t.Frames(1);
    }
    t.Frames(1);
}

TEST(CloudServer, BacksUpAndRestoresThroughTheRealServer) {
#ifndef SHOP_SERVER_BINARY
    GTEST_SKIP() << "built without the backup server";
#else
    TestGame t;
    RealServer server(t.dir + "-cloud");  // removed with the game's folder
    ASSERT_GT(server.port, 0) << "the server did not start";
    cloud::SetServerForTests(server.uri(), 5000);
    GameManager& gm = t.StartShop();
    t.FinishTutorial();
    gm.coin = 123456;
    gm.gold = 77;
    t.Frames(2);
    gm.InsertData();
    Settle(t);
    EXPECT_TRUE(Shows(t, "클라우드 저장 성공"));
    ASSERT_TRUE(cloud::LoadAccount(t.dir, server.uri()));

    gm.coin = 5;
    t.Frames(2);
    gm.SearchData();
    Settle(t);
    auto* scene = t.engine->scene();
    ASSERT_TRUE(IsActive(scene->Find("CloudConfirmPopup")));
    EXPECT_EQ(scene->Find("CloudConfirmBackcoin")->text->text, "123,456");
    // The server's Last-Modified: a real time, not "알 수 없음".
    EXPECT_NE(scene->Find("CloudConfirmBacktime")->text->text, Txt("cloud.unknownTime"));
    ASSERT_TRUE(t.Press("CloudConfirmYes"));
    GameManager& back = t.Restart();
    EXPECT_EQ(back.coin, 123456);
    EXPECT_EQ(back.gold, 77);
    cloud::SetServerForTests(std::nullopt);
#endif
}

}  // namespace
