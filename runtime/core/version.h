#pragma once
// The runtime's name and version, as printed at start-up.
namespace kv {
const char* RuntimeBanner();
}
