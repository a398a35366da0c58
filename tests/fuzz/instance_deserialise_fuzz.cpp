// Fuzz target: instance records as a saved game holds them, read by
// CInstance::DeSerialise. Input: one byte of settings (bits 0-1 the buffer
// alignment 1, 2, 4 or 8; bit 2 join the object's list), then the record's
// bytes in a fixed buffer of exactly their size. A record that reads is
// written and read into a second instance, whose record read into a third
// gives the same bytes up to the variable list (whose order follows each
// map's layout) and the same count; the dump of every read instance runs.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/script/object/struct_vars_map.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/support/test_sprites.h"

namespace {

// Two objects (a solid, managed one with a sprite, a plain one) and sprites
// of every mask kind, made once.
void MakeWorld() {
    static bool made = false;
    if (made) return;
    made = true;
    for (int kind = 0; kind < 4; ++kind) {
        CSprite& s = testsprites::Add();
        s.m_bbox.right = s.m_bbox.bottom = 15;
        s.m_width = s.m_height = 16;
        s.m_xOrigin = 8;
        s.m_colCheck = kind;
        s.m_numFrames = 2;
        if (kind == 3) testsprites::NineSlice(s);
    }
    gamedata::CObjectKV* solid = gamedata::Object_Data(gamedata::Object_Add());
    solid->m_Flags |= gamedata::OBJECT_FLAG_SOLID | gamedata::OBJECT_FLAG_MANAGED;
    solid->m_SpriteIndex = 1;
    gamedata::Object_Add();
    // Freed before the table itself goes, so the leak check sees no loss.
    std::atexit([] {
        gamedata::FINALIZE_Object_Main();
        testsprites::Clear();
    });
}

// The record's bytes up to and including the variable count, or empty when
// writing raised an error (a box that is not finite).
std::vector<unsigned char> Written(CInstance* inst, int alignment, int* count) {
    Buffer_Standard out(64, eBuffer_Format_Grow, alignment);
    try {
        inst->Serialise(&out);
    } catch (const VXKVLException&) {
        return {};
    }
    const int n = inst->m_vxvarsMap ? inst->m_vxvarsMap->Count() : 0;
    *count = n;
    // The count is the last typed value before the list: find its end by
    // writing the record once more without variables.
    Buffer_Standard fixed(64, eBuffer_Format_Grow, alignment);
    StructVarsMap* vars = inst->m_vxvarsMap;
    inst->m_vxvarsMap = nullptr;
    inst->Serialise(&fixed);
    inst->m_vxvarsMap = vars;
    std::vector<unsigned char> bytes(out.m_pData, out.m_pData + fixed.m_usedSize);
    // Same fixed part, the count aside.
    KV_FUZZ_CHECK(fixed.m_usedSize <= out.m_usedSize);
    KV_FUZZ_CHECK(std::memcmp(out.m_pData, fixed.m_pData, fixed.m_usedSize - 4) == 0);
    return bytes;
}

std::string Hex(const std::vector<unsigned char>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 4 == 0 && i) text += ' ';
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

// A new instance reading what `inst` writes; null when writing raised an
// error (a box that is not finite). A written record always reads.
CInstance* Reread(CInstance* inst, int alignment, bool join) {
    Buffer_Standard buffer(64, eBuffer_Format_Grow, alignment);
    try {
        inst->Serialise(&buffer);
    } catch (const VXKVLException&) {
        return nullptr;
    }
    buffer.Seek(eBuffer_Start, 0);
    // Made under an id of its own (the record then gives it the read one).
    CInstance* copy = CInstance::Alloc(0, 0, inst->i_id < INT_MAX ? inst->i_id + 1 : inst->i_id - 1, 1, join);
    const char* error = nullptr;
    KV_FUZZ_CHECK(copy->DeSerialise(&buffer, join, &error));
    return copy;
}

void Run(const uint8_t* data, size_t size) {
    MakeWorld();
    kvfuzz::Input in(data, size);
    const uint8_t settings = in.Byte();
    const int alignment = 1 << (settings & 3);
    const bool join = (settings & 4) != 0;
    const std::string record = in.Rest();

    Buffer_Standard buffer(int(record.size()), eBuffer_Format_Fixed, alignment);
    if (!record.empty()) std::memcpy(buffer.m_pData, record.data(), record.size());
    CInstance* first = CInstance::Alloc(0, 0, 100001, 1, join);
    const char* error = nullptr;
    if (!first->DeSerialise(&buffer, join, &error)) {
        KV_FUZZ_CHECK(error != nullptr);
        delete first;
        return;
    }
    DummyConsole console;
    first->Dump(&console);

    // One pass normalises (an object index of -1 is kept as 0, which
    // names an object when read again); from there the form is stable.
    CInstance* second = Reread(first, alignment, join);
    if (second) {
        int secondCount = 0, thirdCount = 0;
        const std::vector<unsigned char> once = Written(second, alignment, &secondCount);
        CInstance* third = Reread(second, alignment, join);
        if (!once.empty() && third) {
            const std::vector<unsigned char> twice = Written(third, alignment, &thirdCount);
            KV_FUZZ_CHECK_EQ(Hex(twice), Hex(once));
            KV_FUZZ_CHECK(thirdCount == secondCount);
        }
        delete third;
        delete second;
    }
    delete first;
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
