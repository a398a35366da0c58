// kvpack: writes game.ios from a manifest, or checks and lists a written one.
//   kvpack [--link-table FILE] [--header FILE] <manifest.json> <out.ios>
//                                      write (refuses every problem, naming its
//                                      entry); events and scripts bind by name
//                                      to the program's link table; with
//                                      --header also the C++ header of asset
//                                      numbers (rewritten only when it changes);
//                                      with a "debug" section also <out>.vxdebug;
//                                      the pages of dynamic texture groups beside it
//   kvpack --dump <file.ios>           chunk table and one line per asset
//   kvpack --dump <file.vxs>           the SWF stream's items, shapes, sub-shapes and counts
//   kvpack --validate <file.ios>       the runtime loader's checks; exit 0 when it loads
#include <strings.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/game/game_data.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/gc/gc_hooks.h"
#include "tools/kvpack/dump.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"
#include "tools/kvpack/vector_writer.h"

namespace {

bool ReadAll(const char* path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: kvpack [--link-table FILE] [--header FILE] <manifest.json> <out.ios> | --dump <file.ios> | "
                 "--validate <file.ios>\n");
    return 2;
}

}  // namespace

// Writes `text` to `path` unless the file already holds it (a header the
// build compiles against keeps its time when nothing in it changed).
bool WriteIfChanged(const std::string& path, const std::string& text) {
    std::vector<uint8_t> old;
    if (ReadAll(path.c_str(), old) && std::string(old.begin(), old.end()) == text) return true;
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

int main(int argc, char** argv) {
    std::string linkTable, header;
    while (argc >= 3 && (std::string(argv[1]) == "--link-table" || std::string(argv[1]) == "--header")) {
        (std::string(argv[1]) == "--link-table" ? linkTable : header) = argv[2];
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) return Usage();
    const std::string mode = argv[1];
    if ((mode == "--dump" || mode == "--validate") && linkTable.empty() && header.empty()) {
        std::vector<uint8_t> image;
        if (!ReadAll(argv[2], image)) {
            std::fprintf(stderr, "kvpack: cannot read %s\n", argv[2]);
            return 1;
        }
        if (mode == "--dump") {
            const std::string name = argv[2];
            const bool vxs = name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".vxs") == 0;
            std::string listing;
            if (vxs) {
                try {
                    listing = kvpack::DumpSWFStream(image, 0, image.size());
                } catch (const std::exception& e) {
                    listing += std::string("error: ") + e.what() + "\n";
                }
            } else {
                listing = kvpack::DumpImage(image);
            }
            std::fputs(listing.c_str(), stdout);
            return listing.find("error:") == std::string::npos ? 0 : 1;
        }
        SetMainThread();
        MemoryManager::Init();
        InstallRuntimeServices();  // the loader reaches the rooms through them
        if (image.size() > UINT32_MAX) return 1;
        const auto length = uint32_t(image.size());
        bool ok = gamedata::GetResolution(image.data(), length) && gamedata::LoadGameData(image.data(), length);
        if (!ok) std::fprintf(stderr, "kvpack: %s: %s\n", argv[2], gamedata::g_GameData.loadError.c_str());
        gamedata::GameData_Free();
        return ok ? 0 : 1;
    }
    try {
        const kvpack::LinkTable link = linkTable.empty() ? kvpack::LinkTable{} : kvpack::ReadLinkTableFile(linkTable);
        const kvpack::Game game = kvpack::ReadManifestFile(argv[1], link);
        if (!header.empty() && !WriteIfChanged(header, kvpack::AssetHeader(game))) {
            std::fprintf(stderr, "kvpack: cannot write %s\n", header.c_str());
            return 1;
        }
        const std::vector<uint8_t> image = kvpack::WriteGame(game);
        std::ofstream out(argv[2], std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
        if (!out) {
            std::fprintf(stderr, "kvpack: cannot write %s\n", argv[2]);
            return 1;
        }
        // Pages of dynamic groups, beside the data file.
        const std::string folder = [&] {
            const std::string out = argv[2];
            const size_t slash = out.find_last_of('/');
            return slash == std::string::npos ? std::string(".") : out.substr(0, slash);
        }();
        for (const kvpack::SideFile& file : game.sideFiles) {
            const std::filesystem::path path = std::filesystem::path(folder) / file.path;
            std::filesystem::create_directories(path.parent_path());
            std::ofstream side(path, std::ios::binary);
            side.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
            if (!side) {
                std::fprintf(stderr, "kvpack: cannot write %s\n", path.c_str());
                return 1;
            }
        }
        if (game.debug) {
            // <base>.vxdebug beside the data file.
            std::string path = argv[2];
            const size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
            if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
            const std::vector<uint8_t> debug = kvpack::WriteDebugFile(*game.debug);
            std::ofstream(path + ".vxdebug", std::ios::binary)
                .write(reinterpret_cast<const char*>(debug.data()), std::streamsize(debug.size()));
        }
    } catch (const kvpack::ManifestError& e) {
        for (const std::string& p : e.problems) std::fprintf(stderr, "kvpack: %s: %s\n", argv[1], p.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kvpack: %s\n", e.what());
        return 1;
    }
    return 0;
}
