// Out-of-line parts of the compiled-code facade.
#include "runtime/kvl/kvl.h"

#include "runtime/script/object/method.h"

namespace kvl {

void Set(VXObjectBase* obj, const SVXVariableRecord& var, const VXRValue& value)
{
    PushContextStack(obj);
    COPY_RValue(obj->InternalGetVXVarRefL(var.id), &value);
    PopContextStack(1);
}

void UnresolvedBuiltin(const SVXBuiltinRecord& f)
{
    VXError("unable to call built-in function %s: it was not found when the code was linked",
            f.pName ? f.pName : "<unnamed>");
}

void UnresolvedScript(const SVXScriptRecord& s)
{
    VXError("unable to call script %s: it was not found when the code was linked", s.pName ? s.pName : "<unnamed>");
}

void EnterConstructor(CInstance* self, const SVXScriptRecord& constructor, const char* className)
{
    if (constructor.id < 0) {
        UnresolvedScript(constructor);
        return;
    }
    VXKVL_SetStaticObject(self, VXKVL_GetStaticObject(constructor.id));
    VXKVL_SetObjectConstructorName(self, className);
}

VXRValue ScriptIndex(const SVXScriptRecord& s)
{
    if (s.id < 0) {
        UnresolvedScript(s);
        return VXRValue();
    }
    return VXRValue(double(s.id));
}

} // namespace kvl
