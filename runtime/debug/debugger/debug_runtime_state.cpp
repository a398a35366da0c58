/*
 * Serializes the state of the running game into a debugger reply, from the current code position
 * down to live textures and surfaces. The full snapshot and the shorter realtime one both call
 * section writers in a fixed order and turn bits of flags into their enabled arguments. No section
 * is labelled in the stream, so order and field widths are the format, and a section that is
 * switched off still writes its count or marker words. Most lists reserve a count word with
 * Placeholder, append entries, then store the number with Patch. Built-ins are read through the
 * getters that script code uses, with errors suppressed meanwhile.
 */
#include "runtime/debug/debugger/debug_runtime_state.h"

#include <exception>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/debug/debugger/debug_game_data.h"
#include "runtime/debug/debugger/debug_interface.h"
#include "runtime/debug/debugger/debug_wire.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/instance.h"
#include "runtime/game/running_room.h"
#include "runtime/game/variable_access.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/value.h"
#include "runtime/vm/vm.h"

namespace {



// Errors of getters are recorded, not raised, while the snapshot is written.
class SuppressErrors {
public:
    // Both globals are saved, so scopes nest: GetRuntimeState opens one and
    // WriteInstanceBuiltInVariables another inside it, and the inner one puts back true while the
    // outer one puts back the game's own setting.
    SuppressErrors() : m_saved(g_fSuppressErrors), m_error(Code_Error_Occured.load()) { g_fSuppressErrors = true; }
    ~SuppressErrors() {
        g_fSuppressErrors = m_saved;
        // Drops an error that a getter recorded during the snapshot; left set, it would look to
        // the game like an error of its own.
        Code_Error_Occured = m_error;
    }
    SuppressErrors(const SuppressErrors&) = delete;
    SuppressErrors& operator=(const SuppressErrors&) = delete;

private:
    bool m_saved;
    bool m_error;
};

// One built-in of an instance read as script code reads it (0 when it fails).
double Builtin(CInstance* self, const char* name, int index = ARRAY_INDEX_NO_INDEX) {
    const int id = Variable_BuiltIn_Find(name);
    if (id < 0) return 0;
    RValue v;
    // The value must be valid before the getter runs, because FREE_RValue is reached even when the
    // getter fails without writing a result.
    SetUndefined(&v);
    double out = 0;
    try {
        if (Variable_GetBuiltIn_Direct(self, id, index, &v)) {
            switch (KindOf(&v)) {
            case VALUE_REAL:
            case VALUE_BOOL:
                out = v.val;
                break;
            case VALUE_INT32:
                out = v.v32;
                break;
            case VALUE_INT64:
            case VALUE_REF:
                out = double(v.v64);
                break;
            default:
                break;
            }
        }
    } catch (...) {
        out = 0;
    }
    FREE_RValue(&v);
    return out;
}

// Unlike Builtin, this keeps the value's kind in the stream. Exactly one value is written in every
// case: an unknown name or a getter that throws yields undefined, so the fields after it stay
// aligned.
void BuiltinValue(DbgWriter& w, CInstance* self, const char* name) {
    const int id = Variable_BuiltIn_Find(name);
    RValue v;
    SetUndefined(&v);
    try {
        if (id >= 0) Variable_GetBuiltIn_Direct(self, id, ARRAY_INDEX_NO_INDEX, &v);
    } catch (...) {
        // Releases whatever the getter had stored before it threw, then resets the value so that
        // the write and the second free below work on a valid one.
        FREE_RValue(&v);
        SetUndefined(&v);
    }
    VM::WriteRValueToBuffer(&v, w);
    FREE_RValue(&v);
}

bool IsInstance(const VXObjectBase* o) { return o && o->m_kind == OBJECT_KIND_INSTANCE; }

void WriteArguments(DbgWriter& w, const RValue* args, int count) {
    // Missing arguments are reported as zero, so the count word agrees with the number of values
    // that follow.
    if (!args || count < 0) count = 0;
    w.U32(uint32_t(count));
    for (int i = 0; i < count; ++i) VM::WriteRValueToBuffer(&args[i], w);
}

// A position as the game structure names code: the block's entry address
// (blocks of one listing share its bytecode) and the offset from it.
uint64_t CodeAddress(const CCode* code) {
    return code && code->m_pVM && code->m_pVM->pCode ? uint64_t(uintptr_t(code->m_pVM->pCode + code->m_offset)) : 0;
}
// The offset is made relative to the block's entry, matching CodeAddress: with m_offset 64,
// position 88 goes out as 24. Without a code block it is passed on unchanged.
uint32_t CodeOffset(const CCode* code, int offset) { return uint32_t(code ? offset - code->m_offset : offset); }

// One layout for both sources of stack entries in WriteCallStack, outer runs and recorded calls,
// so the receiver need not tell them apart. Locals are switched on here regardless of the 0x10
// flag, which covers the current run's own locals only.
void WriteStackEntry(DbgWriter& w, const CCode* code, int offset, VXObjectBase* self, VXObjectBase* other,
                     const RValue* args, int argc, VXObjectBase* locals) {
    w.U64(CodeAddress(code));
    w.U32(CodeOffset(code, offset));
    VM::WriteInstanceID(w, self);
    VM::WriteInstanceID(w, other);
    WriteArguments(w, args, argc);
    VM::GetLocalVariables(w, locals, true);
}

}  // namespace

namespace VM {

// The kind goes first because it decides the payload: eight bytes for a real, four for a 32-bit
// integer, twelve for an object. Kinds that reach the default, such as undefined and unset, end
// after the kind word. A new case here changes the format for the receiver too.
void WriteRValueToBuffer(const RValue* v, DbgWriter& w) {
    w.U32(v->kind);
    switch (KindOf(v)) {
    case VALUE_REAL:
    case VALUE_BOOL:
        w.F64(v->val);
        break;
    case VALUE_STRING:
        w.Text(v->pRefString ? RValueText(v) : nullptr);
        break;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_INT64:
    case VALUE_REF:
        // Only the 64-bit payload is sent; the elements of an array are not written.
        w.U64(uint64_t(v->v64));
        break;
    case VALUE_OBJECT:
        w.U64(uint64_t(uintptr_t(v->pObj)));
        w.S32(v->pObj ? v->pObj->m_kind : 0);
        break;
    case VALUE_INT32:
        w.S32(v->v32);
        break;
    default:
        break;
    }
}

// Has two forms: an instance is a single word, its id; anything else is 0xFFFFFFFF followed by a
// full value, either the object's address and kind or, for null, an unset value.
void WriteInstanceID(DbgWriter& w, VXObjectBase* object) {
    if (IsInstance(object)) {
        w.U32(uint32_t(AsCInstance(object)->i_id));
        return;
    }
    w.U32(0xFFFFFFFFu);
    RValue v;
    if (object) {
        // The temporary value only borrows the object: no reference is taken, so it must not be
        // passed to FREE_RValue afterwards.
        v.pObj = object;
        v.flags = 0;
        v.kind = VALUE_OBJECT;
    } else {
        v.v64 = 0;
        v.flags = 0;
        v.kind = VALUE_UNSET;
    }
    WriteRValueToBuffer(&v, w);
}

// Locals go out as slot number and value, without names. One whose value is unset is written as
// well, whereas GetInstanceVariables leaves such variables out.
void GetLocalVariables(DbgWriter& w, VXObjectBase* locals, bool enabled) {
    const size_t count = w.Placeholder();
    if (!enabled || !locals || !locals->m_vxvarsMap) return;
    uint32_t n = 0;
    locals->m_vxvarsMap->ForEach([&](int slot, RValue* value) {
        ++n;
        if (slot < 0 || !value) return;
        w.S32(slot);
        WriteRValueToBuffer(value, w);
    });
    w.Patch(count, n);
}

void GetInstanceVariables(DbgWriter& w, VXObjectBase* object, bool enabled) {
    const size_t count = w.Placeholder();
    if (!enabled || !object || !object->m_vxvarsMap) return;
    uint32_t n = 0;
    object->m_vxvarsMap->ForEach([&](int slot, RValue* value) {
        // Skipping comes before the increment, so the patched count equals the number of entries
        // really written.
        if (!value || KindOf(value) == VALUE_UNSET) return;
        ++n;
        // Slots below the limit are sent as bare numbers, the others as -1 and the name. With a
        // limit of 500, slot 499 is sent as 499, while slot 500 becomes -1 followed by its text.
        if (slot < g_DebuggerKnownNamesLimit) {
            w.S32(slot);
        } else {
            w.S32(-1);
            w.Text(Code_Variable_Find_Name(0, slot));
        }
        WriteRValueToBuffer(value, w);
    });
    w.Patch(count, n);
}

// Walks from the object itself up its prototype chain and writes names as text throughout. A name
// held by two links of the chain is written once for each.
void GetObjectBaseVariables(DbgWriter& w, VXObjectBase* object, bool enabled) {
    const size_t count = w.Placeholder();
    if (!enabled) return;
    SuppressErrors quiet;
    uint32_t n = 0;
    int depth = 0;
    // The depth bound ends the walk even if the prototype links form a loop. A link skipped by the
    // tests below still counts towards it, and the walk goes on to its prototype.
    for (VXObjectBase* o = object; o && depth < 64; o = o->m_pPrototype, ++depth) {
        if (o == g_pKVLPrototype || !o->m_vxvarsMap) continue;
        if (o->m_pClass && std::strcmp(o->m_pClass, "[[Method]]") == 0) continue;
        // The slots first: a getter run below may add members to the map.
        std::vector<int> slots;
        o->m_vxvarsMap->ForEach([&](int slot, RValue* value) {
            if (value && KindOf(value) != VALUE_UNSET) slots.push_back(slot);
        });
        for (int slot : slots) {
            // The cell is looked up again by slot, since a getter run for an earlier slot may have
            // changed or unset it after the list was made.
            RValue* cell = o->InternalReadVXVar(slot);
            if (!cell || KindOf(cell) == VALUE_UNSET) continue;
            ++n;
            w.Text(Code_Variable_Find_Name(0, slot));
            if (KindOf(cell) == VALUE_UNDEFINED) {
                WriteRValueToBuffer(cell, w);
                continue;
            }
            // Read as script code reads it, so that a property reports what
            // its getter computes for the object.
            RValue read;
            SetUndefined(&read);
            try {
                // The original object is passed along with the link that holds the cell. A failed
                // or throwing read becomes undefined, so the name already written still gets its
                // value.
                if (!Variable_ReadCell(object, o, cell, ARRAY_INDEX_NO_INDEX, &read, false, false)) SetUndefined(&read);
            } catch (...) {
                FREE_RValue(&read);
                SetUndefined(&read);
            }
            WriteRValueToBuffer(&read, w);
            FREE_RValue(&read);
        }
    }
    w.Patch(count, n);
}

void GetGlobalVariables(DbgWriter& w, bool enabled) {
    const size_t count = w.Placeholder();
    if (!enabled || !g_pGlobal || !g_pGlobal->m_vxvarsMap) return;
    uint32_t n = 0;
    g_pGlobal->m_vxvarsMap->ForEach([&](int slot, RValue* value) {
        if (!value || KindOf(value) == VALUE_UNSET || slot < VX_FIRST_VARIABLE_SLOT) return;
        // Null objects, script references and collector proxies are left out of the list and of
        // its count.
        if (KindOf(value) == VALUE_OBJECT &&
            (!value->pObj || value->pObj->m_kind == OBJECT_KIND_SCRIPTREF || value->pObj->m_kind == OBJECT_KIND_GCPROXY))
            return;
        ++n;
        if (slot < g_DebuggerKnownNamesLimit) {
            // Known globals are numbered from the first variable slot, unlike instance variables,
            // though the limit is compared with the absolute slot. If the first slot were 100,
            // slot 103 would go out as 3. Lower slots were rejected above, so the result is never
            // negative and cannot be confused with the -1 marker.
            w.S32(slot - VX_FIRST_VARIABLE_SLOT);
        } else {
            w.S32(-1);
            w.Text(Code_Variable_Find_Name(0, slot));
        }
        WriteRValueToBuffer(value, w);
    });
    w.Patch(count, n);
}

// The caller must have checked that the object is an instance, as GetRuntimeState does: it is cast
// and read without a test. The fields carry no names, so their order and widths must match what
// the receiver expects.
void WriteInstanceBuiltInVariables(DbgWriter& w, VXObjectBase* object) {
    CInstance* self = AsCInstance(object);
    SuppressErrors quiet;
    const auto f = [&](const char* name) { w.F32(float(Builtin(self, name))); };
    // The step through int64_t matters for negative values: converting -1.0 straight to an
    // unsigned type is undefined, while this way it becomes 0xFFFFFFFF.
    const auto u = [&](const char* name) { w.U32(uint32_t(int64_t(Builtin(self, name)))); };
    w.U32(uint32_t(self->i_id));
    u("object_index");
    for (const char* n : {"x", "y", "direction", "friction", "gravity", "gravity_direction", "hspeed", "vspeed", "speed",
                          "xprevious", "yprevious"})
        f(n);
    u("sprite_index");
    f("image_alpha");
    f("image_angle");
    u("image_blend");
    f("image_index");
    u("image_number");
    for (const char* n : {"image_speed", "image_xscale", "image_yscale"}) f(n);
    for (int i = 0; i < 12; ++i) w.U32(uint32_t(int64_t(Builtin(self, "alarm", i))));
    u("path_index");
    f("path_position");
    f("path_positionprevious");
    u("path_endaction");
    f("path_scale");
    f("path_speed");
    f("path_orientation");
    f("xstart");
    f("ystart");
    u("persistent");
    f("depth");
    u("visible");
    w.S32(int32_t(Builtin(self, "mask_index")));
    u("solid");
    for (const char* n : {"bbox_top", "bbox_bottom", "bbox_left", "bbox_right", "sprite_width", "sprite_height",
                          "sprite_xoffset", "sprite_yoffset"})
        f(n);
    u("phy_active");
    u("phy_fixed_rotation");
    for (const char* n : {"phy_angular_velocity", "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x",
                          "phy_speed_y", "phy_position_x", "phy_position_y", "phy_rotation"})
        f(n);
    u("phy_bullet");
    f("phy_com_x");
    f("phy_com_y");
    u("phy_dynamic");
    u("phy_kinematic");
    f("phy_inertia");
    f("phy_mass");
    u("phy_sleeping");
    u("timeline_index");
    u("timeline_running");
    f("timeline_speed");
    f("timeline_position");
    u("timeline_loop");
    // These two carry their own kind and so vary in size; the fields after them have no fixed
    // offset in the record.
    BuiltinValue(w, self, "layer");
    BuiltinValue(w, self, "sequence_instance");
    // The collision-space flags: the low one is set for every UI-layer
    // instance, the high one besides it for those of GUI layers.
    const bool low = (self->m_Instflags & INSTANCE_FLAG_UI_LAYER) != 0;
    w.U32(low ? 1 : 0);
    // An instance with both flags gives 1 then 2, one with only the UI-layer flag 1 then 1, and
    // one with neither 0 then 0.
    w.U32((self->m_Instflags & INSTANCE_FLAG_UI_LAYER_GUI) != 0 ? 2 : low ? 1 : 0);
    GetInstanceVariables(w, object, true);
}

// Writes the current run's arguments, then the callers from newest to oldest. If run A, with two
// recorded calls, was started by run B, which has none, the entries are A's two return positions
// and then B's position, and the count is 3. When disabled, 0xFFFFFFFF stands where the argument
// count would be.
void WriteCallStack(DbgWriter& w, VMExec* exec, bool enabled) {
    if (!enabled) {
        w.U32(0xFFFFFFFFu);
        return;
    }
    WriteArguments(w, exec ? exec->pArgs : nullptr, exec ? exec->argCount : 0);
    const size_t count = w.Placeholder();
    uint32_t n = 0;
    bool first = true;
    for (VMExec* e = exec; e; e = e->pCaller, first = false) {
        // The innermost run gets no entry of its own, because GetRuntimeState has already written
        // its position, self, other and locals.
        if (!first) {
            WriteStackEntry(w, e->pCCode, e->lastOffs, e->pSelf, e->pOther, e->pArgs, e->argCount, e->pLocals);
            ++n;
        }
        // The calls recorded on this run's stack, newest first.
        uint8_t* top = e->pStack + e->stackSize;
        // Frame links and argument positions are stored as distances back from the stack's end.
        // With a stackSize of 4096, a callerFrame of 256 means byte 3840 of pStack.
        auto* frame = reinterpret_cast<VMFrame*>(e->pBP);
        // At most 100 recorded calls are reported per run, which keeps the reply bounded during
        // deep recursion.
        const int limit = std::min(e->retCount, 100);
        // The magic is tested before any other field of the frame is used, so the walk stops at
        // stack data that is not a call frame.
        for (int k = 0; frame && k < limit && frame->magic == VM_FRAME_MAGIC && frame->callerBuffer; ++k) {
            if (!frame->callerCode) break;
            WriteStackEntry(w, frame->callerCode, frame->returnOffs, frame->callerSelf, frame->callerOther,
                            reinterpret_cast<RValue*>(top - frame->callerArgs), frame->callerArgCount,
                            frame->callerLocals);
            ++n;
            // A negative distance marks the oldest frame of this run; the outer loop then moves on
            // to the run that started it.
            frame = frame->callerFrame < 0 ? nullptr : reinterpret_cast<VMFrame*>(top - frame->callerFrame);
        }
    }
    w.Patch(count, n);
}

void GetStructureCounts(DbgWriter& w) {
    for (int used : {thelists.used, thestacks.used, themaps.used, thequeues.used, theprio.used, thegrids.used})
        w.U32(uint32_t(used));
}

void GetAllInstanceIDs(DbgWriter& w, bool enabled) {
    const size_t count = w.Placeholder();
    if (!enabled || !g_pRunRoom) return;
    uint32_t n = 0;
    for (CInstance* inst : g_pRunRoom->m_Active.Array()) {
        if (!inst) continue;
        w.U32(uint32_t(inst->i_id));
        w.U32(uint32_t(inst->i_objectindex));
        ++n;
    }
    w.Patch(count, n);
}

void WriteRenderStates(DbgWriter& w, bool enabled) {
    if (enabled) {
        Buffer_Standard states(37 * 4, eBuffer_Format_Grow, 1);
        const int n = g_States.WriteStatesToBuffer(&states);
        // The length counts the words that follow: 37 states, the colour, the alpha and the
        // closing zero. Changing the number of states means changing 37 and 40 together.
        w.U32(40);
        for (int i = 0; i < 37; ++i) {
            uint32_t word = 0;
            // A state that WriteStatesToBuffer did not supply goes out as 0, so the section keeps
            // its length.
            if (i < n && uint32_t(4 * i + 4) <= states.m_usedSize) std::memcpy(&word, states.m_pData + 4 * i, 4);
            w.U32(word);
        }
        w.U32(Draw_Color);
        w.U32(uint32_t(Draw_Alpha));
    }
    // Closes the enabled section as its fortieth word; when disabled, it is the whole section and
    // reads as a length of zero.
    w.U32(0);
}

// Each flag bit enables one section: 1 instance ids, 2 render states, 4 textures and surfaces, 8
// globals, 0x10 locals, 0x20 the built-ins of self, 0x40 the call stack. For example, 0x48 asks
// for globals and the call stack. Structure counts, console output and the error message are sent
// whatever the flags.
void GetRuntimeState(DbgWriter& w, int flags) {
    SuppressErrors quiet;
    if (VMExec* e = g_pCurrentExec) {
        w.U64(CodeAddress(e->pCCode));
        w.U32(CodeOffset(e->pCCode, e->lastOffs));
        WriteInstanceID(w, e->pSelf);
        WriteInstanceID(w, e->pOther);
        GetLocalVariables(w, e->pLocals, (flags & 0x10) != 0);
        // Self may be a struct, which has no instance built-ins, so the leading 1 or 0 tells the
        // receiver whether the record follows, even when the flag was set.
        if ((flags & 0x20) && IsInstance(e->pSelf)) {
            w.U32(1);
            WriteInstanceBuiltInVariables(w, e->pSelf);
        } else {
            w.U32(0);
        }
        WriteCallStack(w, e, (flags & 0x40) != 0);
    } else {
        // With no code running, all ones replace the code address and everything up to the call
        // stack is absent; the globals follow directly.
        w.U64(~uint64_t(0));
    }
    GetGlobalVariables(w, (flags & 8) != 0);
    Debug_WriteOutput(w);
    GetStructureCounts(w);
    GetAllInstanceIDs(w, (flags & 1) != 0);
    WriteRenderStates(w, (flags & 2) != 0);
    Debug_WriteSurfaceIds(w, (flags & 4) != 0);
    Debug_WriteErrorMessage(w);
}

// Honours only bits 8 and 1, and sends neither the console output nor the error message.
void GetRuntimeStateRealtime(DbgWriter& w, int flags) {
    SuppressErrors quiet;
    GetGlobalVariables(w, (flags & 8) != 0);
    GetStructureCounts(w);
    GetAllInstanceIDs(w, (flags & 1) != 0);
}

}  // namespace VM

void Debug_WriteSurfaceIds(DbgWriter& w, bool enabled) {
    // Both counts are reserved before either list, so they arrive together: textures 3 and 7 and
    // one surface give 2, 1, 3, 7, then the surface's id and texture. When disabled, just these
    // two words are written.
    const size_t textures = w.Placeholder();
    const size_t surfaces = w.Placeholder();
    if (!enabled) return;
    uint32_t t = 0;
    for (int i = 0; i < tex_numb && size_t(i) < tex_textures.size(); ++i) {
        if (!tex_textures[size_t(i)] || !tex_textures[size_t(i)]->inUse) continue;
        w.S32(i);
        ++t;
    }
    const int live = GR_Surface_Count();
    uint32_t s = 0;
    // Surface ids may have gaps, so ids are probed until all live ones are found: with ids 0 and 5
    // live, the loop ends after 5. The cap at 65536 ends it if the count and the existence test
    // disagree.
    for (int id = 0; int(s) < live && id < (1 << 16); ++id) {
        if (!GR_Surface_Exists(id)) continue;
        w.S32(id);
        w.S32(GR_Surface_Get_Texture(id));
        ++s;
    }
    w.Patch(textures, t);
    w.Patch(surfaces, s);
}
