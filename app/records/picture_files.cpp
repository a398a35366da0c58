// The open dialog's filter as the browser build's accept list (picture_files.h).
#include "app/records/picture_files.h"

namespace tavrin {

std::string BrowserAcceptList(std::string_view filter) {
    if (const size_t bar = filter.find('|'); bar != std::string_view::npos) filter.remove_prefix(bar + 1);
    std::string out;
    out.reserve(filter.size());
    for (const char c : filter) {
        if (c == '*') continue;
        out += c == ';' ? ',' : c;
    }
    return out;
}

}  // namespace tavrin
