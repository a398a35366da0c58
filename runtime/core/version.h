#pragma once
// The runtime's version (major.minor.patch.build) and the banner that
// start-up prints with it.
inline constexpr int KV_VERSION_MAJOR = 2026;
inline constexpr int KV_VERSION_MINOR = 0;
inline constexpr int KV_VERSION_PATCH = 0;
inline constexpr int KV_VERSION_BUILD = 32908;

// Writes the version banner to the debug output (rel_csol).
void PrintVersionBanner();
