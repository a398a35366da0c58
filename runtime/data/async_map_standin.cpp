// Stand-in until the ds_map table lands: result maps in a table of their own
// (string keys, real or string values, insertion order). Indices behave as
// map slots do: the lowest free slot is reused.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/core/threads.h"
#include "runtime/data/async_map.h"
#include "runtime/script/string.h"

namespace {

// Entries are searched from the front. The keys free themselves, but the values must be released
// by hand, which the destructor does.
struct StandInMap {
    std::vector<std::pair<std::string, RValue>> entries;
    ~StandInMap()
    {
        for (auto& e : entries) FREE_RValue(&e.second);
    }
};

// Guards the slot table and the contents of every map in it.
Mutex& TableMutex()
{
    static Mutex mutex("DsMutex");
    return mutex;
}
// The position in this table is the map index, and a null pointer marks a free slot. Touch it only
// with TableMutex held.
std::vector<std::unique_ptr<StandInMap>>& Table()
{
    static std::vector<std::unique_ptr<StandInMap>> table;
    return table;
}

// Call with TableMutex held. Negative, out-of-range and freed indices all give null.
StandInMap* Find(int map)
{
    auto& t = Table();
    if (map < 0 || size_t(map) >= t.size()) return nullptr;
    return t[size_t(map)].get();
}

// Takes over `value` when stored; `stored` tells the caller which.
bool Add(int map, const char* key, const RValue& value, bool& stored)
{
    stored = false;
    if (key == nullptr) return false;
    MutexHolder hold(&TableMutex());
    StandInMap* m = Find(map);
    if (m == nullptr) return false;
    // A key that is already present keeps its old value. The answer is still true, but `stored`
    // stays false, so the caller keeps ownership of the new value.
    for (auto& e : m->entries)
        if (e.first == key) return true;
    m->entries.emplace_back(key, value);
    stored = true;
    return true;
}

// Call with TableMutex held. The pointer leads into the entry list, so a later add to the same map
// may invalidate it.
const RValue* Lookup(int map, const char* key)
{
    StandInMap* m = Find(map);
    if (m == nullptr || key == nullptr) return nullptr;
    for (auto& e : m->entries)
        if (e.first == key) return &e.second;
    return nullptr;
}

}  // namespace

int AsyncMap_Create()
{
    MutexHolder hold(&TableMutex());
    auto& t = Table();
    // With slots 0 and 2 in use the new map gets index 1; the table grows only when no slot is
    // free.
    for (size_t i = 0; i < t.size(); ++i)
        if (!t[i]) {
            t[i] = std::make_unique<StandInMap>();
            return int(i);
        }
    t.push_back(std::make_unique<StandInMap>());
    return int(t.size() - 1);
}

bool AsyncMap_Exists(int map)
{
    MutexHolder hold(&TableMutex());
    return Find(map) != nullptr;
}

bool AsyncMap_AddReal(int map, const char* key, double value)
{
    RValue v{};
    v.val = value;
    v.kind = VALUE_REAL;
    bool stored;
    return Add(map, key, v, stored);
}

bool AsyncMap_AddString(int map, const char* key, const char* text)
{
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    VXCreateString(&v, text != nullptr ? text : "");
    bool stored;
    bool ok = Add(map, key, v, stored);
    // After a bad map, a null key or a duplicate key the string still belongs to this function and
    // would leak without this.
    if (!stored) FREE_RValue(&v);
    return ok;
}

void AsyncMap_Destroy(int map, bool quiet)
{
    // Declared outside the locked block so that the map's values are released after the mutex is
    // dropped.
    std::unique_ptr<StandInMap> gone;
    {
        MutexHolder hold(&TableMutex());
        if (Find(map) != nullptr) gone = std::move(Table()[size_t(map)]);
    }
    if (!gone && !quiet)
        dbg_csol->Output("DestroyDsMap Attempting to destroy map that has already been destroyed %d\n", map);
}

bool AsyncMap_FindReal(int map, const char* key, double& value)
{
    MutexHolder hold(&TableMutex());
    const RValue* v = Lookup(map, key);
    // A value of another kind counts as missing, and `value` is left untouched.
    if (v == nullptr || KindOf(v) != VALUE_REAL) return false;
    value = v->val;
    return true;
}

bool AsyncMap_FindString(int map, const char* key, std::string& text)
{
    MutexHolder hold(&TableMutex());
    const RValue* v = Lookup(map, key);
    if (v == nullptr || KindOf(v) != VALUE_STRING) return false;
    text = RValueText(v);
    return true;
}

int AsyncMap_Count(int map)
{
    MutexHolder hold(&TableMutex());
    StandInMap* m = Find(map);
    // An existing empty map gives 0, so -1 means that there is no such map.
    return m != nullptr ? int(m->entries.size()) : -1;
}

void AsyncMap_ForEach(int map, AsyncMapVisitor visit, void* context)
{
    // The mutex is held during every visit. The key string is a temporary released right after the
    // visitor returns, so the visitor must not keep a bare pointer to it.
    MutexHolder hold(&TableMutex());
    StandInMap* m = Find(map);
    if (m == nullptr) return;
    for (auto& e : m->entries) {
        RValue key{};
        key.kind = VALUE_UNDEFINED;
        VXCreateString(&key, e.first.c_str());
        visit(context, key, e.second);
        FREE_RValue(&key);
    }
}
