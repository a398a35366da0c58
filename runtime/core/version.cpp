#include "runtime/core/version.h"

namespace kv {
const char* RuntimeBanner() { return "Kelvane runtime 0.1.0"; }
}
