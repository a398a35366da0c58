/*
 * Keeps the table of the game's scripts and runs scripts and built-in functions by number.
 * Script_Load fills the table from the data image, Script_Prepare then binds compiled entries and
 * runs the global code, and Script_Add appends scripts afterwards. The slot, entry and name
 * vectors grow in step, so one slot number indexes all three. The name lookup and the two search
 * caches are derived from them and are emptied with them by Script_Free. Script_Perform chooses
 * between a compiled entry, the bytecode interpreter and a built-in by the id's range and by what
 * the slot holds.
 */
#include "runtime/game/game_scripts.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "runtime/core/console.h"
#include "runtime/game/game_bytecode.h"
#include "runtime/game/game_data.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/vxrvalue.h"

int New_Room = -1;

namespace gamedata {

int Script_Main_number = 0;
std::vector<const char*> Script_Main_names;
std::vector<CScript*> g_scriptSlots;
std::vector<const SVXCodeEntry*> g_scriptEntries;

namespace {

constexpr char kScriptPrefix[] = "kvl_Script_";
constexpr size_t kScriptPrefixLength = sizeof kScriptPrefix - 1;

std::unordered_map<std::string, int> Script_Main_names_lookup;
// Both caches hold borrowed CScript pointers, with null standing for a remembered miss, so they
// must be cleared whenever scripts are added or deleted.
std::unordered_map<PFUNC_KVL_SCRIPT, CScript*> g_functionCache;
std::unordered_map<int, CScript*> g_indexCache;
// Owns the code blocks of the global scripts, which belong to no slot; Script_Free deletes them.
std::vector<CCode*> g_globalCode;

}  // namespace

CScript::~CScript() {
    if (m_ownsCode) delete m_pCode;
}

bool CScript::Compile() {
    // Bit 31 only marks a constructor, so it is masked off before indexing: 0x80000005 binds entry
    // 5. The default index -1 becomes 0x7FFFFFFF, which is beyond the table and leaves m_pFunc
    // null.
    const int index = int(uint32_t(m_codeIndex) & 0x7FFFFFFFu);
    m_pFunc = g_pKVLFuncs && index < g_nKVLFuncs ? &g_pKVLFuncs[index] : nullptr;
    const size_t slot = uint32_t(m_index) & 0x7FFFFFFFu;
    // Writes the entry only when the slot really holds this script, so compiling one that is not
    // in the table cannot overwrite another's entry.
    if (slot < g_scriptSlots.size() && g_scriptSlots[slot] == this) g_scriptEntries[slot] = m_pFunc;
    return true;
}

void Script_Init() {
    if (!g_scriptSlots.empty() || Script_Main_number)
        dbg_csol->Output("Script_Init called with Script_Main_number %d\n", Script_Main_number);
    Script_Free();
}

void Script_Load(const ImageView& im, uint32_t p, uint32_t) {
    Script_Free();
    const uint32_t n = im.Count(p, 4);
    Script_Main_number = int(n);
    g_scriptSlots.assign(n, nullptr);
    g_scriptEntries.assign(n, nullptr);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = im.Slot(p, i, 8);
        // The name list must be exactly i long here, because slot numbers index it directly.
        if (Script_Main_names.size() != i) VXError("Script_Main_names mismatch");
        if (!r) {
            Script_Main_names.push_back("Missing Func");
            continue;
        }
        // Read before allocating: a bad offset fails the load by throwing.
        const char* scriptName = im.Text(r);
        const int32_t codeIndex = im.I32(r + 4);
        auto* s = new CScript;
        s->m_pName = scriptName;
        s->m_codeIndex = codeIndex;
        // The slot number takes over the constructor bit of the code index: slot 4 with code index
        // 0x80000007 gives 0x80000004.
        s->m_index = int32_t(i | (uint32_t(s->m_codeIndex) & 0x80000000u));
        // Stored before the code block is made, so if that throws, Script_Free still finds and
        // deletes the script.
        g_scriptSlots[i] = s;
        // Its code block (the compiled entry, or the bytecode, of the index).
        s->m_pCode = new CCode(codeIndex, false);
        s->m_ownsCode = true;
        const char* name = s->m_pName ? s->m_pName : "";
        Script_Main_names.push_back(name);
        Script_Main_names_lookup[name] = int(i);
    }
}

bool Script_Prepare() {
    // All slots are bound before any global code runs, since that code may call scripts by number
    // through g_scriptEntries.
    for (CScript* s : g_scriptSlots)
        if (s) s->Compile();
    for (int32_t codeIndex : g_GameData.globalScripts) {
        auto* code = new CCode(codeIndex, false);
        // Listed before it runs, so Script_Free deletes the block however the execution ends.
        g_globalCode.push_back(code);
        // The remaining blocks are still created and kept; only their execution is skipped.
        if (New_Room == -100) continue;  // a script ended the game
        RValue result{};
        result.kind = VALUE_UNDEFINED;
        auto* global = reinterpret_cast<CInstance*>(g_pGlobal);
        Code_Execute(global, global, code, &result, 0);
        FREE_RValue(&result);
    }
    return true;
}

void Script_Free() {
    if (Script_Main_number || !g_globalCode.empty())
        dbg_csol->Output("Script_Free called with %d and global %d\n", Script_Main_number, int(g_globalCode.size()));
    // Deleting a script also deletes its code block when m_ownsCode is set; blocks passed to
    // Script_Add are left alone.
    for (auto it = g_scriptSlots.rbegin(); it != g_scriptSlots.rend(); ++it) delete *it;
    g_scriptSlots.clear();
    g_scriptEntries.clear();
    Script_Main_number = 0;
    Script_Main_names.clear();
    for (auto it = g_globalCode.rbegin(); it != g_globalCode.rend(); ++it) delete *it;
    g_globalCode.clear();
    Script_Main_names_lookup.clear();
    // Both caches point at the scripts just deleted, so keeping them would hand out dangling
    // pointers.
    g_functionCache.clear();
    g_indexCache.clear();
}

void FINALIZE_Script_Main() { Script_Free(); }

int Script_Add(const char* name, int codeIndex, CCode* code, bool constructor) {
    const int slot = Script_Main_number++;
    auto* s = new CScript;
    // The pointer is kept as it is, so the text must outlive the script.
    s->m_pName = name;
    s->m_index = slot | (constructor ? int32_t(0x80000000u) : 0);
    s->m_pCode = code;
    s->m_codeIndex = codeIndex;
    // Both vectors must grow before Compile, which writes the entry only if it finds this script
    // in its slot.
    g_scriptSlots.push_back(s);
    g_scriptEntries.push_back(nullptr);
    s->Compile();
    Script_Main_names.push_back(name ? name : "");
    if (name) Script_Main_names_lookup[name] = slot;
    g_functionCache.clear();  // cached misses may now be found
    g_indexCache.clear();
    return slot;
}

int Script_Find(const char* name) {
    if (!name) return -1;
    auto it = Script_Main_names_lookup.find(name);
    return it == Script_Main_names_lookup.end() ? -1 : it->second;
}

int Script_FindCodeName(const char* name) {
    const int slot = Script_Find(name);
    // An exact match wins, so the prefix is stripped only when the full name is not in the table.
    if (slot >= 0 || !name) return slot;
    for (const char* prefix : {kScriptPrefix, "kvl_GlobalScript_"}) {
        const size_t length = std::strlen(prefix);
        if (std::strncmp(name, prefix, length) == 0) return Script_Find(name + length);
    }
    return -1;
}

int Script_Find_Id(const char* name) {
    if (!name) return -1;
    // Matches the plain or the prefixed form: "foo" finds a script stored as "foo" or as
    // "kvl_Script_foo". The prefixed text is cut to 1023 characters.
    const std::string prefixed = (std::string(kScriptPrefix) + name).substr(0, 1023);
    // Searching from the end gives a repeated name its last slot, as the name lookup does. Slot 5
    // is returned as 100005.
    for (int i = Script_Main_number - 1; i >= 0; --i) {
        const CScript* s = g_scriptSlots[size_t(i)];
        if (s && s->m_pName && (prefixed == s->m_pName || std::strcmp(s->m_pName, name) == 0))
            return VX_SCRIPT_INDEX_BASE + i;
    }
    return -1;
}

int Script_Number() { return Script_Main_number; }

bool Script_Exists(int id) {
    // Accepts an id or a plain slot number: 100003 and 3 both mean slot 3.
    if (id >= VX_SCRIPT_INDEX_BASE) id -= VX_SCRIPT_INDEX_BASE;
    return Script_Data(id) != nullptr;
}

const char* Script_Name(int index) {
    const CScript* s = Script_Data(index);
    return s && s->m_pName ? s->m_pName : "<undefined>";
}

const char* Script_Id_Name(int id) {
    if (id >= VX_SCRIPT_INDEX_BASE) id -= VX_SCRIPT_INDEX_BASE;
    const char* name = Script_Name(id);
    // Returns a pointer into the stored name past the prefix, so nothing is allocated and the
    // caller must not free it.
    return std::strncmp(name, kScriptPrefix, kScriptPrefixLength) == 0 ? name + kScriptPrefixLength : name;
}

void Script_List(std::vector<int>& out) {
    // Appends to whatever the list already holds, and includes the ids of empty slots.
    for (int i = 0; i < Script_Main_number; ++i) out.push_back(VX_SCRIPT_INDEX_BASE + i);
}

namespace {

// A lookup by key through its cache (a miss is cached too): the first
// non-empty slot for which `match` holds.
template <class K, class F>
CScript* CachedFind(std::unordered_map<K, CScript*>& cache, K key, F match) {
    auto cached = cache.find(key);
    if (cached != cache.end()) return cached->second;
    CScript* found = nullptr;
    for (CScript* s : g_scriptSlots)
        if (s && match(s)) {
            found = s;
            break;
        }
    cache[key] = found;
    return found;
}

}  // namespace

CScript* Script_FindCallVXC(PFUNC_KVL_SCRIPT fn) {
    return CachedFind(g_functionCache, fn, [fn](CScript* s) { return s->m_pFunc && s->m_pFunc->pScript == fn; });
}

CScript* Script_FindCompileIndex(int codeIndex) {
    return CachedFind(g_indexCache, codeIndex, [codeIndex](CScript* s) {
        // Requires m_pVM, so a script without bytecode is passed over even when its code index is
        // equal.
        return s->m_pCode && s->m_pCode->m_pVM && s->m_pCode->m_codeIndex == codeIndex;
    });
}

namespace {

// Where the bytecode of code entry `index` lies in the image and the offset
// its code starts at inside it; false without such an entry.
bool EntryBytecode(int index, uint32_t* bytes, uint32_t* start) {
    const ImageView& im = g_GameData.image;
    if (!g_CodeEntries.table || index < 0 || uint32_t(index) >= g_CodeEntries.count) return false;
    try {
        const uint32_t e = im.Slot(g_CodeEntries.table, uint32_t(index), 8);
        if (!e) return false;
        if (!g_subFunctionsOption) {
            *bytes = e + 8;
            *start = 0;
            return true;
        }
        im.Need(e, 20);
        *bytes = uint32_t(int64_t(e) + 12 + im.I32(e + 12));
        *start = im.U32(e + 16);
        // The field at e + 12 is a signed distance from its own position: with e = 1000 and a
        // stored -200, the bytes start at 812.
        return true;
    } catch (const GameDataError&) {
        // An entry reaching outside the image counts as having no bytecode instead of ending the
        // search with an exception.
        return false;
    }
}

int CodeIndexOf(const CScript* s) { return int(uint32_t(s->m_codeIndex) & 0x7FFFFFFFu); }

}  // namespace

CScript* Script_Find_Parent(const char* name) {
    const int slot = Script_Find(name);
    CScript* s = slot >= 0 ? g_scriptSlots[size_t(slot)] : nullptr;
    if (!s || (s->m_pFunc && s->m_pFunc->pScript)) return nullptr;  // compiled: no bytecode to share
    uint32_t bytes = 0, start = 0;
    // A start of 0 means the code begins its own bytes, so the script is not nested in another
    // one.
    if (!EntryBytecode(CodeIndexOf(s), &bytes, &start) || start == 0) return nullptr;
    for (CScript* t : g_scriptSlots) {
        uint32_t tBytes = 0, tStart = 0;
        // The parent shares the same bytes and starts at 0: a function starting at 64 in the bytes
        // at 812 belongs to the script starting at 0 there.
        if (t && t != s && EntryBytecode(CodeIndexOf(t), &tBytes, &tStart) && tBytes == bytes && tStart == 0) return t;
    }
    return nullptr;
}

bool Script_Perform(int id, CInstance* self, CInstance* other, int argc, RValue* result, RValue* args) {
    if (id >= VX_SCRIPT_INDEX_BASE) {
        // Script_Entry binds the script if needed, so null means an empty slot, a number outside
        // the table or a script without compiled code.
        const PFUNC_KVL_SCRIPT fn = Script_Entry(id);
        if (!fn) {
            // A script of the data file's bytecode runs in the interpreter.
            CScript* s = Script_Data(id - VX_SCRIPT_INDEX_BASE);
            CCode* code = s ? s->m_pCode : nullptr;
            if (!code || !code->m_pVM || !g_CodeServices.execBytecode) return false;
            g_CodeServices.execBytecode(code, self, other, result, argc, args, 0);
            return true;
        }
        // Pointers to the arguments: on the stack for the usual few.
        constexpr int kStackPointers = 16;
        VXRValue* stackPointers[kStackPointers];
        std::vector<VXRValue*> heapPointers;
        VXRValue** pointers = stackPointers;
        if (argc > kStackPointers) {
            heapPointers.resize(size_t(argc));
            pointers = heapPointers.data();
        }
        // The pointers refer to the caller's own values, so a script that writes to a parameter
        // changes args.
        for (int i = 0; i < argc; ++i) pointers[i] = static_cast<VXRValue*>(&args[i]);
        Script_Run(fn, self, other, argc, result, args, pointers);
        return true;
    }
    if (id < 0 || id >= the_numb) return false;
    // Built-ins may call back into scripts and other built-ins, so the running arguments, their
    // count and the current function are saved here and put back after the call.
    RValue* savedArgs = Argument;
    const int savedCount = g_ArgumentCount;
    Argument = args;
    g_ArgumentCount = argc;
    RFunction* saved = g_pFunction;
    g_pFunction = &the_functions[id];
    SVXStackTrace record(the_functions[id].f_name, -1);
    the_functions[id].f_routine(*result, self, other, argc, args);
    g_pFunction = saved;
    Argument = savedArgs;
    g_ArgumentCount = savedCount;
    return true;
}

}  // namespace gamedata
