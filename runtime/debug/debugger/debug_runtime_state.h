#pragma once
// The debugger's run-time snapshot (the update command): value records,
// instance references, the variable lists, an instance's built-in variable
// block, the call stack, structure counts, the instance list, render states,
// surfaces and textures, and the pending error text.
//
//  V1. A value record is the kind word and a payload by kind: f64 for reals
//      and bools, a text for strings, u64 for arrays, pointers, int64 and
//      references, u64 address and s32 object kind for objects, s32 for
//      int32, nothing for the rest.
//  V2. Lists begin with a count patched once their entries are written;
//      a missing object or map gives the count 0.
//  V3. Script errors raised by getters while the snapshot is written are
//      suppressed; a getter that fails gives 0 for its field.
#include <cstdint>

class DbgWriter;
class VXObjectBase;
class VMExec;
struct RValue;

namespace VM {
void WriteRValueToBuffer(const RValue* value, DbgWriter& w);
void WriteInstanceID(DbgWriter& w, VXObjectBase* object);
void GetLocalVariables(DbgWriter& w, VXObjectBase* locals, bool enabled);
void GetInstanceVariables(DbgWriter& w, VXObjectBase* object, bool enabled);
void GetObjectBaseVariables(DbgWriter& w, VXObjectBase* object, bool enabled);
void GetGlobalVariables(DbgWriter& w, bool enabled);
void WriteInstanceBuiltInVariables(DbgWriter& w, VXObjectBase* instance);
void WriteCallStack(DbgWriter& w, VMExec* exec, bool enabled);
void GetStructureCounts(DbgWriter& w);
void GetAllInstanceIDs(DbgWriter& w, bool enabled);
void WriteRenderStates(DbgWriter& w, bool enabled);
void GetRuntimeState(DbgWriter& w, int flags);
void GetRuntimeStateRealtime(DbgWriter& w, int flags);
}  // namespace VM

void Debug_WriteSurfaceIds(DbgWriter& w, bool enabled);
