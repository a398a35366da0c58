#pragma once
// The application's link records and the facade, for every file of
// Tavrin's code: each script and event handler is defined (KVL_SCRIPT,
// KVL_EVENT ...) in its area's files with this header included; the one
// list of entries, variables and built-ins is app/app_code.h.
#include "app/app_code.h"
#include "runtime/kvl/kvl.h"
#include "tavrin_assets.h"

KVL_APPLICATION(TAVRIN_VARIABLES, TAVRIN_BUILTINS, TAVRIN_CODE);
