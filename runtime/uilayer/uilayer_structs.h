#pragma once
// UI element structs: the entries of a flex-panel struct's "layerElements".
#include "runtime/script/value/value.h"

namespace kv::uilayer {

class UILayerContainer;
class UILayerElement;

// Appends to the box the elements of the script array `elements` (null or
// not an array: none); false after a script error (the elements built
// before it stay).
bool ReadElementStructs(UILayerContainer& box, const RValue* elements);

}  // namespace kv::uilayer
