/*
 * Fixes the binary contract between the runtime and native modules. Services reach a module in two
 * ways: through a table of pointers handed over at initialisation, and through C functions that it
 * can look up by name. Both work on the same runtime objects, so a map or list handle from one way
 * can be used with the other. Values travel as RValue pointers, while maps, lists and buffers
 * travel as integer handles.
 */
#pragma once
// The runner interface: the table of runtime services a native module
// receives through `VXExtensionInitialise(const VXRunnerInterface*, size_t)`
// (100 pointer-sized entries, 800 bytes), and the helpers the program
// exports under unmangled names. This header is self-contained so that a
// module can include it alone; the types behind the pointers stay opaque.
//
//  I1. The table lives only during the VXExtensionInitialise call: a module
//      copies what it keeps.
//  I2. Entries 54 and 55 are data addresses, all others functions. Entries
//      36-38 (sprites) answer "no sprite" until sprites exist; entry 2
//      writes its message to the console until message boxes exist.
//  I3. The buffer entries (51, 52) hold the buffer-table lock, the ds
//      entries 72-74 and dsListAddMap the data-structure lock; nothing else
//      takes a lock.
#include <cstddef>
#include <cstdint>

// Declarations are enough because only pointers and references to these types appear below. No
// member of them can be used through this header alone.
struct RValue;
class CInstance;
class VXObjectBase;
class HTTP_REQ_CONTEXT;
class Mutex;
class IBuffer;

using VXHttpProcess = int (*)(HTTP_REQ_CONTEXT* record, void* user, int* mapIndex);
using VXHttpCleanup = void (*)(HTTP_REQ_CONTEXT* record);

// A compiled module finds an entry by its offset and not by its name: with 8-byte pointers entry n
// lies at byte 8 * n, so entry 54 is at 432. Inserting, removing or reordering a member would make
// existing modules call the wrong function, and so would changing a signature in place.
struct VXRunnerInterface {
    void (*VXprintf)(const char* format, ...);                                         // 0
    void (*ReleaseConsoleOutput)(const char* format, ...);                             // 1
    // Null is accepted and treated as empty text.
    void (*ShowMessage)(const char* text);                                             // 2
    void (*VXError)(const char* format, ...);                                          // 3
    void* (*VXAlloc)(int size);                                                        // 4
    void* (*VXRealloc)(void* block, int size);                                         // 5
    // Memory that the runtime hands over, such as the block from BufferCopyContent, comes from
    // VXAlloc and must be returned here, not to the module's own free, which may belong to another
    // heap.
    void (*VXFree)(const void* block);                                                 // 6
    char* (*VXStrDup)(const char* text);                                               // 7
    // The VXGet entries take the whole argument array and a zero-based index; the entries ending
    // in _RValue take one value.
    bool (*VXGetBool)(const RValue* args, int i);                                      // 8
    float (*VXGetFloat)(const RValue* args, int i);                                    // 9
    double (*VXGetReal)(const RValue* args, int i);                                    // 10
    int32_t (*VXGetInt32)(const RValue* args, int i);                                  // 11
    uint32_t (*VXGetUint32)(const RValue* args, int i);                                // 12
    int64_t (*VXGetInt64)(const RValue* args, int i);                                  // 13
    void* (*VXGetPtr)(const RValue* args, int i);                                      // 14
    int64_t (*VXGetPtrOrInt)(const RValue* args, int i);                               // 15
    const char* (*VXGetString)(const RValue* args, int i);                             // 16
    bool (*BOOL_RValue)(const RValue* v);                                              // 17
    double (*REAL_RValue)(const RValue* v);                                            // 18
    intptr_t (*PTR_RValue)(const RValue* v);                                           // 19
    int64_t (*INT64_RValue)(const RValue* v);                                          // 20
    int32_t (*INT32_RValue)(const RValue* v);                                          // 21
    uint32_t (*HASH_RValue)(const RValue* v);                                          // 22
    void (*SET_RValue)(RValue* dest, RValue* value, VXObjectBase* object, int index);  // 23
    bool (*GET_RValue)(RValue* dest, RValue* value, VXObjectBase* object, int index, bool forWrite,
                       bool grow);                                                                              // 24
    void (*COPY_RValue)(RValue* dest, const RValue* source);                                                    // 25
    // Already stripped of the top byte, so the result can be compared with the kind constants
    // directly.
    uint32_t (*KIND_RValue)(const RValue* v);                                                                   // 26
    // Also resets the value to undefined, so it can be filled again afterwards.
    void (*FREE_RValue)(RValue* v);                                                                             // 27
    void (*VXCreateString)(RValue* dest, const char* text);                                                     // 28
    // The numbers are copied, so values may be a temporary array; it is not read when count is 0
    // or less.
    void (*CreateArrayFromDoubles)(RValue* dest, int count, const double* values);                              // 29
    int (*Script_Find_Id)(const char* name);                                                                    // 30
    // result comes before args, the reverse of Extension_Call_DLL_Function. Both are RValue
    // pointers, so the compiler does not notice a swap.
    bool (*Script_Perform)(int id, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args);  // 31
    bool (*Code_Function_Find)(const char* name, int* index);                                                   // 32
    // data is handed on with the request together with the two callbacks, so what it points to has
    // to outlive this call.
    void (*HTTP_Get)(const char* url, VXHttpProcess process, VXHttpCleanup cleanup, void* data);                // 33
    void (*HTTP_Post)(const char* url, const char* body, VXHttpProcess process, VXHttpCleanup cleanup,
                      void* data);  // 34
    void (*HTTP_Request)(const char* url, const char* method, const char* headers, const char* body,
                         VXHttpProcess process, VXHttpCleanup cleanup, void* data, int bodyLength);  // 35
    int (*ASYNCFunc_SpriteAdd)(HTTP_REQ_CONTEXT* request, void* data, int* mapIndex);                // 36
    void (*ASYNCFunc_SpriteCleanup)(HTTP_REQ_CONTEXT* request);                                      // 37
    // The four numbers are, in order, x origin, y origin, frame count and flags.
    void (*CreateSpriteAsync)(int* sprite, int a, int b, int c, int d);                              // 38
    int64_t (*Timing_Time)();                                                                        // 39
    void (*Timing_Sleep)(int64_t microseconds, bool precise);                                        // 40
    // Each mutex needs one MutexDestroy, called when no thread holds it any more.
    Mutex* (*MutexCreate)(const char* name);                                                         // 41
    void (*MutexDestroy)(Mutex* mutex);                                                              // 42
    // Lock and unlock dereference the mutex, so null is not allowed here.
    void (*MutexLock)(Mutex* mutex);                                                                 // 43
    void (*MutexUnlock)(Mutex* mutex);                                                               // 44
    void (*CreateAsynEventWithDSMap)(int map, int subtype);                                          // 45
    void (*CreateAsynEventWithDSMapAndBuffer)(int map, int buffer, int subtype);                     // 46
    int (*CreateDsMap)(int count, ...);                                                              // 47
    bool (*DsMapAddDouble)(int map, const char* key, double value);                                  // 48
    bool (*DsMapAddString)(int map, const char* key, const char* text);                              // 49
    bool (*DsMapAddInt64)(int map, const char* key, int64_t value);                                  // 50
    // After true the module owns *data and releases it with VXFree; null with size 0 stands for an
    // empty buffer. After false neither output has been written, so they must not be read unless
    // the module set them itself.
    bool (*BufferCopyContent)(int buffer, void** data, int* size);                                   // 51
    // Bytes come from the start of data, and destOffset applies to the buffer. The result is -1
    // when the handle names no buffer.
    int (*BufferWriteContent)(int buffer, int destOffset, const void* data, int size, bool flagA,
                              bool flagB);                                            // 52
    int (*CreateBuffer)(int size, int type, int alignment);                           // 53
    // Never null in a filled table, as it is the address of a variable of the runtime. It is read
    // through the pointer, not called.
    int* g_LiveConnection;                                                            // 54
    int32_t* g_HTTP_ID;                                                               // 55
    int (*dsListCreate)();                                                            // 56
    void (*dsMapAddList)(int map, const char* key, int list);                         // 57
    void (*dsListAddMap)(int list, int map);                                          // 58
    void (*dsMapClear)(int map);                                                      // 59
    void (*dsListClear)(int list);                                                    // 60
    bool (*BundleFileExists)(const char* name);                                       // 61
    // size is the capacity of out. The name may be used only after true, which also guarantees
    // that it is not empty.
    bool (*MakeBundleFileName)(char* out, int size, const char* name);                // 62
    bool (*SaveFileExistsForExtension)(const char* name);                             // 63
    bool (*MakeSaveFileName)(char* out, int size, const char* name);                  // 64
    // out needs four bytes for every three input bytes begun, plus four: 3 bytes need 8, and 10
    // need 20. With less room the answer is false and out is not written.
    bool (*Base64EncodeToBuffer)(const void* data, int length, char* out, int size);  // 65
    void (*dsListAddInt64)(int list, int64_t value);                                  // 66
    // Entries 67 to 70 skip a path that is already listed, so a module may repeat them; entry 83
    // adds without that check.
    void (*AddLoadWhitelistDirectory)(const char* path);                              // 67
    void (*AddLoadWhitelistFile)(const char* path);                                   // 68
    void (*AddSaveWhitelistDirectory)(const char* path);                              // 69
    void (*AddSaveWhitelistFile)(const char* path);                                   // 70
    const char* (*KindName)(const RValue* v);                                         // 71
    void (*DsMapAddBool)(int map, const char* key, bool value);                       // 72
    // Does nothing for a null key or an unknown map, and has no result to tell so.
    void (*DsMapAddValue)(int map, const char* key, const RValue* value);             // 73
    void (*DsMapDestroy)(int map);                                                    // 74
    // dest must already be a valid value, for example an undefined one, because its old content is
    // released first.
    void (*StructCreate)(RValue* dest);                                               // 75
    // The StructAdd entries ignore a target that is null or not a struct, so a mistake there shows
    // up only as a missing member.
    void (*StructAddBool)(RValue* s, const char* name, bool value);                   // 76
    void (*StructAddDouble)(RValue* s, const char* name, double value);               // 77
    void (*StructAddInt)(RValue* s, const char* name, int32_t value);                 // 78
    void (*StructAddValue)(RValue* s, const char* name, const RValue* value);         // 79
    void (*StructAddString)(RValue* s, const char* name, const char* text);           // 80
    bool (*IsDirectoryInLoadWhitelist)(const char* path);                             // 81
    bool (*IsFileInSaveWhitelist)(const char* path);                                  // 82
    void (*AddToLoadWhitelist)(const char* path, bool isDirectory);                   // 83
    bool (*DirectoryExists)(const char* path);                                        // 84
    IBuffer* (*GetIBuffer)(int buffer);                                               // 85
    // A null buffer gives 0, the same as a position at the start; check the pointer from
    // GetIBuffer to tell them apart.
    int (*BufferTell)(IBuffer* buffer);                                               // 86
    void* (*BufferAddress)(IBuffer* buffer);                                          // 87
    const char* (*GetSavePrePend)();                                                  // 88
    void (*StructAddInt32)(RValue* s, const char* name, int32_t value);               // 89
    void (*StructAddInt64)(RValue* s, const char* name, int64_t value);               // 90
    // Null when s is not a struct, so the result has to be tested before use.
    RValue* (*StructGetMember)(RValue* s, const char* name);                          // 91
    // Call it once with a null count to learn the total, then with names of that size and *count
    // set to it. *count must be set before each call, since it limits how many names are written.
    int (*StructGetKeys)(RValue* s, const char** names, int* count);                  // 92
    // Raises the runtime error itself when the argument is no struct, then returns null; the
    // module only has to stop.
    RValue* (*GetStructArgument)(RValue* args, int i);                                // 93
    void (*extOptGetRValue)(RValue& dest, const char* package, const char* option);   // 94
    const char* (*extOptGetString)(const char* package, const char* option);          // 95
    double (*extOptGetReal)(const char* package, const char* option);                 // 96
    bool (*IsRunningFromIDE)();                                                       // 97
    int (*ArrayGetLength)(const RValue* v);                                           // 98
    const char* (*extGetVersion)(const char* package);                                // 99
};
// 100 * 8 = 800, so this also stops a build with 4-byte pointers, where the table would take 400
// bytes. It catches an added or lost entry, but not two that changed places.
static_assert(sizeof(VXRunnerInterface) == 800, "the runner interface is 100 pointer-sized entries");

// The exported helpers (handles are ds_map, ds_list and buffer indices).
extern "C" {
// C linkage allows no overloads, so each value type has its own function name. The handle is -1
// when the built-in gave no index.
int dsMapCreate();
void dsMapClear(int map);
// Stored as a real, which holds each 32-bit integer exactly.
void dsMapAddInt(int map, const char* key, int value);
void dsMapAddDouble(int map, const char* key, double value);
// Keeps all 64 bits, which a real could not do above 2^53.
void dsMapAddInt64(int map, const char* key, int64_t value);
void dsMapAddString(int map, const char* key, const char* text);
void dsMapAddPtr(int map, const char* key, void* pointer);
void dsMapAddRValue(int map, const char* key, const RValue* value);
void dsMapAddList(int map, const char* key, int list);
int dsListCreate();
void dsListClear(int list);
void dsListAddInt(int list, int value);
void dsListAddInt64(int list, int64_t value);
void dsListAddDouble(int list, double value);
void dsListAddString(int list, const char* text);
// Also marks the new element as a map; dsListAddInt with the same handle would leave a plain
// number.
void dsListAddMap(int list, int map);
// The element's text when it is a string (not a copy; do not free), else null.
const char* dsListGetValueString(int list, int pos);
// The element's value when it is a real (other kinds give their raw payload).
double dsListGetValueDouble(int list, int pos);
// 0 for an unknown list as well as for an empty one.
int dsListGetSize(int list);
// Stores the buffer's size (not its used size) through `size`; nothing is
// stored through `second`.
bool bufferGetContents(int buffer, void** second, int* size);
// Grow buffers only: true when the buffer's size now equals newSize.
bool bufferResize(int buffer, int newSize);
}
