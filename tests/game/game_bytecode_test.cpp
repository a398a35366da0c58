// Bytecode chunks: variable and function uses patched through their chains,
// old-format opcodes rewritten, chains and entries checked against the
// file; the debug file's tables.
#include <cstring>

#include "runtime/game/game_bytecode.h"
#include "runtime/game/game_scripts.h"
#include "runtime/run/runtime_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "tests/support/game_data_fixture.h"
#include "tests/support/kvpack_test_support.h"

using gametest::GameData;
namespace gd = gamedata;

namespace {

// Does nothing because these tests load bytecode without running it; what matters is that the name
// has an index for the loader to write.
void F_TestBytecodeFn(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Packs one instruction word: bit 30 says that an operand word follows, the opcode starts at bit
// 24, the type at bit 16, and low fills the bottom half. Instruction(9, 2, true, 0xFFF5) gives
// 0x4902FFF5.
constexpr uint32_t Instruction(uint32_t opcode, uint32_t type, bool operand, uint32_t low = 0) {
    return (operand ? 0x40000000u : 0) | (opcode << 24) | (type << 16) | low;
}

// One code entry: push hp; call test_bytecode_fn; compare (old opcode 19);
// push hp; pop test_bytecode_fn (not a call site).
kvpack::Game BytecodeGame(int version) {
    // Static, so that the name is registered once per process however many tests build this game.
    static bool registered = false;
    if (!registered) Function_Add("test_bytecode_fn", F_TestBytecodeFn, 0, false);
    registered = true;
    kvpack::Game g;
    g.header.version = version;
    kvpack::Bytecode& b = g.bytecode;
    b.present = true;
    b.globals = 1;
    b.locals = 1;
    // Counting words from 0, the instructions are words 0, 2, 4, 5 and 7, and the operands are 1,
    // 3, 6 and 8. The tests index the loaded words by these positions, so an inserted instruction
    // shifts both their expectations and the use lists below.
    b.code.push_back(
        {"gml_Script_probe",
         {Instruction(3, 5, true), 0xA0000000u, Instruction(9, 2, true, 0xFFF5), 0, Instruction(19, 0, false),
          Instruction(3, 5, true), 0xA0000000u, Instruction(7, 2, true, 0x1234), 0},
         0,
         0,
         0,
         {}});
    // A use is a pair of code entry and word index: bc_hp sits in operand words 1 and 6 of entry
    // 0, the function in words 3 and 8.
    b.variables.push_back({"bc_hp", -1, -1, {{0, 1}, {0, 6}}});
    b.functions.push_back({"test_bytecode_fn", {{0, 3}, {0, 8}}});
    return g;
}

// The loaded words of code entry 0.
std::vector<uint32_t> Words(const std::vector<uint8_t>& image, int version) {
    // Call this after a load, which sets the table offset and patches the image in place. The list
    // opens with a count word, so the first entry's offset is at list + 4.
    const uint32_t list = gd::g_CodeEntries.table;
    uint32_t entry, length;
    std::memcpy(&entry, &image[list + 4], 4);
    std::memcpy(&length, &image[entry + 4], 4);
    uint32_t at = entry + 8;
    // From version 15 the entry holds a signed distance counted from the distance word itself;
    // before that the code follows the 8-byte entry head. An entry at 200 with distance -40 has
    // its code at 200 + 12 - 40 = 172.
    if (version >= 15) {
        int32_t relative;
        std::memcpy(&relative, &image[entry + 12], 4);
        at = uint32_t(int64_t(entry) + 12 + relative);
    }
    std::vector<uint32_t> words(length / 4);
    std::memcpy(words.data(), &image[at], length);
    return words;
}

}  // namespace

TEST_F(GameData, UsesArePatchedThroughTheirChains) {
    Write(BytecodeGame(17));
    ASSERT_TRUE(LoadImage()) << gd::g_GameData.loadError;
    const int id = Code_Variable_Find_Set("bc_hp", 0, 0);
    int fn = -1;
    ASSERT_TRUE(Code_Function_Find("test_bytecode_fn", &fn));
    const std::vector<uint32_t> w = Words(m_image, 17);
    // The id fills the low 27 bits and the top five stay: with id 5, 0xA0000000 becomes
    // 0xA0000005.
    EXPECT_EQ(w[1], 0xA0000000u | (uint32_t(id) & 0x7FFFFFF)) << "kind bits kept, id written";
    EXPECT_EQ(w[6], w[1]);
    // The mark depends on the instruction before the operand. Word 2 has 0xFFF5 in its low half,
    // so word 3 is marked; word 7 has 0x1234 there, so word 8 gets the bare index.
    EXPECT_EQ(w[3], uint32_t(fn) | 0x5000000u) << "a call site (0xFFF5) gets the call mark";
    EXPECT_EQ(w[8], uint32_t(fn));
    EXPECT_EQ(w[4], Instruction(19, 0, false)) << "the current format is not rewritten";
    EXPECT_EQ(gd::g_CodeEntries.count, 1u);
}

TEST_F(GameData, AFunctionInsideAScriptsBytecodeFindsThatScript) {
    kvpack::Game g = BytecodeGame(17);
    kvpack::CodeEntry inner = g.bytecode.code[0];
    inner.name = "gml_Script_inner";
    inner.start = 8;  // the call instruction, inside the outer code
    g.bytecode.code.push_back(inner);
    // The number is the script's code index. outer and alone share code 0, which starts at the
    // beginning of its bytes, so neither has a parent; inner uses code 1, which starts 8 bytes in.
    g.scripts = {kvpack::Script{"outer", 0}, kvpack::Script{"inner", 1}, kvpack::Script{"alone", 0}};
    Write(g);
    // The inner entry's bytecode made the outer entry's bytes, as a file
    // holding one function inside another has them.
    const uint32_t list = kvtest::ChunkAt(m_image, "CODE");
    uint32_t outer, second;
    std::memcpy(&outer, &m_image[list + 4], 4);
    std::memcpy(&second, &m_image[list + 8], 4);
    int32_t relative;
    std::memcpy(&relative, &m_image[outer + 12], 4);
    // The distance counts from the second entry's own field, so it is recomputed and not copied.
    // With outer at 100 and distance 40 the bytes lie at 152; for a second entry at 120 the new
    // distance is 152 - 132 = 20.
    const int32_t shared = int32_t(int64_t(outer) + 12 + relative - (int64_t(second) + 12));
    std::memcpy(&m_image[second + 12], &shared, 4);
    ASSERT_TRUE(LoadImage()) << gd::g_GameData.loadError;
    EXPECT_EQ(gd::Script_Find_Parent("inner"), gd::Script_Data(0));
    EXPECT_EQ(gd::Script_Find_Parent("outer"), nullptr) << "its own bytecode";
    EXPECT_EQ(gd::Script_Find_Parent("alone"), nullptr);
    EXPECT_EQ(gd::Script_Find_Parent("nothing"), nullptr);
}

TEST_F(GameData, OldFormatBytecodeIsRewritten) {
    InstallRuntimeServices();  // the interpreter's operand sizes the rewrite steps by
    Write(BytecodeGame(14));
    ASSERT_TRUE(LoadImage()) << gd::g_GameData.loadError;
    int fn = -1;
    ASSERT_TRUE(Code_Function_Find("test_bytecode_fn", &fn));
    const std::vector<uint32_t> w = Words(m_image, 14);
    // The mask drops the operand flag, which shares the top byte with the opcode.
    EXPECT_EQ(w[0] >> 24 & 0x1F, 7u) << "1-16 become old + 4";
    EXPECT_EQ(w[2] >> 24 & 0x1F, 13u);
    EXPECT_EQ(w[4] >> 24 & 0x1F, 21u) << "17-22 become 21";
    EXPECT_EQ(w[4] >> 8 & 0xFF, 3u) << "with the old comparison minus 16 in bits 8-15";
    EXPECT_EQ(w[3], uint32_t(fn)) << "the old layout writes the plain index";
    EXPECT_EQ(w[1] & 0xF8000000u, 0xA0000000u);
    uint8_t table[4 * 7] = {};
    const uint32_t olds[] = {0, 23, 30, 31, 22};
    std::memcpy(table, olds, sizeof olds);
    // Moves the bare opcode numbers up to bit 24. The two complete instructions are copied in
    // after this loop, since the shift would push their opcodes out of the word.
    for (uint32_t& word : reinterpret_cast<uint32_t(&)[7]>(table)) word <<= 24;
    // Types 8-15 carry no operand bytes even with bit 30 set, as the
    // interpreter steps: the next word is an instruction.
    const uint32_t flagged[] = {Instruction(2, 8, true), Instruction(3, 0, false)};
    std::memcpy(table + 4 * 5, flagged, sizeof flagged);
    gd::RewriteOldCode(table, sizeof table);
    uint32_t out[7];
    std::memcpy(out, table, sizeof out);
    // The ends of the ranges: 0 and 31 stay, 23 and 30 drop by one, and 22 joins the comparisons
    // at 21.
    EXPECT_EQ(out[0] >> 24, 0u);
    EXPECT_EQ(out[1] >> 24, 22u);
    EXPECT_EQ(out[2] >> 24, 29u);
    EXPECT_EQ(out[3] >> 24, 31u);
    EXPECT_EQ(out[4] >> 24 & 0x1F, 21u);
    EXPECT_EQ(out[5] >> 24 & 0x1F, 6u);
    EXPECT_EQ(out[6] >> 24 & 0x1F, 7u) << "the word after a type-8 instruction is rewritten too";
}

TEST_F(GameData, ShortVariableChunkPatchesNothing) {
    kvpack::Game g;
    // Each word of this chunk reads 0xFFFFFFFF, so a load that succeeds cannot have taken its
    // counts or offsets at face value.
    g.rawChunks = {{"VARI", std::vector<uint8_t>(28, 0xFF)}};
    Write(g);
    EXPECT_TRUE(LoadImage()) << gd::g_GameData.loadError;
}

TEST_F(GameData, BadChainsAndUnknownNamesFailTheLoad) {
    kvpack::Game g = BytecodeGame(17);
    g.bytecode.functions[0].name = "no_such_function";
    Write(g);
    EXPECT_FALSE(LoadImage());
    EXPECT_NE(gd::g_GameData.loadError.find("chunk FUNC"), std::string::npos) << gd::g_GameData.loadError;
    EXPECT_NE(gd::g_GameData.loadError.find("unable to find function no_such_function"), std::string::npos);
    gd::GameData_Free();

    // A chain whose distance leads out of the file.
    Write(BytecodeGame(17));
    for (uint32_t at = 8; at + 8 <= m_image.size();) {
        uint32_t length;
        std::memcpy(&length, &m_image[at + 4], 4);
        if (std::memcmp(&m_image[at], "VARI", 4) == 0) {
            const uint32_t uses = 0x7FFFFFFF;  // more uses than the file has words
            // Steps over the 8-byte chunk header, 12 bytes at the head of the data and 12 bytes of
            // the first variable record to reach that record's use count.
            std::memcpy(&m_image[at + 8 + 12 + 12], &uses, 4);
        }
        at += 8 + length;
    }
    EXPECT_FALSE(LoadImage());
    EXPECT_NE(gd::g_GameData.loadError.find("chunk VARI"), std::string::npos) << gd::g_GameData.loadError;
    gd::GameData_Free();

    // A variable count the chunk cannot hold does not size the tables.
    kvpack::Game huge = BytecodeGame(17);
    huge.bytecode.globals = 0x7FFFFFFF;
    Write(huge);
    EXPECT_FALSE(LoadImage());
    EXPECT_NE(gd::g_GameData.loadError.find("global variable count"), std::string::npos) << gd::g_GameData.loadError;
}

TEST_F(GameData, DebugFileTables) {
    kvpack::DebugFile d;
    // Maps a code index to a record number. There are two records, so 7 and -1 give null, as does
    // code index 4, which lies past the four entries.
    d.indices = {1, 0, 7, -1};
    d.records = {{1, 0, 0, 0}, {2, 0, 0, 0}};
    d.instanceNames = {"inst_a", "inst_b"};
    d.scriptTexts = {std::string("x = 1;"), std::nullopt};
    std::vector<uint8_t> file = kvpack::WriteDebugFile(d);
    ASSERT_TRUE(gd::LoadDebugInfo(file.data(), uint32_t(file.size())));
    ASSERT_NE(gd::GetDebugInfo(0), nullptr);
    EXPECT_EQ(gd::GetDebugInfo(0)[0], 2) << "code index 0 -> record 1";
    EXPECT_EQ(gd::GetDebugInfo(1)[0], 1);
    EXPECT_EQ(gd::GetDebugInfo(2), nullptr) << "record number out of range";
    EXPECT_EQ(gd::GetDebugInfo(3), nullptr);
    EXPECT_EQ(gd::GetDebugInfo(4), nullptr);
    EXPECT_STREQ(gd::GetDebugInstanceName(1), "inst_b");
    EXPECT_EQ(gd::GetDebugInstanceName(2), nullptr);
    EXPECT_STREQ(gd::GetDebugScriptText(0), "x = 1;");
    EXPECT_EQ(gd::GetDebugScriptText(1), nullptr);
    // The size no longer agrees with the length stored in the file. The failed load also leaves
    // nothing of the earlier one behind, hence the null for code index 0.
    file.push_back(0);
    EXPECT_FALSE(gd::LoadDebugInfo(file.data(), uint32_t(file.size()))) << "one byte past its length word";
    EXPECT_EQ(gd::GetDebugInfo(0), nullptr);
    gd::FreeDebugInfo();
}
