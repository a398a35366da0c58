// Server text escaping (server_text.h E1, E2) on the engine of the runtime's
// string_replace_all, so the passes match the scripts' own built-in.
#include "app/records/server_text.h"

#include <utility>

#include "runtime/stdlib/string_ops.h"

namespace tavrin {

namespace {

struct Code {
    std::string_view character, code;
};
// In the order of the passes (E1).
constexpr Code kCodes[] = {
    {"&", "FqFtDq[SMX]"},
    {"=", "VpJqGq[GXRVDY]"},
    {"+", "XeQjUb[OKXZ]"},
    {"%", "TjQkMb[WOULNPF]"},
};

template <bool Escape>
std::string Passes(std::string_view text) {
    std::string current(text);
    for (const Code& c : kCodes) {
        const std::string_view find = Escape ? c.character : c.code;
        if (current.find(find) == std::string::npos) continue;  // most texts hold none
        CStringOut out;
        StringReplace(current, find, Escape ? c.code : c.character, true, out);
        current.assign(out.View());
    }
    return current;
}

}  // namespace

std::string SafeForServer(std::string_view text) { return Passes<true>(text); }
std::string SafeForServerReverse(std::string_view text) { return Passes<false>(text); }

}  // namespace tavrin
