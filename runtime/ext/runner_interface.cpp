// The runner interface's adaptors, the table's filling and the exported
// helpers.
#include "runtime/ext/runner_interface.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "runtime/async/async_request.h"
#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/core/file_support.h"
#include "runtime/core/threads.h"
#include "runtime/core/timing.h"
#include "runtime/draw/scene/asset_info_functions.h"
#include "runtime/draw/sprite/sprite_add.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_native.h"
#include "runtime/ext/runner_table.h"
#include "runtime/game/extension_functions.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_scripts.h"
#include "runtime/io/base64.h"
#include "runtime/io/file_layer.h"
#include "runtime/net/http_request.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

// While this hook is null, ShowMessageEntry drops the text without any output.
void (*g_pRunnerShowMessage)(const char* text) = nullptr;
KV_SEAM_POINTER(g_pRunnerShowMessage);

namespace {

int g_LiveConnection = 0;  // the runtime itself leaves it 0

// ---------------------------------------------------------------------------
// Adaptors
// ---------------------------------------------------------------------------

void ReleaseConsoleOutput(const char* format, ...) {
    // Formatting runs twice. The first pass has no target, only counts characters, and uses up its
    // argument list, so it works on a copy and leaves ap for the second pass. For "x=%d" with 42
    // it returns 4, and five bytes are taken to fit the terminator.
    va_list ap, measure;
    va_start(ap, format);
    va_copy(measure, ap);
    const int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    // A negative count is how vsnprintf reports a format it cannot process; nothing is printed
    // then, but ap is still ended below.
    if (n >= 0) {
        char* text = static_cast<char*>(VXAlloc(n + 1));
        std::vsnprintf(text, size_t(n) + 1, format, ap);
        // The finished text goes through "%s", because a percent sign that came in with an
        // argument would otherwise be read as a new conversion.
        rel_csol->Output("%s", text);
        VXFree(text);
    }
    va_end(ap);
}

void ShowMessageEntry(const char* text) {
    if (g_pRunnerShowMessage) g_pRunnerShowMessage(text ? text : "");
}

// These small functions have the exact signatures of the table's pointer types; a function pointer
// cannot supply default arguments or convert a result type.
bool BoolOf(const RValue* v) { return BOOL_RValue(v); }
// A real is read straight from its payload, and other kinds go through the general conversion. The
// mask drops the top byte of kind, so bits set there do not hide a real.
double RealOf(const RValue* v) { return (v->kind & 0x00FFFFFFu) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }
int64_t Int64Of(const RValue* v) { return INT64_RValue(v); }
int32_t Int32Of(const RValue* v) { return INT32_RValue(v); }
void CopyValue(RValue* dest, const RValue* source) { COPY_RValue(dest, source); }
uint32_t KindOfValue(const RValue* v) { return v->kind & 0x00FFFFFFu; }
// The resets leave an undefined value with a zero payload, so the module can reuse or free the
// same RValue again without meeting the old pointer.
void FreeValue(RValue* v) {
    FREE_RValue(v);
    v->v64 = 0;
    v->flags = 0;
    v->kind = VALUE_UNDEFINED;
}
const char* KindNameOf(const RValue* v) { return KindName(v); }

// Copies the doubles, so the caller keeps ownership of values. Capacity must be set before the
// loop because it writes m_Array directly, and length is set by hand because those writes do not
// change it. A negative count is treated as 0 and gives an empty array.
void CreateArrayFromDoubles(RValue* dest, int count, const double* values) {
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    if (count < 0) count = 0;
    ARRAY_SetCapacity(array, count);
    for (int i = 0; i < count; ++i) {
        array->m_Array[i].val = values[i];
        array->m_Array[i].flags = 0;
        array->m_Array[i].kind = VALUE_REAL;
    }
    array->length = count;
    VXSetArray(dest, array);
}

// The three HTTP adaptors add the runtime's connect timeout, read at the moment of the call; a
// module has no parameter to choose its own.
void HttpGet(const char* url, VXHttpProcess process, VXHttpCleanup cleanup, void* data) {
    HTTP_Get(url, process, cleanup, data, g_httpConnectTimeout);
}
void HttpPost(const char* url, const char* body, VXHttpProcess process, VXHttpCleanup cleanup, void* data) {
    HTTP_Post(url, body, process, cleanup, data, g_httpConnectTimeout);
}
void HttpRequest(const char* url, const char* method, const char* headers, const char* body, VXHttpProcess process,
                 VXHttpCleanup cleanup, void* data, int bodyLength) {
    HTTP_Request(url, method, headers, body, process, cleanup, data, g_httpConnectTimeout, bodyLength);
}

// The entry has no result, so the request record, which the module cannot
// receive, is freed here; the module keeps the sprite's index.
void CreateSpriteAsync(int* sprite, int xOrigin, int yOrigin, int frames, int flags) {
    KV_FREE(VXCreateSpriteAsync(sprite, xOrigin, yOrigin, frames, flags));
}

// Allocated with new, so the module must give it back through MutexDestroy and not through VXFree.
// A null name becomes "extension".
Mutex* MutexCreate(const char* name) { return new Mutex(name ? name : "extension"); }
void MutexDestroy(Mutex* mutex) { delete mutex; }
void MutexLock(Mutex* mutex) { mutex->Lock(); }
void MutexUnlock(Mutex* mutex) { mutex->Unlock(); }

void AsyncEventWithMap(int map, int subtype) { CreateAsynEventWithDSMap(map, subtype); }
void AsyncEventWithMapAndBuffer(int map, int buffer, int subtype) {
    CreateAsynEventWithDSMapAndBuffer(map, buffer, subtype);
}
// The C++ type of the last argument selects the F_DsMapAdd_Internal overload. A C-style table
// cannot hold an overload set, hence one adaptor for each value type.
bool MapAddDouble(int map, const char* key, double value) { return F_DsMapAdd_Internal(map, key, value); }
bool MapAddText(int map, const char* key, const char* text) { return F_DsMapAdd_Internal(map, key, text); }
bool MapAddInt64(int map, const char* key, int64_t value) { return F_DsMapAdd_Internal(map, key, value, true); }

// Copies the used bytes, not the whole allocation: a buffer of size 1024 with 10 bytes used yields
// 10. When the buffer does not exist, the outputs are left untouched.
bool BufferCopyContent(int buffer, void** data, int* size) {
    // Held until return, so a thread that takes the same lock cannot resize or delete the buffer
    // between the lookup and the copy.
    Buffer_AutoMutex lock;
    IBuffer* b = GetIBuffer(buffer);
    if (!b) return false;
    *size = int(b->m_usedSize);
    *data = nullptr;
    // An empty buffer skips the allocation and still succeeds, with size 0 and null data; callers
    // must therefore test the returned bool and not the pointer.
    if (b->m_usedSize) {
        *data = VXAlloc(int(b->m_usedSize));
        std::memcpy(*data, b->m_pData, b->m_usedSize);
    }
    return true;
}

int BufferWriteContent(int buffer, int destOffset, const void* data, int size, bool flagA, bool flagB) {
    Buffer_AutoMutex lock;
    IBuffer* b = GetIBuffer(buffer);
    // Here -1 means there is no such buffer; otherwise the answer is whatever CopyMemoryToBuffer
    // returns.
    if (!b) return -1;
    return IBuffer::CopyMemoryToBuffer(b, static_cast<const unsigned char*>(data), size, 0, size, destOffset, flagA,
                                       flagB, false);
}

int CreateBufferOf(int size, int type, int alignment) { return CreateBuffer(size, eBuffer_Format(type), alignment); }

bool BundleExists(const char* name) { return LoadSave::BundleFileExists(name, nullptr); }
bool SaveExists(const char* name) { return LoadSave::SaveFileExists(name, nullptr); }
// Success needs both a zero result and a non-empty name, so a call that reports no error but
// produces no text still counts as failure. As out[0] is read, out needs room for at least one
// byte.
bool MakeBundleFileName(char* out, int size, const char* name) {
    return LoadSave::_GetBundleFileName(out, size, name) == 0 && out[0] != '\0';
}
bool MakeSaveFileName(char* out, int size, const char* name) {
    return LoadSave::_GetSaveFileName(out, size, name) == 0 && out[0] != '\0';
}

// Looks the path up first, so that adding it repeatedly does not lengthen the list. Folders and
// files have separate lookups, and the folder flag must match the one stored by AddToWhiteList.
void AddUnlisted(VXWhitelistFilename** list, const char* path, bool folder) {
    const bool listed = folder ? IsDirectoryInWhitelist(*list, path) : IsFilenameInWhiteList(*list, path);
    if (!listed) AddToWhiteList(list, path, folder);
}
void AddLoadWhitelistDirectory(const char* path) { AddUnlisted(&g_pLoadWhitelist, path, true); }
void AddLoadWhitelistFile(const char* path) { AddUnlisted(&g_pLoadWhitelist, path, false); }
void AddSaveWhitelistDirectory(const char* path) { AddUnlisted(&g_pSaveWhitelist, path, true); }
void AddSaveWhitelistFile(const char* path) { AddUnlisted(&g_pSaveWhitelist, path, false); }
bool IsDirectoryInLoadWhitelist(const char* path) { return IsDirectoryInWhitelist(g_pLoadWhitelist, path); }
bool IsFileInSaveWhitelist(const char* path) { return IsFilenameInWhiteList(g_pSaveWhitelist, path); }
// Unlike the four adders above, this one appends without looking for an existing entry.
void AddToLoadWhitelist(const char* path, bool isDirectory) { AddToWhiteList(&g_pLoadWhitelist, path, isDirectory); }

void DsMapAddBool(int map, const char* key, bool value) {
    DS_AutoMutex lock;
    AddBoolToDsMap(map, key, value);
}
void DsMapAddValue(int map, const char* key, const RValue* value) {
    DS_AutoMutex lock;
    // The test for the map and the add happen under one lock, so the map cannot be destroyed
    // through DsMapDestroy in between. A null key or an unknown map adds nothing.
    if (key && GetDsMap(map)) F_DsMapAdd_Internal(map, key, value);
}
void DsMapDestroy(int map) {
    DS_AutoMutex lock;
    DestroyDsMap(map, false);
}

// The old value of dest is released first, so dest must be an initialised RValue; uninitialised
// memory would be freed as if it held something.
void StructCreate(RValue* dest) {
    FREE_RValue(dest);
    VXSetInstance(dest);
    JS_GenericObjectConstructor(*dest, nullptr, nullptr, 0, nullptr);
}
// Gate for the struct entries: a null pointer or a value of another kind gives null, and the add
// functions then do nothing instead of reading pObj from the wrong kind of payload.
VXObjectBase* StructOf(RValue* s) { return s && (s->kind & 0x00FFFFFFu) == VALUE_OBJECT ? s->pObj : nullptr; }
template <class T>
void StructAdd(RValue* s, const char* name, T value) {
    if (VXObjectBase* o = StructOf(s)) o->Add(name, value, 0);
}
void StructAddBool(RValue* s, const char* name, bool value) { StructAdd(s, name, value); }
void StructAddDouble(RValue* s, const char* name, double value) { StructAdd(s, name, value); }
void StructAddInt(RValue* s, const char* name, int32_t value) { StructAdd(s, name, int(value)); }
// The cast fixes T as long long. On 64-bit Linux int64_t is long, which would ask Add for a
// different parameter type.
void StructAddInt64(RValue* s, const char* name, int64_t value) { StructAdd(s, name, (long long)value); }
void StructAddString(RValue* s, const char* name, const char* text) { StructAdd(s, name, text ? text : ""); }
void StructAddValue(RValue* s, const char* name, const RValue* value) {
    // value is dereferenced as soon as s proves to be a struct, so it must not be null.
    if (VXObjectBase* o = StructOf(s)) o->Add(name, *value, 0);
}
RValue* StructGetMember(RValue* s, const char* name) {
    VXObjectBase* o = StructOf(s);
    return o ? o->FindValue(name) : nullptr;
}
// On entry *count is the room in names, on exit the number stored, while the return value is the
// map's full count. With five members and room for three, three names are stored, *count becomes 3
// and 5 is returned. A null count stores nothing, which lets a caller ask for the total before
// allocating.
int StructGetKeys(RValue* s, const char** names, int* count) {
    VXObjectBase* o = StructOf(s);
    StructVarsMap* map = o ? o->m_vxvarsMap : nullptr;
    const int wanted = count ? *count : 0;
    int stored = 0;
    if (map)
        map->ForEach([&](int slot, RValue*) {
            // Members are keyed by variable slot, so each name has to be looked up from its slot.
            // Once the room is used up the walk goes on without writing.
            if (stored < wanted) names[stored++] = Code_Variable_Find_Name(-1, slot);
        });
    if (count) *count = stored;
    return map ? map->Count() : 0;
}
// The index is zero-based but the message counts from one: a bad args[0] is reported as argument
// 1. There is no argc here, so the caller must know that args[i] exists.
RValue* GetStructArgument(RValue* args, int i) {
    if ((args[i].kind & 0x00FFFFFFu) == VALUE_OBJECT) return &args[i];
    VXError("%s argument %d incorrect type (%s) expecting a struct (object)", GetFunctionName(g_pFunction), i + 1,
            KindName(&args[i]));
    return nullptr;
}

IBuffer* BufferOf(int buffer) { return GetIBuffer(buffer); }
int BufferTell(IBuffer* b) { return b ? int(b->m_position) : 0; }
// Points into the buffer's own storage, so the module must not free it and must fetch it again
// after a resize.
void* BufferAddress(IBuffer* b) { return b ? b->m_pData : nullptr; }
const char* SavePrePend() { return GetSavePrePend(); }
bool IsRunningFromIDE() { return gamedata::g_GameData.fromIde; }

// ---------------------------------------------------------------------------
// The exported helpers go through the ds built-ins themselves.
// ---------------------------------------------------------------------------

struct Arg {
    // Owned by the holder and released in its destructor, so the helpers below need no cleanup of
    // their own after a call.
    RValue v;
    Arg(double d) : v{} {
        v.val = d;
        v.kind = VALUE_REAL;
    }
    Arg(const char* text) : v{} {
        // Made undefined first, so the call that fills v starts from a value that holds nothing.
        v.kind = VALUE_UNDEFINED;
        VXCreateString(&v, text ? text : "");
    }
    Arg(const RValue* value) : v{} {
        v.kind = VALUE_UNDEFINED;
        COPY_RValue(&v, value);
    }
    // Two holders of one payload would both free it, so copying is ruled out.
    Arg(const Arg&) = delete;
    ~Arg() { FREE_RValue(&v); }
};

// Runs built-in `name` (the registered one, never a script of that name);
// the result stays for the caller to read and is released by the holder.
struct BuiltinCall {
    // Stays undefined when no registered function has the name, and Index() then answers -1.
    RValue result{};
    BuiltinCall(const char* name, std::initializer_list<const Arg*> args) {
        result.kind = VALUE_UNDEFINED;
        // Room for four arguments, with no check in the loop below; the calls in this file pass at
        // most three. A built-in with more arguments needs a larger array.
        RValue values[4];
        int n = 0;
        for (const Arg* a : args) values[n++] = a->v;
        for (int i = 0; i < the_numb; ++i)
            if (std::strcmp(the_functions[i].f_name, name) == 0) {
                // Error messages take the function's name from g_pFunction, as GetStructArgument
                // does. It points at the built-in during the call and goes back afterwards, so
                // later errors name the function that was running before.
                RFunction* previous = g_pFunction;
                g_pFunction = &the_functions[i];
                the_functions[i].f_routine(result, nullptr, nullptr, n, values);
                g_pFunction = previous;
                return;
            }
    }
    ~BuiltinCall() { FREE_RValue(&result); }
    // The index a constructor answered (a typed reference or a number).
    int Index() const {
        // A reference carries its index in the low 32 bits of the payload, which the cast keeps; a
        // real such as 7.0 becomes 7. Other kinds give -1.
        const uint32_t kind = result.kind & 0x00FFFFFFu;
        return kind == VALUE_REF ? int32_t(result.v64) : kind == VALUE_REAL ? int(result.val) : -1;
    }
};

void ListAdd(int list, const Arg& value) {
    const Arg l{double(list)}, *v = &value;
    // The unnamed BuiltinCall is destroyed at the end of this statement, which releases the unused
    // result while the arguments are still alive.
    BuiltinCall("ds_list_add", {&l, v});
}
void MapAdd(int map, const char* key, const Arg& value) {
    const Arg m{double(map)}, k{key};
    BuiltinCall("ds_map_add", {&m, &k, &value});
}

}  // namespace

extern "C" {

// Index() is read before the temporary dies at the end of the full expression, so the result is
// still intact.
int dsMapCreate() { return BuiltinCall("ds_map_create", {}).Index(); }
void dsMapClear(int map) {
    const Arg m{double(map)};
    BuiltinCall("ds_map_clear", {&m});
}
void dsMapAddInt(int map, const char* key, int value) { MapAdd(map, key, Arg(double(value))); }
void dsMapAddDouble(int map, const char* key, double value) { MapAdd(map, key, Arg(value)); }
// Keeps the 64-bit kind instead of going through double, which is exact only up to 2^53:
// 9007199254740993 would arrive as 9007199254740992.
void dsMapAddInt64(int map, const char* key, int64_t value) {
    RValue v{};
    v.v64 = value;
    v.kind = VALUE_INT64;
    MapAdd(map, key, Arg(&v));
}
void dsMapAddString(int map, const char* key, const char* text) { MapAdd(map, key, Arg(text)); }
// Stored with the pointer kind, so it is not mistaken for a number.
void dsMapAddPtr(int map, const char* key, void* pointer) {
    RValue v{};
    v.ptr = pointer;
    v.kind = VALUE_PTR;
    MapAdd(map, key, Arg(&v));
}
void dsMapAddRValue(int map, const char* key, const RValue* value) { MapAdd(map, key, Arg(value)); }
void dsMapAddList(int map, const char* key, int list) {
    const Arg m{double(map)}, k{key}, l{double(list)};
    BuiltinCall("ds_map_add_list", {&m, &k, &l});
}
int dsListCreate() { return BuiltinCall("ds_list_create", {}).Index(); }
void dsListClear(int list) {
    const Arg l{double(list)};
    BuiltinCall("ds_list_clear", {&l});
}
void dsListAddInt(int list, int value) { ListAdd(list, Arg(double(value))); }
void dsListAddInt64(int list, int64_t value) {
    RValue v{};
    v.v64 = value;
    v.kind = VALUE_INT64;
    ListAdd(list, Arg(&v));
}
void dsListAddDouble(int list, double value) { ListAdd(list, Arg(value)); }
void dsListAddString(int list, const char* text) { ListAdd(list, Arg(text)); }
// The lock covers both the add and the mark. If another thread appended in between, the last
// position would no longer be the new element and the wrong one would be marked.
void dsListAddMap(int list, int map) {
    DS_AutoMutex lock;
    ListAdd(list, Arg(double(map)));
    if (CDS_List* l = thelists.Get(list)) {
        // The new element is the last one: a list that held three has size 4 now, so position 3 is
        // marked. Without the mark the handle is just a number in the list.
        const Arg li{double(list)}, at{double(l->Size() - 1)};
        BuiltinCall("ds_list_mark_as_map", {&li, &at});
    }
}
const char* dsListGetValueString(int list, int pos) {
    CDS_List* l = thelists.Get(list);
    const RValue* v = l ? l->GetValue(pos) : nullptr;
    // The element's own text: valid while the element is in the list.
    return v && (v->kind & 0x00FFFFFFu) == VALUE_STRING && v->pRefString ? v->pRefString->m_thing : nullptr;
}
double dsListGetValueDouble(int list, int pos) {
    CDS_List* l = thelists.Get(list);
    const RValue* v = l ? l->GetValue(pos) : nullptr;
    // A missing list or element gives 0, which looks the same as a stored 0; dsListGetSize helps
    // to tell them apart.
    return v ? v->val : 0;
}
int dsListGetSize(int list) {
    const CDS_List* l = F_DsListGetCDS(list);
    return l ? l->Size() : 0;
}
bool bufferGetContents(int buffer, void**, int* size) {
    IBuffer* b = GetIBuffer(buffer);
    if (!b) return false;
    if (size) *size = int(b->m_size);
    return true;
}
bool bufferResize(int buffer, int newSize) {
    IBuffer* b = GetIBuffer(buffer);
    // Another buffer type and an unknown handle both give false, with nothing changed.
    if (!b || b->m_type != eBuffer_Format_Grow) return false;
    b->Resize(newSize);
    // Success is judged by the size the buffer really has after the call.
    return int(b->m_size) == newSize;
}

}  // extern "C"

bool Base64EncodeToBuffer(const void* data, int length, char* out, int size) {
    // Base64 writes four characters for every three bytes begun, and the test asks for one group
    // of four more, which leaves room for a terminator. Ten bytes make four groups, so size / 4 -
    // 1 must be at least 4 and size at least 20. Testing size < 4 first keeps the subtraction from
    // going negative.
    if (size < 4 || length < 0 || size / 4 - 1 < (length + 2) / 3) return false;
    base64_encode(data, length, out, size);
    return true;
}

// Writes all hundred entries in the struct's order, so the caller may pass uninitialised storage.
// An entry added to the struct needs its assignment here too, or the module would receive a stray
// pointer.
void FillRunnerInterface(VXRunnerInterface& t) {
    t.VXprintf = VXprintf;
    t.ReleaseConsoleOutput = ReleaseConsoleOutput;
    t.ShowMessage = ShowMessageEntry;
    t.VXError = VXError;
    t.VXAlloc = VXAlloc;
    t.VXRealloc = VXRealloc;
    t.VXFree = VXFree;
    t.VXStrDup = VXStrDup;
    t.VXGetBool = VXGetBool;
    t.VXGetFloat = VXGetFloat;
    t.VXGetReal = VXGetReal;
    t.VXGetInt32 = VXGetInt32;
    t.VXGetUint32 = VXGetUint32;
    t.VXGetInt64 = VXGetInt64;
    t.VXGetPtr = VXGetPtr;
    t.VXGetPtrOrInt = VXGetPtrOrInt;
    t.VXGetString = VXGetString;
    t.BOOL_RValue = BoolOf;
    t.REAL_RValue = RealOf;
    t.PTR_RValue = PTR_RValue;
    t.INT64_RValue = Int64Of;
    t.INT32_RValue = Int32Of;
    t.HASH_RValue = HASH_RValue;
    t.SET_RValue = SET_RValue;
    t.GET_RValue = GET_RValue;
    t.COPY_RValue = CopyValue;
    t.KIND_RValue = KindOfValue;
    t.FREE_RValue = FreeValue;
    t.VXCreateString = VXCreateString;
    t.CreateArrayFromDoubles = CreateArrayFromDoubles;
    t.Script_Find_Id = gamedata::Script_Find_Id;
    t.Script_Perform = gamedata::Script_Perform;
    t.Code_Function_Find = Code_Function_Find;
    t.HTTP_Get = HttpGet;
    t.HTTP_Post = HttpPost;
    t.HTTP_Request = HttpRequest;
    t.ASYNCFunc_SpriteAdd = ASYNCFunc_SpriteAdd;
    t.ASYNCFunc_SpriteCleanup = ASYNCFunc_SpriteCleanup;
    t.CreateSpriteAsync = CreateSpriteAsync;
    t.Timing_Time = Timing_Time;
    t.Timing_Sleep = Timing_Sleep;
    t.MutexCreate = MutexCreate;
    t.MutexDestroy = MutexDestroy;
    t.MutexLock = MutexLock;
    t.MutexUnlock = MutexUnlock;
    t.CreateAsynEventWithDSMap = AsyncEventWithMap;
    t.CreateAsynEventWithDSMapAndBuffer = AsyncEventWithMapAndBuffer;
    t.CreateDsMap = CreateDsMap;
    t.DsMapAddDouble = MapAddDouble;
    t.DsMapAddString = MapAddText;
    t.DsMapAddInt64 = MapAddInt64;
    t.BufferCopyContent = BufferCopyContent;
    t.BufferWriteContent = BufferWriteContent;
    t.CreateBuffer = CreateBufferOf;
    // This entry and the next hand out addresses, so a module that keeps the pointer sees later
    // changes of the variable.
    t.g_LiveConnection = &g_LiveConnection;
    t.g_HTTP_ID = &g_HTTP_ID;
    t.dsListCreate = dsListCreate;
    t.dsMapAddList = dsMapAddList;
    t.dsListAddMap = dsListAddMap;
    t.dsMapClear = dsMapClear;
    t.dsListClear = dsListClear;
    t.BundleFileExists = BundleExists;
    t.MakeBundleFileName = MakeBundleFileName;
    t.SaveFileExistsForExtension = SaveExists;
    t.MakeSaveFileName = MakeSaveFileName;
    t.Base64EncodeToBuffer = Base64EncodeToBuffer;
    t.dsListAddInt64 = dsListAddInt64;
    t.AddLoadWhitelistDirectory = AddLoadWhitelistDirectory;
    t.AddLoadWhitelistFile = AddLoadWhitelistFile;
    t.AddSaveWhitelistDirectory = AddSaveWhitelistDirectory;
    t.AddSaveWhitelistFile = AddSaveWhitelistFile;
    t.KindName = KindNameOf;
    t.DsMapAddBool = DsMapAddBool;
    t.DsMapAddValue = DsMapAddValue;
    t.DsMapDestroy = DsMapDestroy;
    t.StructCreate = StructCreate;
    t.StructAddBool = StructAddBool;
    t.StructAddDouble = StructAddDouble;
    t.StructAddInt = StructAddInt;
    t.StructAddValue = StructAddValue;
    t.StructAddString = StructAddString;
    t.IsDirectoryInLoadWhitelist = IsDirectoryInLoadWhitelist;
    t.IsFileInSaveWhitelist = IsFileInSaveWhitelist;
    t.AddToLoadWhitelist = AddToLoadWhitelist;
    t.DirectoryExists = DirectoryExists;
    t.GetIBuffer = BufferOf;
    t.BufferTell = BufferTell;
    t.BufferAddress = BufferAddress;
    t.GetSavePrePend = SavePrePend;
    // Same function as StructAddInt; the table has two entries for it.
    t.StructAddInt32 = StructAddInt;
    t.StructAddInt64 = StructAddInt64;
    t.StructGetMember = StructGetMember;
    t.StructGetKeys = StructGetKeys;
    t.GetStructArgument = GetStructArgument;
    t.extOptGetRValue = extOptGetRValue;
    t.extOptGetString = extOptGetString;
    t.extOptGetReal = extOptGetReal;
    t.IsRunningFromIDE = IsRunningFromIDE;
    t.ArrayGetLength = ::ArrayGetLength;
    t.extGetVersion = extGetVersion;
}
