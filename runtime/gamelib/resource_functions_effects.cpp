// Effect and layer-effect built-ins.
#include "runtime/gamelib/resource_functions_effects.h"

#include "runtime/gamelib/game_function_shapes.h"
#include "runtime/effects/effects_manager.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/array_ops.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

using gamefn::IsKind;

namespace {

// Tag that LayerArg hands to VXGetRef when argument 0 is a layer reference and not a name.
constexpr int kLayerRefTag = 0x8000006;

// Needs an exact count, neither fewer nor more. VXError can return here, so callers must leave on
// false; they set their default result first, and that is what the script then gets.
bool CountIs(int argc, int need, const char* name) {
    if (argc == need) return true;
    VXError("%s() - wrong number of arguments", name);
    return false;
}

// The effect of argument i; null after raising "<name>() - <which>
// parameter should be an FX object".
EffectInstance* EffectArg(const RValue* args, int i, const char* name, const char* which) {
    if (EffectInstance* effect = EffectsManager::InstanceFromRValue(args[i])) return effect;
    // The caller supplies the trailing space in `which`: "first " gives "fx_get_parameter() -
    // first parameter should be an FX object", and "" gives "fx_get_name() - parameter should be
    // an FX object".
    VXError("%s() - %sparameter should be an FX object", name, which);
    return nullptr;
}

// The layer of argument 0 in the layer target room: a name, or a layer
// reference read loose; null when there is none.
rooms::CLayer* LayerArg(const RValue* args) {
    rooms::CRoom* room = rooms::GetTargetRoomObj();
    if (IsKind(args[0], VALUE_STRING)) return rooms::CLayerManager::GetLayerFromName(room, VXGetString(args, 0));
    // The reference is read before the room is tested, so the argument is converted even when
    // there is no target room.
    const int id = VXGetRef(args, 0, kLayerRefTag, 0, nullptr, true);
    return room ? rooms::CLayerManager::GetLayerFromID(room, id) : nullptr;
}

}  // namespace

GAME_FN(F_FxCreate) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1, "fx_create")) return;
    // A null instance raises nothing here; the script sees the preset -1.
    if (EffectInstance* effect = g_EffectsManager.CreateNewEffectInstance(VXGetString(args, 0), false))
        VXSetObject(&result, effect);
}

GAME_FN(F_FxGetName) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1, "fx_get_name")) return;
    if (EffectInstance* effect = EffectArg(args, 0, "fx_get_name", ""))
        VXCreateString(&result, effect->Info().name ? effect->Info().name->c_str() : "");
}

GAME_FN(F_FxGetParameterNames) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1, "fx_get_parameter_names")) return;
    if (EffectInstance* effect = EffectArg(args, 0, "fx_get_parameter_names", "")) effect->GetParamNames(&result);
}

GAME_FN(F_FxGetParameter) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2, "fx_get_parameter")) return;
    EffectInstance* effect = EffectArg(args, 0, "fx_get_parameter", "first ");
    if (!effect) return;
    // A parameter name the effect does not have leaves -1 without an error. A found value is
    // copied into the result, not handed out by pointer.
    if (const RValue* value = effect->GetParamVar(VXGetString(args, 1))) COPY_RValue(&result, value);
}

GAME_FN(F_FxGetParameters) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1, "fx_get_parameters")) return;
    EffectInstance* effect = EffectArg(args, 0, "fx_get_parameters", "");
    if (!effect) return;
    if (VXObjectBase* values = effect->GetParamVars()) VXSetObject(&result, values);
}

GAME_FN(F_FxGetSingleLayer) {
    // The default is 0 here, not the -1 of its neighbours, so an effect without the member reads
    // the same as one where it is false.
    VXSetReal(&result, 0);
    if (!CountIs(argc, 1, "fx_get_single_layer")) return;
    EffectInstance* effect = EffectArg(args, 0, "fx_get_single_layer", "");
    if (!effect) return;
    const RValue* single = effect->GetVar(kSingleLayerMember);
    VXSetReal(&result, single && VXGetBool(single, 0) ? 1 : 0);
}

// (effect, name, value, more values...): more than one value is stored as
// an array of them, unconverted.
GAME_FN(F_FxSetParameter) {
    VXSetReal(&result, -1);
    // The count is a minimum because the values are variadic: effect, name and at least one value.
    if (argc <= 2) return VXErrorC("fx_set_parameter() - wrong number of arguments");
    EffectInstance* effect = EffectArg(args, 0, "fx_set_parameter", "first ");
    if (!effect) return;
    const char* name = VXGetString(args, 1);
    if (argc == 3) {
        // A lone value goes in as it is, never wrapped in a one-element array.
        effect->SetParamVar(name, &args[2]);
        return;
    }
    RefDynamicArrayOfRValue* values = NewScriptArray(argc - 2);
    // Values start at argument 2, hence the shift: with argc 5 the array has 3 slots, and
    // arguments 2, 3 and 4 land in slots 0, 1 and 2.
    for (int i = 2; i < argc; ++i) COPY_RValue(&values->m_Array[i - 2], &args[i]);
    RValue array{};
    VXSetArray(&array, values);
    effect->SetParamVar(name, &array);
    // The local value holds the new array only for the call above and must be released once
    // SetParamVar has returned.
    FREE_RValue(&array);
}

GAME_FN(F_FxSetParameters) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2, "fx_set_parameters")) return;
    EffectInstance* effect = EffectArg(args, 0, "fx_set_parameters", "first ");
    if (!effect) return;
    // Instances share VALUE_OBJECT with structs, so the object's own kind has to rule them out;
    // the null test must come before m_kind is read.
    const bool isStruct = IsKind(args[1], VALUE_OBJECT) && args[1].pObj && args[1].pObj->m_kind != OBJECT_KIND_INSTANCE;
    if (!isStruct) return VXErrorC("fx_set_parameters() - second parameter should be a parameter struct");
    effect->SetParamVars(args[1].pObj);
}

GAME_FN(F_FxSetSingleLayer) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2, "fx_set_single_layer")) return;
    EffectInstance* effect = EffectArg(args, 0, "fx_set_single_layer", "first ");
    if (!effect) return;
    // The flag is reduced to exactly 0 or 1 and passed as a double by address, so it must outlive
    // the SetParam call.
    const double on = VXGetBool(args, 1) ? 1 : 0;
    effect->SetParam(kSingleLayerMember, 3, 1, &on, nullptr);
}

GAME_FN(F_LayerSetFx) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2, "layer_set_fx")) return;
    // The effect is checked before the layer is looked up: a bad effect raises, while a missing
    // layer quietly returns -1.
    if (!EffectsManager::IsRValueAnEffect(args[1]))
        return VXErrorC("layer_set_fx() - second parameter should be an FX object");
    rooms::CLayer* layer = LayerArg(args);
    if (!layer) return;
    layer->SetEffect(args[1]);
    // The room keeps its own list of layer ids with effects, so it must be updated along with the
    // layer; F_LayerClearFx does the reverse.
    rooms::GetTargetRoomObj()->AddEffectLayerID(layer->m_id);
}

GAME_FN(F_LayerGetFx) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1, "layer_get_fx")) return;
    const rooms::CLayer* layer = LayerArg(args);
    // The layer's effect slot may hold something other than an effect, in which case the result
    // stays -1.
    if (layer && EffectsManager::IsRValueAnEffect(layer->m_effect)) COPY_RValue(&result, &layer->m_effect);
}

GAME_FN(F_LayerClearFx) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 1, "layer_clear_fx")) return;
    rooms::CLayer* layer = LayerArg(args);
    if (!layer) return;
    RValue none{};
    none.kind = VALUE_UNDEFINED;
    layer->SetEffect(none);
    rooms::GetTargetRoomObj()->RemoveEffectLayerID(layer->m_id);
}

GAME_FN(F_LayerEnableFx) {
    VXSetReal(&result, -1);
    if (!CountIs(argc, 2, "layer_enable_fx")) return;
    // Only the flag changes; the effect and the room's list of effect layers stay as they are. The
    // result is -1 even on success.
    if (rooms::CLayer* layer = LayerArg(args)) layer->m_effectToBeEnabled = VXGetBool(args, 1);
}

GAME_FN(F_LayerFxIsEnabled) {
    // Enabled is the default, so a layer that cannot be found also reports 1.
    VXSetReal(&result, 1);
    if (!CountIs(argc, 1, "layer_fx_is_enabled")) return;
    if (const rooms::CLayer* layer = LayerArg(args)) VXSetReal(&result, layer->m_effectToBeEnabled ? 1 : 0);
}
