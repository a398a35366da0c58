// Tavrin's entry point. Until the frame loop exists it runs the runtime's
// start-up (the main-thread mark, the memory manager, the version banner, the
// runtime's and the platform's services, the registration of every built-in),
// then loads and prepares the game data (game.ios beside the program, or
// -game <file>).
#include "platform/platform.h"
#include "runtime/game/game_startup.h"
#include "runtime/run/runtime_services.h"

int main(int argc, char** argv) {
    if (!StartRuntime(kvplatform::InstallPlatformServices)) return 1;
    return gamedata::Game_StartUp(argc, argv);
}
