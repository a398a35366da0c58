#pragma once
// The open dialog's file filter ("Image|*.jpg;*.png") as the browser build
// hands it to the page that presents the picker: the text after the first
// "|" (the whole filter without one), every "*" removed and every ";" made
// a "," (".jpg,.png").
#include <string>
#include <string_view>

namespace tavrin {

std::string BrowserAcceptList(std::string_view filter);

}  // namespace tavrin
