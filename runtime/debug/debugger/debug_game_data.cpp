/*
 * Walks the loaded game's tables and appends them to one DbgWriter as a sequence of sections.
 * Debug_SendGameStructure fixes the order and calls one section writer after another. Code blocks
 * are referred to by their code index, and their entry address is worked out by the shared address
 * helpers. AddCreationCode returns how many instance names it used up, and the UI layer section
 * carries on from that number, so these two must run in this order. AddFunctionNames also leaves
 * g_DebuggerKnownNamesLimit set for later replies.
 */
#include "runtime/debug/debugger/debug_game_data.h"

#include "runtime/buffer/buffer.h"
#include "runtime/core/console.h"
#include "runtime/debug/debugger/debug_wire.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_bytecode.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_table.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/uilayer/uilayer.h"
#include "runtime/vm/vm.h"

// Stays 0 until a structure reply has been built; AddFunctionNames sets it.
int g_DebuggerKnownNamesLimit = 0;

namespace {

constexpr uint32_t kProtocolVersion = 22;
constexpr uint32_t kPlatformNumber = 1;
// TraverseObjects writes one handler list for each event type from 0 to 14, empty lists included;
// a handler with a higher type is not sent.
constexpr int kEventTypes = 15;

// Gives 0 for a null block, a block without VM data or one without bytecode, so a reader can take
// 0 as "no address".
uint64_t BytecodeAddress(const CCode* code) {
    return code && code->m_pVM && code->m_pVM->pCode ? uint64_t(uintptr_t(code->m_pVM->pCode)) : 0;
}

// Where a block's code starts: blocks of one listing share its bytecode, so
// a handler's own code begins at its entry offset (0 for a block alone).
uint64_t EntryAddress(const CCode* code) {
    const uint64_t base = BytecodeAddress(code);
    // The test on the base keeps a block without bytecode from being sent as its bare offset. With
    // base 0x1000 and offset 0x40 the result is 0x1040; with base 0 it stays 0.
    return base ? base + uint64_t(code->m_offset) : 0;
}

void AddVMCodeBuffers(DbgWriter& w) {
    w.U32(0x434F4445u);
    // The count comes from the global total but the records come from walking the list, so both
    // must agree for the reply to parse. The log line gives the number walked.
    w.U32(uint32_t(g_TotalCodeBlocks));
    int written = 0;
    for (CCode* c = g_pFirstCode; c; c = c->m_pNextCode, ++written) {
        w.U32(uint32_t(c->m_codeIndex));
        w.Text(c->m_pCodeName);
    }
    dbg_csol->Output("%d code buffers added (%d)\n", written, int(w.Size()));
}

void TraverseObjects(DbgWriter& w) {
    w.U32(0x4F424A5Fu);
    const size_t count = w.Placeholder();
    uint32_t objects = 0;
    for (gamedata::CObjectKV* o : gamedata::g_ObjectSlots) {
        // Empty slots are left out of the count as well, which is why it is patched in after the
        // loop.
        if (!o) continue;
        ++objects;
        const uint32_t f = o->m_Flags;
        // Repacks the object's flags into the bits of the wire format: a solid, persistent object
        // gives 1 + 4 = 5, a managed one adds 0x80.
        const uint32_t flags =
            (f & gamedata::OBJECT_FLAG_SOLID ? 1u : 0u) | (f & gamedata::OBJECT_FLAG_VISIBLE ? 2u : 0u) |
            (f & gamedata::OBJECT_FLAG_PERSISTENT ? 4u : 0u) | (f & gamedata::OBJECT_FLAG_MANAGED ? 0x80u : 0u);
        w.U32(uint32_t(o->m_ID));
        w.U32(flags);
        w.U32(uint32_t(o->m_SpriteIndex));
        w.U32(uint32_t(o->m_MaskIndex));
        w.U32(uint32_t(o->m_Depth));
        w.U32(uint32_t(o->m_ParentIndex));
        w.Text(o->m_pName);
        for (int type = 0; type < kEventTypes; ++type) {
            const size_t handlers = w.Placeholder();
            uint32_t n = 0;
            // The map is scanned again for each type so that handlers come out grouped. The key
            // holds the type in its upper 32 bits and the number within the type in its lower 32:
            // 0x0000000300000001 is listed under type 3 and sends 1.
            for (const gamedata::CEventTable::Entry& e : o->m_eventsMap) {
                // The object's own handlers (inherited entries are the parent's).
                if (uint32_t(e.k >> 32) != uint32_t(type) || !e.v || e.v->m_OwnerObjectID != o->m_ID) continue;
                CCode* code = e.v->Code();
                if (!code) continue;
                w.U32(uint32_t(e.k & 0xFFFFFFFFu));
                w.U32(uint32_t(code->m_codeIndex));
                w.U64(EntryAddress(code));
                w.Text(code->m_pCodeName);
                ++n;
            }
            w.Patch(handlers, n);
        }
    }
    w.Patch(count, objects);
}

void AddScripts(DbgWriter& w) {
    w.U32(0x53435254u);
    const int n = gamedata::Script_Main_number;
    w.U32(uint32_t(n));
    for (int i = 0; i < n; ++i) {
        gamedata::CScript* s = gamedata::Script_Data(i);
        // An unused slot still gets a record, so a record's position in the section equals the
        // script index.
        if (!s) {
            w.U32(0xFFFFFFFFu);
            w.Text("<unused>");
            continue;
        }
        CCode* code = s->m_pCode;
        if (!code) {
            // A record starting with this word has a name but no addresses, so the reader must
            // test the word before reading on.
            w.U32(0xFFFFFFFFu);
            w.Text(s->m_pName);
            continue;
        }
        const uint64_t address = BytecodeAddress(code);
        // Clearing the top bit keeps a script that has code from being taken for the 0xFFFFFFFF
        // record above.
        w.U32(uint32_t(code->m_codeIndex) & 0x7FFFFFFFu);
        w.U64(address);
        w.U64(address ? address + uint64_t(code->m_offset) : 0);
        w.Text(s->m_pName);
    }
}

void AddFunctionNames(DbgWriter& w) {
    w.U32(0x46554E43u);
    w.U32(uint32_t(the_numb));
    for (int i = 0; i < the_numb; ++i) w.Text(the_functions[i].f_name);
    const size_t count = w.Placeholder();
    int32_t names = 0;
    for (int slot = 0; slot < g_VarNamesInstance.count; ++slot) {
        const auto* name = static_cast<const char*>(g_VarNamesInstance.pArray[slot]);
        if (!name) continue;
        // Empty name slots are skipped, so each name carries its own id. With a first slot of
        // 100000, slot 5 is sent as 100005.
        w.S32(VX_FIRST_VARIABLE_SLOT + slot);
        w.Text(name);
        ++names;
    }
    w.Patch(count, uint32_t(names));
    // One past the last id of the table, counting empty slots too: 3 slots give 100003.
    g_DebuggerKnownNamesLimit = VX_FIRST_VARIABLE_SLOT + g_VarNamesInstance.count;
}

int AddCreationCode(DbgWriter& w) {
    w.U32(0x43434F44u);
    const int rooms = rooms::Room_Number();
    w.U32(uint32_t(rooms));
    int instanceNumber = 0;
    for (int r = 0; r < rooms; ++r) {
        rooms::CRoom* room = rooms::Room_Exists(r) ? rooms::Room_Data(r) : nullptr;
        // A missing room still takes up a record (empty name, no code, no instances), so positions
        // match room indices.
        if (!room) {
            w.Text("");
            w.U32(0xFFFFFFFFu);
            w.U32(0);
            continue;
        }
        w.Text(room->m_pName);
        if (CCode* code = room->m_pCreationCode) {
            w.U32(uint32_t(code->m_codeIndex));
            w.U64(EntryAddress(code));
        } else {
            // No address follows this word here, whereas a timeline record has its address field
            // even when there is no code.
            w.U32(0xFFFFFFFFu);
        }
        const size_t count = w.Placeholder();
        uint32_t n = 0;
        for (uint64_t i = 0; i < room->StoredCount(); ++i) {
            const rooms::SStoredInstance* s = room->Stored(i);
            if (!s || s->id < 0) continue;
            // The creation code is a position in the code-entry table.
            CCode* code = Code_GetEntry(s->creationCode);
            if (!code || code->m_codeIndex < 0) continue;
            // The number goes up just for instances that are sent and runs on from room to room,
            // so the skip tests above must come first.
            const char* name = gamedata::GetDebugInstanceName(instanceNumber++);
            w.U32(uint32_t(code->m_codeIndex));
            w.U64(EntryAddress(code));
            w.Text(name);
            w.U32(uint32_t(s->id));
            ++n;
        }
        w.Patch(count, n);
    }
    return instanceNumber;
}

// The UI layers' creation-code records, numbered on from the room
// instances' (a zero count without a UI layer chunk).
void WriteUILayerCreationCode(DbgWriter& w, int firstNameIndex) {
    // The UI layer code writes to an IBuffer, so its records are gathered there and copied over as
    // raw bytes.
    IBuffer records;
    kv::uilayer::UILayers_WriteInstCreationCodeDebugData(&records, firstNameIndex);
    w.Raw(records.m_pData, records.m_usedSize);
}

void AddTimelineCode(DbgWriter& w) {
    w.U32(0x544D4C4Eu);
    const int n = gamedata::TimeLine_Number();
    w.U32(uint32_t(n));
    for (int t = 0; t < n; ++t) {
        gamedata::CTimeLine* line = gamedata::TimeLine_Exists(t) ? gamedata::TimeLine_Data(t) : nullptr;
        if (!line) {
            w.Text("Unused");
            w.U32(0);
            continue;
        }
        w.Text(gamedata::TimeLine_Name(t));
        w.U32(uint32_t(line->GetCount()));
        for (int m = 0; m < line->GetCount(); ++m) {
            const uintptr_t event = line->GetEvent(m);
            CCode* code = nullptr;
            // The event word is tagged by its lowest bit. An odd value holds a script index, so 7
            // means script 3; an even one other than 0 is a CEvent pointer; 0 has no code.
            if (event & 1) {
                if (gamedata::CScript* s = gamedata::Script_Data(int(event >> 1))) code = s->m_pCode;
            } else if (event) {
                code = reinterpret_cast<gamedata::CEvent*>(event)->Code();
            }
            // A moment without code is sent too, because the count above was written from
            // GetCount().
            w.U32(uint32_t(line->GetStep(m)));
            w.U32(code ? uint32_t(code->m_codeIndex) : 0xFFFFFFFFu);
            w.U64(EntryAddress(code));
        }
    }
}

}  // namespace

void Debug_SendGameStructure(DbgWriter& w) {
    w.bytes.reserve(131072);
    w.U32(0x5645525Fu);
    w.U32(kProtocolVersion);
    w.U32(kPlatformNumber);
    AddVMCodeBuffers(w);
    TraverseObjects(w);
    AddScripts(w);
    AddFunctionNames(w);
    const int instanceNumber = AddCreationCode(w);
    w.U32(0x55494343u);
    WriteUILayerCreationCode(w, instanceNumber);
    AddTimelineCode(w);
}

bool DebuggerNeedsGlobalName(int) { return true; }
