// The native module the extension tests load (libkvexttest.so, built beside
// the test programs and tavrin). It uses only the runner interface and the
// program's exported helpers, as a real module does.
//
// Plain functions, one per signature: kvx_<n>_<kinds>_<r> with n arguments
// of kinds d (double) / t (text) and result r; kvx_n<n>_<r> for 5..16
// doubles. Each writes "<kind><value>,..." to the echo (kvx_last) and
// returns it (text result) or the checksum sum((i + 1) * v_i), a text
// counting as 100 + its length (double result), so a wrong register class
// shows.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "runtime/ext/runner_interface.h"

// A module carries its own picture of the runtime's 16-byte value.
struct RValue {
    // The three members share the same eight bytes, and with the two 32-bit fields after them they
    // make up the 16 bytes. Order and widths must match the runtime's own value, because table
    // functions read and write these objects through plain pointers.
    union {
        double val;
        int64_t v64;
        void* ptr;
    };
    uint32_t flags;
    // Says how the union is to be read. This module builds only two kinds itself: 0 for a real,
    // with the number in val, and 5 for undefined.
    uint32_t kind;
};

namespace {

// All zero until VXExtensionInitialise fills it, so whatever calls through it needs that to have
// run first. The numbered echo functions do not touch it.
VXRunnerInterface g_table;  // copied: the runtime's table lives only during the call
size_t g_tableSize = 0;
// Globals because their c_str() is handed out to callers after the function has returned. Such a
// pointer holds only until the string is next assigned, so a caller that needs the text longer has
// to copy it.
std::string g_echo, g_text;
int g_map = -1, g_buffer = -1;

// Collects one call's arguments. Both Add overloads advance the same i, so text and weights follow
// the argument's position whatever its kind. For example 1.5 then "ab" gives the text "d1.5,tab"
// and the sum 1 * 1.5 + 2 * 102 = 205.5.
struct Echo {
    std::string text;
    double sum = 0;
    int i = 0;
    void Add(double v) {
        char part[64];
        std::snprintf(part, sizeof part, "%sd%g", i ? "," : "", v);
        text += part;
        // The weight by position makes exchanged arguments visible: (1, 2) sums to 5 but (2, 1) to
        // 4.
        sum += (i + 1) * v;
        ++i;
    }
    void Add(const char* s) {
        // A null text is echoed as "(null)" and counts as plain 100 in the sum, the same as an
        // empty one; only the echo tells them apart.
        text += (i ? ",t" : "t") + std::string(s ? s : "(null)");
        sum += (i + 1) * (100.0 + (s ? double(std::strlen(s)) : 0));
        ++i;
    }
};

// R is given explicitly and the argument types are deduced, so overload resolution picks the right
// Add for each. The comma fold runs left to right, which keeps the echo in argument order; with no
// arguments it does nothing, leaving an empty text and the sum 0.
template <class R, class... A>
R Run(A... args) {
    Echo e;
    (e.Add(args), ...);
    // Stored for both result kinds, so kvx_last can show the arguments after a call that returned
    // only the checksum. The text result must also point here, since e is gone once Run returns.
    g_echo = e.text;
    // The choice has to be made at compile time: a double and a const char* do not convert to each
    // other, so an ordinary if would not compile for either R.
    if constexpr (std::is_same_v<R, double>)
        return e.sum;
    else
        return g_echo.c_str();
}

}  // namespace

using RT_d = double;
using RT_t = const char*;
using A_d = double;
using A_t = const char*;

// The kind letters are pasted into both the type alias and the symbol name, so a name cannot
// disagree with its signature. extern "C" keeps the symbol unmangled, so it can be looked up by
// exactly this name.
#define KVX0(r) \
    extern "C" RT_##r kvx_0__##r() { return Run<RT_##r>(); }
// KVX1(t, d), for example, defines double kvx_1_t_d(const char* x0).
#define KVX1(a, r) \
    extern "C" RT_##r kvx_1_##a##_##r(A_##a x0) { return Run<RT_##r>(x0); }
#define KVX2(a, b, r) \
    extern "C" RT_##r kvx_2_##a##b##_##r(A_##a x0, A_##b x1) { return Run<RT_##r>(x0, x1); }
#define KVX3(a, b, c, r) \
    extern "C" RT_##r kvx_3_##a##b##c##_##r(A_##a x0, A_##b x1, A_##c x2) { return Run<RT_##r>(x0, x1, x2); }
#define KVX4(a, b, c, d, r)                                                              \
    extern "C" RT_##r kvx_4_##a##b##c##d##_##r(A_##a x0, A_##b x1, A_##c x2, A_##d x3) { \
        return Run<RT_##r>(x0, x1, x2, x3);                                              \
    }
// Appends the result kind as the last macro argument, so one list of argument kinds yields two
// functions, one returning a double and one a text.
#define BOTH(M, ...) M(__VA_ARGS__, d) M(__VA_ARGS__, t)
#define K1(a) BOTH(KVX1, a)
#define K2(a, b) BOTH(KVX2, a, b)
#define K3(a, b, c) BOTH(KVX3, a, b, c)
#define K4(a, b, c, e) BOTH(KVX4, a, b, c, e)
// From here each helper fixes one more argument kind, trying d and t. K2a(d) becomes K2(d, d)
// K2(d, t), which is four functions; K4c(d) reaches eight argument lists and so sixteen functions.
#define K2a(a) K2(a, d) K2(a, t)
#define K3a(a, b) K3(a, b, d) K3(a, b, t)
#define K3b(a) K3a(a, d) K3a(a, t)
#define K4a(a, b, c) K4(a, b, c, d) K4(a, b, c, t)
#define K4b(a, b) K4a(a, b, d) K4a(a, b, t)
#define K4c(a) K4b(a, d) K4b(a, t)

// These lines cover every mix of kinds for zero to four arguments: 2, 4, 8, 16 and 32 functions,
// 62 in all.
KVX0(d)
KVX0(t)
K1(d)
K1(t)
K2a(d) K2a(t) K3b(d) K3b(t) K4c(d) K4c(t)
#define P5 double x0, double x1, double x2, double x3, double x4
#define V5 x0, x1, x2, x3, x4
#define P6 P5, double x5
#define V6 V5, x5
#define P7 P6, double x6
#define V7 V6, x6
#define P8 P7, double x7
#define V8 V7, x7
#define P9 P8, double x8
#define V9 V8, x8
#define P10 P9, double x9
#define V10 V9, x9
#define P11 P10, double x10
#define V11 V10, x10
#define P12 P11, double x11
#define V12 V11, x11
#define P13 P12, double x12
#define V13 V12, x12
#define P14 P13, double x13
#define V14 V13, x13
#define P15 P14, double x14
#define V15 V14, x14
#define P16 P15, double x15
#define V16 V15, x15
#define KVXN(n, r) \
    extern "C" RT_##r kvx_n##n##_##r(P##n) { return Run<RT_##r>(V##n); }
#define KN(n) KVXN(n, d) KVXN(n, t)
    KN(5) KN(6) KN(7) KN(8) KN(9) KN(10) KN(11) KN(12) KN(13) KN(14) KN(15) KN(16)

        extern "C" const char* kvx_last() {
    return g_echo.c_str();
}

// ---------------------------------------------------------------------------
// The runner interface
// ---------------------------------------------------------------------------

// Keeps the table, and builds a ds_map, a struct, a buffer and a mutex of
// its own through it (the map's index: what kvx_state reports).
void VXExtensionInitialise(const VXRunnerInterface* table, size_t size) {
    g_tableSize = size;
    std::memcpy(&g_table, table, sizeof g_table);
    // The leading count is followed by that many triples of key, number and text. The number must
    // be written as a double: nothing converts an int passed through variadic arguments.
    g_map = g_table.CreateDsMap(1, "made", 1.0, nullptr);
    g_table.DsMapAddString(g_map, "by", "VXExtensionInitialise");
    // Kept for later calls: kvx_tour copies this buffer's content, writes to it and asks for its
    // position.
    g_buffer = g_table.CreateBuffer(16, 1, 1);
    const char bytes[] = "abc";
    // The length 3 leaves out the terminator that the array bytes also holds.
    g_table.BufferWriteContent(g_buffer, 0, bytes, 3, true, false);
    // Three bytes encode to four characters, here "YWJj", so with the terminator the text fits in
    // 8.
    char encoded[8];
    g_table.Base64EncodeToBuffer(bytes, 3, encoded, sizeof encoded);
    g_table.DsMapAddString(g_map, "base64", encoded);
    Mutex* mutex = g_table.MutexCreate("kvexttest");
    g_table.MutexLock(mutex);
    g_table.MutexUnlock(mutex);
    g_table.MutexDestroy(mutex);
    // Starts as undefined, so StructCreate is not given a value that seems to hold something
    // already.
    RValue st{};
    st.kind = 5;
    g_table.StructCreate(&st);
    g_table.StructAddString(&st, "by", "init");
    // VXGetString takes an argument array and an index, so a single value is passed as an array of
    // one with index 0. The member is read before st is freed, as it belongs to that struct.
    const RValue* member = g_table.StructGetMember(&st, "by");
    g_table.DsMapAddString(g_map, "struct", member ? g_table.VXGetString(member, 0) : "none");
    g_table.FREE_RValue(&st);
}

// Returned as a double because plain functions exchange only doubles and texts.
extern "C" double kvx_table_size() { return double(g_tableSize); }
extern "C" const char* kvx_init_text() { return g_text.c_str(); }

// Runner-style: "argc=<n> sum=<sum of the reals>" of any number of arguments.
void kvx_runner(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Arguments 1, 2 and 3.5 give "argc=3 sum=6.5"; no arguments give "argc=0 sum=0".
    double sum = 0;
    for (int i = 0; i < argc; ++i) sum += g_table.VXGetReal(args, i);
    char text[64];
    std::snprintf(text, sizeof text, "argc=%d sum=%g", argc, sum);
    g_table.VXCreateString(&result, text);
}

// Runner-style: raises a runtime error through the table.
void kvx_fail(RValue&, CInstance*, CInstance*, int, RValue*) { g_table.VXError("kvx_fail %d", 7); }

// Runner-style: a struct argument 0 through the table (raises otherwise).
void kvx_struct_arg(RValue&, CInstance*, CInstance*, int, RValue* args) { g_table.GetStructArgument(args, 0); }

// Runner-style: reports what the init function made and g_text.
void kvx_state(RValue& result, CInstance*, CInstance*, int, RValue*) {
    char text[128];
    std::snprintf(text, sizeof text, "size=%zu map=%d buffer=%d text=%s", g_tableSize, g_map, g_buffer, g_text.c_str());
    g_table.VXCreateString(&result, text);
}

// Start and end functions (logged), and the options.ini one.
extern "C" double kvx_start() {
    // Printing g_text shows whether an init function had set the text before the start function
    // ran; the parentheses are empty if not.
    g_table.ReleaseConsoleOutput("kvexttest start %d (%s)\n", 1, g_text.c_str());
    return 0;
}
extern "C" double kvx_end() {
    g_table.ReleaseConsoleOutput("kvexttest end %d\n", 2);
    return 0;
}
extern "C" double PreGraphicsInitialisation(const char* argument) {
    // A std::string must not be assigned a null pointer, so null gets a visible text of its own.
    g_text = argument ? argument : "(null)";
    return 0;
}
// Exported only in the runner-style form: its one argument is the text.
void kvx_runner_init(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    // The count is recorded so a wrong one shows, and args is read only when it is exactly one:
    // "runner:1:abc" for the text abc, "runner:0:" for no argument.
    g_text = "runner:" + std::to_string(argc) + ":" + (argc == 1 ? g_table.VXGetString(args, 0) : "");
}

// Called by the runtime with four entry points when defined.
using AsyncWithMap = int (*)(int, int);
using MapMaker = int (*)(int, ...);
using MapAddNumber = bool (*)(int, const char*, double);
using MapAddText = bool (*)(int, const char*, const char*);
// The entry points arrive untyped, so the aliases above must match the real signatures exactly;
// the compiler cannot check these casts. The map is filled before the last call, which passes on
// just its index.
extern "C" void kvx_RegisterCallbacks(void* async, void* create, void* addNumber, void* addText) {
    const int map = reinterpret_cast<MapMaker>(create)(1, "k", 2.0, nullptr);
    reinterpret_cast<MapAddNumber>(addNumber)(map, "n", 3.0);
    reinterpret_cast<MapAddText>(addText)(map, "t", "four");
    reinterpret_cast<AsyncWithMap>(async)(map, 70);
}

// ---------------------------------------------------------------------------
// The tour: every entry of the table and every exported helper once.
// ---------------------------------------------------------------------------

namespace {

RValue Undefined() {
    RValue v{};
    v.kind = 5;
    return v;
}
// The kind stays 0 from the zero initialisation, which is what marks a real.
RValue Real(double d) {
    RValue v{};
    v.val = d;
    return v;
}

std::string g_log;
// Appends one formatted entry and a semicolon, so Log("strdup=%s", "dup") adds "strdup=dup;". An
// entry longer than 255 characters is cut. The text is formatted at once, so callers may free
// their arguments right afterwards.
void Log(const char* format, ...) {
    char part[256];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(part, sizeof part, format, ap);
    va_end(ap);
    g_log += part;
    g_log += ";";
}

// Both callbacks do nothing: the tour looks at the request counters, not at the replies.
int HttpProcess(HTTP_REQ_CONTEXT*, void*, int*) { return 0; }
void HttpCleanup(HTTP_REQ_CONTEXT*) {}

}  // namespace

// Runner-style, arguments: a struct, an array, a string, the real 2.5, true,
// an int64 (1 << 40), a pointer, a URL; the result is the log of what each
// entry answered.
void kvx_tour(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const VXRunnerInterface& t = g_table;
    g_log.clear();
    // Arguments up to args[7] are read below without further checks. With fewer, result is left
    // untouched.
    if (argc < 8) return;
    t.VXprintf("kvx tour %d\n", 0);
    t.ReleaseConsoleOutput("kvx release %s\n", "ok");
    t.ShowMessage("kvx message");
    char* block = static_cast<char*>(t.VXAlloc(8));
    // Reallocation may move the block, so the old pointer is replaced by the returned one.
    block = static_cast<char*>(t.VXRealloc(block, 16));
    char* copy = t.VXStrDup("dup");
    Log("strdup=%s", copy);
    t.VXFree(copy);
    t.VXFree(block);
    // The int64 argument, 1 << 40, does not fit in 32 bits, so it is read only as 64 bits. The
    // cast makes it match %lld whatever type int64_t is.
    Log("bool=%d float=%g real=%g int32=%d uint32=%u int64=%lld", t.VXGetBool(args, 4), double(t.VXGetFloat(args, 3)),
        t.VXGetReal(args, 3), t.VXGetInt32(args, 3), t.VXGetUint32(args, 3), (long long)t.VXGetInt64(args, 5));
    // Pointers are compared rather than printed, since addresses change from run to run and the
    // log has to stay comparable.
    Log("ptr=%d ptrorint=%d string=%s", t.VXGetPtr(args, 6) == args[6].ptr,
        t.VXGetPtrOrInt(args, 6) == int64_t(intptr_t(args[6].ptr)), t.VXGetString(args, 2));
    Log("BOOL=%d REAL=%g PTR=%d INT64=%lld INT32=%d hash=%d", t.BOOL_RValue(&args[4]), t.REAL_RValue(&args[3]),
        t.PTR_RValue(&args[6]) == intptr_t(args[6].ptr), (long long)t.INT64_RValue(&args[5]), t.INT32_RValue(&args[3]),
        t.HASH_RValue(&args[2]) != 0);

    RValue array = Undefined(), nine = Real(9), cell = Undefined();
    const double values[] = {1, 2, 3};
    t.CreateArrayFromDoubles(&array, 3, values);
    // Overwrites the 2 at index 1, so reading 9 back proves that both the write and the read
    // reached that element.
    t.SET_RValue(&array, &nine, nullptr, 1);
    t.GET_RValue(&cell, &array, nullptr, 1, false, false);
    Log("array=%d cell=%g notarray=%d", t.ArrayGetLength(&array), cell.val, t.ArrayGetLength(&args[3]));
    t.FREE_RValue(&array);
    RValue copied = Undefined(), made = Undefined();
    // The copy is released on its own below; args[2] stays the caller's and is not freed here.
    t.COPY_RValue(&copied, &args[2]);
    Log("kind=%u kindname=%s", t.KIND_RValue(&copied), t.KindName(&copied));
    t.FREE_RValue(&copied);
    t.VXCreateString(&made, "made");
    // Reads the kind after the release on purpose, to log what FREE_RValue leaves in the value.
    Log("freed=%u", copied.kind);
    t.FREE_RValue(&made);

    int index = -1;
    RValue performed = Undefined();
    Log("script=%d perform=%d found=%d", t.Script_Find_Id("kvx_no_script"),
        t.Script_Perform(-5, nullptr, nullptr, 0, &performed, nullptr), t.Code_Function_Find("ds_map_create", &index));
    t.FREE_RValue(&performed);
    // The counter belongs to the runtime and may have been moved by earlier requests, so the log
    // gets the difference over the three calls below.
    const int httpBefore = *t.g_HTTP_ID;
    t.HTTP_Get(t.VXGetString(args, 7), HttpProcess, HttpCleanup, nullptr);
    t.HTTP_Post(t.VXGetString(args, 7), "a=1", HttpProcess, HttpCleanup, nullptr);
    t.HTTP_Request(t.VXGetString(args, 7), "PUT", "X-Kv: 1\r\n", "body", HttpProcess, HttpCleanup, nullptr, 4);
    Log("http=%d live=%d", *t.g_HTTP_ID - httpBefore, *t.g_LiveConnection);
    int sprite = -1;
    t.CreateSpriteAsync(&sprite, 1, 2, 1, 0);
    Log("sprite=%d", sprite);
    const int64_t before = t.Timing_Time();
    t.Timing_Sleep(0, false);
    Mutex* m = t.MutexCreate("tour");
    t.MutexLock(m);
    t.MutexUnlock(m);
    t.MutexDestroy(m);
    t.MutexDestroy(nullptr);
    // Only the order of the two readings is logged, as the times themselves differ on every run.
    Log("time=%d", t.Timing_Time() >= before);

    // The count 2 must equal the number of triples that follow, because a variadic callee cannot
    // find out how many were passed.
    const int map = t.CreateDsMap(2, "a", 1.0, nullptr, "b", 0.0, "bee");
    t.DsMapAddDouble(map, "d", 4.5);
    t.DsMapAddString(map, "s", "text");
    t.DsMapAddInt64(map, "i", int64_t(1) << 40);
    t.DsMapAddBool(map, "flag", true);
    RValue value = Real(6);
    t.DsMapAddValue(map, "v", &value);
    t.DsMapAddValue(map, nullptr, &value);
    const int list = t.dsListCreate();
    t.dsListAddInt64(list, 7);
    t.dsListAddMap(list, dsMapCreate());
    t.dsMapAddList(map, "list", list);
    t.CreateAsynEventWithDSMap(map, 70);
    const int events = t.CreateDsMap(0);
    t.CreateAsynEventWithDSMapAndBuffer(events, t.CreateBuffer(4, 1, 1), 70);

    void* data = nullptr;
    int size = -1;
    // The content comes back in a block that the caller releases with VXFree. data starts as null
    // so that the log line can tell when nothing was delivered, and %.3s stops after three bytes
    // because buffer content need not end in a zero.
    const bool copiedContent = t.BufferCopyContent(g_buffer, &data, &size);
    Log("copy=%d size=%d data=%.3s", copiedContent, size, data ? static_cast<const char*>(data) : "");
    t.VXFree(data);
    // Written at offset 3, behind the "abc" from the init function, so the three bytes logged
    // above stay the same if the tour runs again.
    Log("write=%d missing=%d", t.BufferWriteContent(g_buffer, 3, "de", 2, false, false) >= 0,
        t.BufferWriteContent(-1, 0, "x", 1, false, false));
    IBuffer* buffer = t.GetIBuffer(g_buffer);
    Log("tell=%d address=%d", t.BufferTell(buffer), t.BufferAddress(buffer) != nullptr);

    char path[1024];
    Log("bundle=%d save=%d", t.BundleFileExists("kvx_missing.txt"), t.SaveFileExistsForExtension("kvx_missing.txt"));
    Log("bundlename=%d savename=%d", t.MakeBundleFileName(path, sizeof path, "kvx.txt"),
        t.MakeSaveFileName(path, sizeof path, "kvx.txt"));
    char encoded[8];
    Log("base64=%d:%s short=%d", t.Base64EncodeToBuffer("xyz", 3, encoded, 8), encoded,
        t.Base64EncodeToBuffer("xyz", 3, encoded, 7));
    t.AddLoadWhitelistDirectory("/tmp/kvx_load");
    t.AddLoadWhitelistFile("/tmp/kvx_load_file.txt");
    t.AddSaveWhitelistDirectory("/tmp/kvx_save");
    t.AddSaveWhitelistFile("/tmp/kvx_save_file.txt");
    t.AddToLoadWhitelist("/tmp/kvx_other", true);
    Log("loaddir=%d savefile=%d other=%d dir=%d", t.IsDirectoryInLoadWhitelist("/tmp/kvx_load"),
        t.IsFileInSaveWhitelist("/tmp/kvx_save_file.txt"), t.IsDirectoryInLoadWhitelist("/tmp/kvx_other"),
        t.DirectoryExists("/tmp"));
    Log("saveprepend=%d", t.GetSavePrePend() != nullptr);

    RValue st = Undefined();
    t.StructCreate(&st);
    t.StructAddBool(&st, "b", true);
    t.StructAddDouble(&st, "d", 1.5);
    t.StructAddInt(&st, "i", 3);
    t.StructAddValue(&st, "v", &value);
    t.StructAddString(&st, "s", "str");
    t.StructAddInt32(&st, "i32", 4);
    t.StructAddInt64(&st, "i64", 5);
    const char* names[2] = {};
    // Goes in as the room in names and is logged afterwards as the number stored. Seven members
    // were added, so the total can be larger than the two that fit.
    int wanted = 2;
    const int total = t.StructGetKeys(&st, names, &wanted);
    const RValue* member = t.StructGetMember(&st, "d");
    // Has to come before the release of st, which owns the member; -1 stands for a member that was
    // not found.
    Log("keys=%d stored=%d member=%g", total, wanted, member ? member->val : -1);
    t.FREE_RValue(&st);
    Log("structarg=%d", t.GetStructArgument(args, 0) == &args[0]);

    RValue option = Undefined();
    t.extOptGetRValue(option, "KvTest", "greeting");
    Log("option=%u text=%s real=%g version=%s ide=%d", option.kind, t.extOptGetString("KvTest", "greeting"),
        t.extOptGetReal("KvTest", "rate"), t.extGetVersion("KvTest"), t.IsRunningFromIDE());
    t.FREE_RValue(&option);

    // The helpers the program exports by name.
    const int m2 = dsMapCreate();
    dsMapAddInt(m2, "i", 1);
    dsMapAddDouble(m2, "d", 2.5);
    dsMapAddInt64(m2, "l", 3);
    dsMapAddString(m2, "s", "four");
    dsMapAddPtr(m2, "p", nullptr);
    dsMapAddRValue(m2, "v", &value);
    const int l2 = dsListCreate();
    dsListAddInt(l2, 1);
    dsListAddDouble(l2, 2.5);
    dsListAddString(l2, "three");
    // List positions count from zero, so 2 is "three" and 1 is 2.5. Logged before the clear below
    // empties the list.
    Log("size=%d text=%s double=%g", dsListGetSize(l2), dsListGetValueString(l2, 2), dsListGetValueDouble(l2, 1));
    dsListClear(l2);
    dsMapAddList(m2, "l", l2);
    dsMapClear(m2);
    t.dsMapClear(m2);
    t.dsListClear(list);
    t.DsMapDestroy(m2);
    int bufferSize = 0;
    const int grow = t.CreateBuffer(8, 1, 1);
    // Taken in a statement of its own so that the size is the one from before bufferResize; C++
    // does not fix the order in which one call's arguments are evaluated.
    const bool contents = bufferGetContents(grow, nullptr, &bufferSize);
    Log("contents=%d:%d resize=%d", contents, bufferSize, bufferResize(grow, 32));
    t.VXCreateString(&result, g_log.c_str());
}
