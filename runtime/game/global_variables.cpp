/*
 * Keeps the globals' declared flags and reads, writes, saves and restores the cells of the global
 * object. A save writes counts, flags and (id, value) pairs straight to the buffer. A load first
 * gathers the whole section into local storage, and goes on to replace the flags and set the cells
 * once that has succeeded. Access by id goes through the cell helpers of variable_access.h, and a
 * read can turn an unset cell into a method of a built-in. The readable dump at the end is
 * independent of the rest and walks nested arrays without recursion.
 */
#include "runtime/game/global_variables.h"

#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/buffer/buffer_serial.h"
#include "runtime/core/console.h"
#include "runtime/game/variable_access.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"

namespace {

// Covers ids 100000 to 109999 until a saved game is read, which replaces the flags with as many as
// the save holds.
constexpr int kDeclaredFlagsAtStart = 10000;
constexpr int kDumpElements = 30;  // elements OutputValue writes of an array
const char* const kFormatChanged = "Save game format has changed";

std::vector<uint8_t> s_declared;  // GV1

// ---------------------------------------------------------------------------
// Reading a saved section
// ---------------------------------------------------------------------------

// Forwards to the buffer's stream and keeps the first word read since the
// last Mark: the kind word of the value read next.
class KindRecordingStream : public ISerialStream {
public:
    explicit KindRecordingStream(IBuffer* buffer) : m_in(buffer) {}
    void Mark() { m_marked = false; }
    uint32_t Kind() const { return m_kind; }

    // The stream serves reading alone: each write reports failure and leaves the buffer as it was.
    bool WriteU32(uint32_t) override { return false; }
    bool WriteS32(int32_t) override { return false; }
    bool WriteF64(double) override { return false; }
    bool WriteU64(uint64_t) override { return false; }
    bool WriteString(const char*) override { return false; }
    bool ReadS32(int32_t* v) override {
        if (!m_in.ReadS32(v)) return false;
        // The first word after Mark is kept and m_marked then blocks the rest, so the words inside
        // a nested value do not overwrite the outer value's kind.
        if (!m_marked) m_kind = uint32_t(*v), m_marked = true;
        return true;
    }
    bool ReadF64(double* v) override { return m_in.ReadF64(v); }
    bool ReadU64(uint64_t* v) override { return m_in.ReadU64(v); }
    bool ReadString(char** text) override { return m_in.ReadString(text); }
    uint64_t BytesRemaining() const override { return m_in.BytesRemaining(); }

private:
    BufferSerialStream m_in;
    uint32_t m_kind = 0;
    // Starts as true, so the names count, the flags and the first id, all read before the first
    // Mark, are not taken for a kind.
    bool m_marked = true;
};

// The whole word is compared, without KIND_MASK, so a known kind with extra high bits counts as
// unknown. VALUE_UNSET lies outside the run of kinds that ends at VALUE_REF and needs its own
// test.
bool KnownKind(uint32_t kind) { return kind <= VALUE_REF || kind == VALUE_UNSET; }

// Whether the value and every element of its arrays carry a kind word the
// runtime knows (bytes can name any other).
bool KindsKnown(const RValue* v) {
    if (!KnownKind(v->kind)) return false;
    if (v->kind != VALUE_ARRAY || v->pRefArray == nullptr) return true;
    // Arrays still to be looked through wait on this list instead of the call stack, so the
    // nesting depth of a saved array cannot exhaust the stack.
    std::vector<const RefDynamicArrayOfRValue*> pending{v->pRefArray};
    while (!pending.empty()) {
        const RefDynamicArrayOfRValue* a = pending.back();
        pending.pop_back();
        for (int i = 0; i < a->length; ++i) {
            const RValue& e = a->m_Array[i];
            if (!KnownKind(e.kind)) return false;
            if (e.kind == VALUE_ARRAY && e.pRefArray != nullptr) pending.push_back(e.pRefArray);
        }
    }
    return true;
}

// One (id, value) pair held back until the whole section has proved readable. With restore false
// the value was read just to get past it, and is freed without reaching its global.
struct StoredGlobal {
    int id;
    RValue value;
    bool restore;
};

void FreeStored(std::vector<StoredGlobal>& stored) {
    // The entries own their values and each must be released by hand before the vector drops them;
    // this holds for restored entries as well as skipped ones.
    for (StoredGlobal& g : stored) FREE_RValue(&g.value);
    stored.clear();
}

// A count of items that take at least `bytesEach` bytes; false with *error
// ("<what> is missing" / "<what> exceeds the section") when it cannot be.
bool ReadCount(KindRecordingStream& in, uint64_t bytesEach, int32_t* count, const char* what, std::string* error) {
    // The comma expression sets the message first and then yields false as the result.
    if (!in.ReadS32(count)) return *error = std::string(what) + " is missing", false;
    // Multiplying in 64 bits keeps a large count from wrapping. With 4 bytes each, a count of 1000
    // needs 4000 bytes left; with 3999 left it is refused. The callers size their vectors by this
    // count, so the test also bounds what they allocate.
    if (*count < 0 || uint64_t(*count) * bytesEach > in.BytesRemaining())
        return *error = std::string(what) + " exceeds the section", false;
    return true;
}

// The section after the global-name count (GV3); false with *error set
// when it is short or damaged. Values are the caller's (FreeStored).
bool ReadSection(KindRecordingStream& in, bool full, std::vector<uint8_t>* flags, int* variableCount,
                 std::vector<StoredGlobal>* stored, std::string* error) {
    int32_t flagCount = 0;
    if (!ReadCount(in, 4, &flagCount, "the declared-flag count", error)) return false;
    flags->resize(size_t(flagCount));
    for (int32_t i = 0; i < flagCount; ++i) {
        int32_t flag = 0;
        // Any non-zero word counts as set and is stored as 1.
        if (!in.ReadS32(&flag)) return *error = "a declared flag is missing", false;
        (*flags)[size_t(i)] = flag != 0;
    }
    int32_t count = 0;
    // Each variable takes at least its id and its kind word.
    if (!ReadCount(in, 8, &count, "the variable count", error)) return false;
    *variableCount = count;
    // The count has passed ReadCount, so the reservation is limited by the size of the section.
    stored->reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        if (!in.ReadS32(&id)) return *error = "a variable id is missing", false;
        // Checked here because the restore later passes the id on to Variable_Global_SetVar, which
        // itself refuses just the negative ones.
        if (id < VX_FIRST_VARIABLE_SLOT || id > VX_LAST_VARIABLE_SLOT)
            return *error = "a variable id is not a global variable's", false;
        StoredGlobal g{id, {}, true};
        // Gives the value a defined kind before DeSerialise fills it.
        SetUndefined(&g.value);
        // Must come after the id is read and directly before the value, or the id would be
        // recorded as the kind.
        in.Mark();
        if (!g.value.DeSerialise(&in)) return *error = "a variable's value is cut short or malformed", false;
        // The kind tested is the word that stood in the buffer, not the kind the value has after
        // reading, which may be a different one.
        const uint32_t kind = in.Kind() & KIND_MASK;
        g.restore = full || (kind != VALUE_OBJECT && kind != VALUE_ACCESSOR);
        // Stored before the kinds are checked, so that the caller's FreeStored also releases a
        // value that fails the check.
        stored->push_back(g);
        if (!KindsKnown(&g.value)) return *error = "a variable's value has an unknown kind", false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Readable values
// ---------------------------------------------------------------------------

void OutputScalar(tagIConsole* console, const RValue* v) {
    switch (v->kind & KIND_MASK) {
    // 3.0 prints as 3 and 2.5 as 2.500000. The bound lies just below 2^63, about 9.22e18, so the
    // cast cannot overflow; NaN fails the first test and infinity the second, and both go to %f.
    case VALUE_REAL:
        // Whole numbers that fit an integer print as one.
        if (std::trunc(v->val) == v->val && std::fabs(v->val) < 9.2e18)
            console->Output("%lld", static_cast<long long>(v->val));
        else
            console->Output("%f", v->val);
        break;
    case VALUE_STRING:
        console->Output("\"%s\"", v->pRefString != nullptr && v->pRefString->get() ? v->pRefString->get() : "");
        break;
    case VALUE_PTR:
        console->Output("%p", v->ptr);
        break;
    case VALUE_UNDEFINED:
        console->Output("undefined");
        break;
    case VALUE_OBJECT:
        console->Output("[[Object %p %s]]", static_cast<void*>(v->pObj),
                        v->pObj != nullptr && v->pObj->m_pClass != nullptr ? v->pObj->m_pClass : "unknown class");
        break;
    case VALUE_INT32:
    case VALUE_REF:
        console->Output("%d", v->v32);
        break;
    case VALUE_INT64:
        console->Output("%lld", static_cast<long long>(v->v64));
        break;
    case VALUE_BOOL:
        console->Output("%s", v->val != 0 ? "true" : "false");
        break;
    case VALUE_ITERATOR:
        console->Output("iterator");
        break;
    case VALUE_UNSET:
        console->Output("unset");
        break;
    // An array without storage also ends here, since OutputValue hands it on as a scalar.
    default:
        console->Output("UNKNOWN TYPE!!!");
        break;
    }
}

// One level of OutputValue's walk: the array being written and the index of the element that comes
// next.
struct DumpCursor {
    const RefDynamicArrayOfRValue* array;
    int next;
};

}  // namespace

// ---------------------------------------------------------------------------
// Declared flags
// ---------------------------------------------------------------------------

void Variable_Global_Init() { s_declared.assign(kDeclaredFlagsAtStart, 0); }

// Swapping with an empty vector gives the memory back, which clear() would not. Afterwards the
// declared count is 0 and no id reads as declared.
void Variable_Global_Free() { std::vector<uint8_t>().swap(s_declared); }

bool Variable_Global_Declared(int id) {
    if (id < VX_FIRST_VARIABLE_SLOT) return false;
    // The test above keeps the difference from going negative before it becomes unsigned; id
    // 100005 gives index 5.
    const size_t i = size_t(id - VX_FIRST_VARIABLE_SLOT);
    return i < s_declared.size() && s_declared[i] != 0;
}

int Variable_Global_DeclaredCount() { return int(s_declared.size()); }

// ---------------------------------------------------------------------------
// Access
// ---------------------------------------------------------------------------

bool Variable_Global_SetVar(int id, int index, RValue* value) {
    VXObjectBase* global = g_pGlobal;
    if (global == nullptr || id < 0) return false;
    return Variable_WriteCell(global, id, index, value);
}

bool Variable_Global_GetVar(int id, int index, RValue* result, bool prepareArray, bool partOfSet) {
    VXObjectBase* global = g_pGlobal;
    if (global == nullptr || id < 0) return false;
    RValue* cell = global->InternalGetVXVar(id);
    if (cell == nullptr) {
        FREE_RValue(result);
        result->kind = VALUE_UNSET;
        return false;
    }
    // Done before the read, so that the caller gets an array it can go on to write into. The old
    // content of the cell is replaced.
    if (prepareArray && (cell->kind & KIND_MASK) != VALUE_ARRAY) Variable_MakeArrayCell(global, cell);
    Variable_ReadCell(global, global, cell, index, result, prepareArray, partOfSet);
    // Only the result is turned into a method; the cell stays unset, so the lookup by name runs
    // again on the next read and a later assignment to the global simply takes over.
    if ((result->kind & KIND_MASK) == VALUE_UNSET) {
        int function = -1;
        const char* name = Code_Variable_Find_Name(-5, id);
        // Built-ins only: scripts and extension functions stay unset.
        if (Code_Function_Find(name, &function) && function >= 0 && function < 100000) {
            const char* fnName = nullptr;
            void* fn = nullptr;
            int argc = 0;
            Code_Function_GET_the_function(function, &fnName, &fn, &argc);
            // The result must become a script reference first: the next line takes the new object
            // out of it to fill in the routine and the name.
            VXSetScriptRef(result);
            auto* method = static_cast<CScriptRef*>(result->pObj);
            method->m_pNativeFunc = reinterpret_cast<TRoutine>(fn);
            method->m_pName = fnName;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Saved games
// ---------------------------------------------------------------------------

void Variable_Global_Serialise(IBuffer* buffer) {
    BufferSerialStream out(buffer);
    // The order of the words here must match Variable_Global_DeSerialise and ReadSection exactly,
    // as the section carries no tags. With no flags and two globals it is: names count, 0, 2, id,
    // value, id, value.
    out.WriteS32(g_VarNamesGlobal.count);
    out.WriteS32(int32_t(s_declared.size()));
    for (uint8_t flag : s_declared) out.WriteS32(flag != 0 ? 1 : 0);
    StructVarsMap* map = g_pGlobal != nullptr ? g_pGlobal->m_vxvarsMap : nullptr;
    // Without a map a zero count is still written, which keeps the section complete and readable.
    out.WriteS32(map != nullptr ? map->Count() : 0);
    if (map == nullptr) return;
    // The slots first: reading a global may add a cell and move the entries.
    std::vector<int> ids;
    map->ForEach([&ids](int slot, RValue*) { ids.push_back(slot); });
    for (int id : ids) {
        RValue value;
        SetUndefined(&value);
        // Reading through the accessor rather than the cell means that an unset global named like
        // a built-in is saved as a method.
        Variable_Global_GetVar(id, ARRAY_INDEX_NO_INDEX, &value, false, false);
        out.WriteS32(id);
        value.Serialise(&out);
        FREE_RValue(&value);
    }
}

namespace {

// The collector's object container sits in a cell of the global object; a
// saved game holds a copy of it as a plain struct, which must not take the
// live container's place (everything the runtime keeps alive would be lost).
bool HoldsObjectContainer(int id) {
    // Compares the live cell, not the saved value, with the container, so it has to be asked
    // before the cell is written.
    StructVarsMap* map = g_pGlobal != nullptr ? g_pGlobal->m_vxvarsMap : nullptr;
    const RValue* cell = map != nullptr ? map->Find(id) : nullptr;
    return cell != nullptr && g_pGCObjectContainer != nullptr && (cell->kind & KIND_MASK) == VALUE_OBJECT &&
           cell->pObj == g_pGCObjectContainer;
}

}  // namespace

bool Variable_Global_DeSerialise(IBuffer* buffer, bool full) {
    KindRecordingStream in(buffer);
    int32_t names = 0;
    if (!in.ReadS32(&names)) {
        VXError("Saved game is damaged: the global variable section is empty");
        return false;
    }
    // Tested before anything else is read, because ids mean the same variables only in a game with
    // the same names.
    if (names != g_VarNamesGlobal.count) {
        VXError("%s", kFormatChanged);
        return false;
    }
    std::vector<uint8_t> flags;
    std::vector<StoredGlobal> stored;
    int variableCount = 0;
    std::string error;
    // Everything goes into locals up to this point; the flags and cells of the running game are
    // still untouched when it fails.
    if (!ReadSection(in, full, &flags, &variableCount, &stored, &error)) {
        FreeStored(stored);
        VXError("Saved game is damaged: %s in the global variable section", error.c_str());
        return false;
    }
    // Taken before the restore, which can add cells and so change the count. With 12 variables
    // saved and 10 present, all 12 are handled, the format error is raised and the result is still
    // true.
    const int current = g_pGlobal != nullptr && g_pGlobal->m_vxvarsMap != nullptr ? g_pGlobal->m_vxvarsMap->Count() : 0;
    // The flags take on the saved length as well as the saved values; the old ones go with the
    // local vector.
    s_declared.swap(flags);
    for (StoredGlobal& g : stored)
        if (g.restore && !HoldsObjectContainer(g.id)) Variable_Global_SetVar(g.id, ARRAY_INDEX_NO_INDEX, &g.value);
    // Released before the error below is raised, as on the failing path above.
    FreeStored(stored);
    if (variableCount != current) VXError("%s", kFormatChanged);
    return true;
}

// ---------------------------------------------------------------------------
// Readable values
// ---------------------------------------------------------------------------

void OutputValue(tagIConsole* console, const RValue* value) {
    if ((value->kind & KIND_MASK) != VALUE_ARRAY || value->pRefArray == nullptr) {
        OutputScalar(console, value);
        return;
    }
    // Nested arrays are walked with an explicit stack; an array on the path
    // from the top is not entered again.
    std::vector<DumpCursor> path{{value->pRefArray, 0}};
    // Holds the same arrays as path, for a quick test of whether an array is already open.
    std::unordered_set<const RefDynamicArrayOfRValue*> onPath{value->pRefArray};
    console->Output("{ ");
    while (!path.empty()) {
        DumpCursor& top = path.back();
        // An array of 40 elements shows 30, then the dots; one of exactly 30 shows all of them
        // without dots.
        const int shown = top.array->length < kDumpElements ? top.array->length : kDumpElements;
        if (top.next >= shown) {
            if (top.array->length > kDumpElements) console->Output(" ... ");
            console->Output(" }");
            // Leaving the array takes it off the path, so one held twice side by side is written
            // in full both times; only an array inside itself is cut.
            onPath.erase(top.array);
            path.pop_back();
            continue;
        }
        if (top.next > 0) console->Output(" ,");
        // The cursor moves on before a nested array is pushed, for two reasons: the walk resumes
        // at the following element, and the push may move the vector's storage and leave top
        // dangling. An array holding 1 and an array of 2 comes out as "{ 1 ,{ 2 } }".
        const RValue* e = &top.array->m_Array[top.next++];
        if ((e->kind & KIND_MASK) != VALUE_ARRAY || e->pRefArray == nullptr) {
            OutputScalar(console, e);
        } else if (onPath.count(e->pRefArray) != 0) {
            console->Output("[[recursive array]]");
        } else {
            console->Output("{ ");
            onPath.insert(e->pRefArray);
            path.push_back({e->pRefArray, 0});
        }
    }
}
