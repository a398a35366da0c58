#pragma once
// What the UI layers ask of the start-up layer above them; the start-up
// (InstallRuntimeServices) fills it.
class CInstance;
class VXObjectBase;

namespace kv::uilayer {

struct SUILayerServices {
    // Copies the variables of a struct onto an instance (as the start-up's
    // ShallowCopyVars).
    void (*shallowCopyVars)(CInstance* instance, VXObjectBase* source) = nullptr;
};
extern SUILayerServices g_UILayerServices;

}  // namespace kv::uilayer
