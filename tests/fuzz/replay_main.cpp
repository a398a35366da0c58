// The driver of the fuzz targets outside libFuzzer (GCC builds, CI):
// kv_fuzz_replay <target> <inputs...>. Every file of each folder named after
// the target (and any file named directly) is passed once to the target's
// entry. A missing folder is skipped.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/replay_targets.h"

namespace {

void RunFile(const FuzzTarget& target, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An exact-size block, so reads past the input are seen.
    std::vector<uint8_t> input(bytes.begin(), bytes.end());
    target.run(input.empty() ? nullptr : input.data(), input.size());
}

}  // namespace

int main(int argc, char** argv) {
    const FuzzTarget* target = nullptr;
    for (size_t i = 0; argc > 1 && i < kFuzzTargetCount; ++i)
        if (std::strcmp(kFuzzTargets[i].name, argv[1]) == 0) target = &kFuzzTargets[i];
    if (!target) {
        std::fprintf(stderr, "usage: %s <target> <folder or file>...; targets:", argv[0]);
        for (size_t i = 0; i < kFuzzTargetCount; ++i) std::fprintf(stderr, " %s", kFuzzTargets[i].name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    int files = 0;
    for (int i = 2; i < argc; ++i) {
        std::error_code error;
        const std::filesystem::path path(argv[i]);
        if (std::filesystem::is_regular_file(path, error)) {
            RunFile(*target, path);
            ++files;
            continue;
        }
        if (!std::filesystem::is_directory(path, error)) continue;
        std::vector<std::filesystem::path> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
            if (entry.is_regular_file()) entries.push_back(entry.path());
        std::sort(entries.begin(), entries.end());
        for (const auto& entry : entries) {
            std::fprintf(stderr, "%s\n", entry.c_str());
            RunFile(*target, entry);
            ++files;
        }
    }
    std::printf("%d inputs replayed\n", files);
    return 0;
}
