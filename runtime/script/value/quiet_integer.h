#pragma once
// VXGetInt32's reading of one value, for the few readers that must not raise
// (ds_exists asks about any value it is given).
#include <cstdint>

#include "runtime/script/value/value.h"

// False (and *out left alone) where VXGetInt32 would raise its type error.
bool VXTryInt32(const RValue* v, int32_t* out);
