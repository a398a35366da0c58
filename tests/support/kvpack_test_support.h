#pragma once
// Helpers of the tests of written game data files: the problems kvpack
// reports for a manifest, a chunk's place in an image, and the output of an
// outside reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_manifest.h"
#include "tools/kvpack/manifest.h"

namespace kvtest {

// The problems kvpack reports for the manifest (empty when it is read).
inline std::vector<std::string> ManifestProblems(const std::string& manifest) {
    try {
        kvtest::ReadTestManifest(manifest, ".");
    } catch (const kvpack::ManifestError& e) {
        return e.problems;
    }
    return {};
}

// Offset of the payload of the first chunk with `tag`, or 0.
inline uint32_t ChunkAt(const std::vector<uint8_t>& image, const char* tag) {
    for (uint32_t at = 8; at + 8 <= image.size();) {
        uint32_t length;
        std::memcpy(&length, &image[at + 4], 4);
        if (std::memcmp(&image[at], tag, 4) == 0) return at + 8;
        at += 8 + length;
    }
    return 0;
}

// The standard output of a command, which must succeed.
inline std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
    EXPECT_EQ(pclose(p), 0) << command;
    return out;
}

}  // namespace kvtest
