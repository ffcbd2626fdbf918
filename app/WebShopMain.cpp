// Entry point of the browser build (built by platform/web/CMakeLists.txt only).
#include "app/Main.h"
#include "platform/web/WebBackend.h"
#include "rewards/offline/OfflineModule.h"

int main() {
    // The played game asks the configured time server; test runs keep their fake clock alone.
    return eng::web::RunPage(MakeGameHooks(), [](bool test) {
        if (!test) offline::SetTimeServer({true, "", 0});
    });
}
