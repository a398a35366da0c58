// Fuzz target: the program's whole start-up on a data file, as tavrin runs
// it (kvplatform::HostMain -game <file> -headless): the loader, the
// options, every start-up phase and the first room, with the game's
// bytecode scripts run by its creation and room-start events. Each input
// runs in a child process (child_run_support.h): the program answers a
// script error or a file it cannot load with its report and exit status 1,
// which is a clean end here; a crash, a sanitizer report, a leak or a
// start-up that does not end is a finding. Seeds are data files kvpack
// writes (seeds/*.json and seeds/startup/*.json). An exception escaping the
// program's entry ends the child with an abort: a finding too.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/host.h"
#include "tests/fuzz/child_run_support.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// A scratch home of this process: the save area, the settings and the data
// file (in memory where possible).
const std::string& Scratch() {
    static const std::string path = [] {
        static kvtest::SaveAndGameFolders folders;
        if (!folders.CreateFolders("kvfuzzstart", "/dev/shm") && !folders.CreateFolders("kvfuzzstart")) {
            std::fprintf(stderr, "fuzz: no scratch folder\n");
            std::abort();
        }
        std::atexit([] { folders.RemoveFolders(); });
        // Nothing a fuzzed game asks for leaves the scratch folder: no
        // program but the sanitizers' symbolizer can be started by name (a
        // link page, a dialog), and every HTTP request goes to a proxy that
        // refuses it.
        const std::string bin = folders.save + "bin";
        mkdir(bin.c_str(), 0755);
        (void)!symlink("/usr/bin/llvm-symbolizer", (bin + "/llvm-symbolizer").c_str());
        setenv("PATH", bin.c_str(), 1);
        for (const char* proxy : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
            setenv(proxy, "http://127.0.0.1:9", 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_DATA_HOME", folders.save.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folders.save.c_str(), 1);
        unsetenv("KELVANE_INITIAL_LAUNCH_PARAMETERS");
        return folders.game;
    }();
    return path;
}

int Run(const std::string& game) {
    const char* argv[] = {"tavrin", "-game", game.c_str(), "-headless"};
    return kvplatform::HostMain(4, argv);
}

}  // namespace

// A game that changes to another data file starts this program again with
// "-game <file>" (as the program it stands for): that process ends at once.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::strcmp((*argv)[i], "-game") == 0) _exit(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 22)) return 0;
    const std::string game = Scratch() + "game.win";
    {
        std::ofstream file(game, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    kvfuzz::RunInChild([&game] { return Run(game); }, 20);
    return 0;
}
