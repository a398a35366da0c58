#pragma once
// The data-structure list texts the application keeps in its rows, made
// and read through the running program's own list built-ins.
#include <string>
#include <vector>

#include "tests/support/tavrin_harness.h"

namespace apptest {

inline std::string ListText(TavrinHarness& h, const std::vector<kvtest::OwnedValue>& entries) {
    const kvtest::OwnedValue list = h.CallBuiltin("ds_list_create");
    for (const kvtest::OwnedValue& e : entries) h.CallBuiltin("ds_list_add", {list, e});
    const std::string text = h.CallBuiltin("ds_list_write", {list}).Text();
    h.CallBuiltin("ds_list_destroy", {list});
    return text;
}

// Each entry as the runtime's `string` prints it ("a", "1", "0").
inline std::vector<std::string> ListEntries(TavrinHarness& h, const kvtest::OwnedValue& text) {
    const kvtest::OwnedValue list = h.CallBuiltin("ds_list_create");
    h.CallBuiltin("ds_list_read", {list, text});
    std::vector<std::string> out;
    const kvtest::OwnedValue size = h.CallBuiltin("ds_list_size", {list});
    for (int k = 0, n = int(REAL_RValue_Ex(&size.v)); k < n; ++k)
        out.push_back(h.CallBuiltin("string", {h.CallBuiltin("ds_list_find_value", {list, k})}).Text());
    h.CallBuiltin("ds_list_destroy", {list});
    return out;
}

}  // namespace apptest
