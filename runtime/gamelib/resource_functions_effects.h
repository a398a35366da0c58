#pragma once
// The effect and layer-effect built-ins of the resource table: effect
// instances made by the effects manager (runtime/effects/effects_manager.h),
// their parameters and single-layer option, and effects on layers of the
// layer target room. Every error is raised before anything changes; a
// layer argument naming no layer is no error.
#include "runtime/script/value/value.h"

class CInstance;

#define FX_FN(name)                                                                                   \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

FX_FN(F_FxCreate);
FX_FN(F_FxGetName);
FX_FN(F_FxGetParameterNames);
FX_FN(F_FxGetParameter);
FX_FN(F_FxGetParameters);
FX_FN(F_FxGetSingleLayer);
FX_FN(F_FxSetParameter);
FX_FN(F_FxSetParameters);
FX_FN(F_FxSetSingleLayer);
FX_FN(F_LayerSetFx);
FX_FN(F_LayerGetFx);
FX_FN(F_LayerClearFx);
FX_FN(F_LayerEnableFx);
FX_FN(F_LayerFxIsEnabled);

#undef FX_FN
