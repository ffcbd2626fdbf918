// Entry point of the game binary.
#include <cstdio>

#include "app/Main.h"
#include "platform/App.h"
#include "rewards/offline/OfflineModule.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto opts = eng::ParseArgs(args, error);
    if (!opts) {
        if (error.empty()) {
            std::fputs(eng::UsageText().c_str(), stdout);
            return 0;
        }
        std::fprintf(stderr, "shop: %s\n%s", error.c_str(), eng::UsageText().c_str());
        return 2;
    }
    // The window game asks the configured time server; headless runs keep their fake clock alone.
    if (!opts->headless) offline::SetTimeServer({true, "", 0});
    return eng::RunApp(*opts, MakeGameHooks(), argv[0]);
}
