// Fuzz target: the runtime's rollback state images and encoded values (the
// rollback_* targets are the library's), as a state from another peer or a
// player's preferences bring them. Input: one byte of mode
// (bits 0-1: 0 the instances of an image read into free-standing instances
// without an id list; 1 one instance record read with an id list whose
// length is the next byte modulo 9, its ids the following s32 words; 2 one
// value on its own), then the bytes. Whatever reads is written again and,
// for a value, read and written once more: the two writings are equal
// (methods aside, see below). A value read twice from the same bytes gives
// two values that share no object, so nothing one reading leaves behind
// (a cached method given members or a self) reaches the next.
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/rollback/rollback_image.h"
#include "runtime/rollback/rollback_state.h"
#include "runtime/script/gc/array_proxy.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/object/method.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/array.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void MakeWorld() {
    static bool made = false;
    if (made) return;
    made = true;
    gamedata::CObjectKV* managed = gamedata::Object_Data(gamedata::Object_Add());
    managed->m_Flags |= gamedata::OBJECT_FLAG_MANAGED;
    gamedata::g_DummyObjectIndex = gamedata::Object_Add();
    std::atexit([] { gamedata::FINALIZE_Object_Main(); });
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) text += digits[b >> 4], text += digits[b & 15];
    return text;
}

// The objects and arrays a read value holds (instances are found by id,
// not read, and are left out).
void HeldObjects(const RValue* v, std::unordered_set<const void*>& seen) {
    const uint32_t kind = v->kind & KIND_MASK;
    if (kind == VALUE_ARRAY && v->pRefArray) {
        if (!seen.insert(v->pRefArray).second) return;
        for (int32_t i = 0; i < v->pRefArray->length; ++i) HeldObjects(&v->pRefArray->m_Array[i], seen);
        return;
    }
    if (kind != VALUE_OBJECT || !v->pObj || v->pObj->m_kind == OBJECT_KIND_INSTANCE) return;
    VXObjectBase* object = v->pObj;
    if (!seen.insert(object).second) return;
    if (object->m_vxvarsMap) object->m_vxvarsMap->ForEach([&](int, RValue* cell) { HeldObjects(cell, seen); });
    if (object->m_kind == OBJECT_KIND_SCRIPTREF) HeldObjects(&static_cast<CScriptRef*>(object)->m_boundSelf, seen);
}

void Run(const uint8_t* data, size_t size) {
    MakeWorld();
    kvfuzz::Input in(data, size);
    const int mode = in.Byte() & 3;
    if (mode == 0) {
        const std::string bytes = in.Rest();
        Rollback::ByteReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        std::vector<CInstance*> instances;
        const bool ok = Rollback::DeserializeInstances(reader, instances);
        KV_FUZZ_CHECK(ok != reader.Failed() || !ok);
        if (ok) {
            Rollback::ByteWriter out;
            Rollback::InstanceSerializingContext writer(instances);
            for (CInstance* inst : instances) writer.SerializeInstance(out, inst);
        }
        Rollback::FreeDetached(instances);
        return;
    }
    if (mode == 1) {
        const int n = in.Byte() % 9;
        std::vector<int32_t> ids;
        for (int i = 0; i < n; ++i) {
            uint32_t id = 0;
            for (int b = 0; b < 4; ++b) id |= uint32_t(in.Byte()) << (8 * b);
            ids.push_back(int32_t(id));
        }
        const std::string bytes = in.Rest();
        Rollback::ByteReader reader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        Rollback::InstanceDeserializingContext context(reader, ids);
        CInstance* inst = CInstance::Alloc(0, 0, 0, gamedata::g_DummyObjectIndex, false);
        AddGlobalObject(inst);
        if (context.DeserializeInstance(inst, true)) {
            Rollback::ByteWriter out;
            Rollback::InstanceSerializingContext writer({inst});
            writer.SerializeInstance(out, inst);
        }
        delete inst;
        return;
    }
    const std::string bytes = in.Rest();
    RValue value;
    std::string error;
    if (!Rollback::DeserializeValue(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &value, &error)) {
        KV_FUZZ_CHECK(!error.empty());
        return;
    }
    {
        RValue second;
        KV_FUZZ_CHECK(
            Rollback::DeserializeValue(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &second, &error));
        std::unordered_set<const void*> first, other;
        HeldObjects(&value, first);
        HeldObjects(&second, other);
        for (const void* object : other) KV_FUZZ_CHECK(!first.count(object));
        FREE_RValue(&second);
    }
    std::string writeError;
    const std::vector<uint8_t> once = Rollback::SerializeValue(&value, &writeError);
    FREE_RValue(&value);
    if (!writeError.empty()) return;
    RValue again;
    // A method stores the index its function gives back (MethodGetIndex),
    // which for some functions is none: such a method does not come back.
    if (!Rollback::DeserializeValue(once.data(), once.size(), &again, &error)) {
        KV_FUZZ_CHECK(error.find("method") != std::string::npos);
        return;
    }
    const std::vector<uint8_t> twice = Rollback::SerializeValue(&again, &writeError);
    FREE_RValue(&again);
    KV_FUZZ_CHECK_EQ(Hex(twice), Hex(once));
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
