/*
 * Loads a game's data file in two passes over one image and holds the result in g_GameData.
 * GetResolution goes first: it reads the header, checks the string table and loads the variables
 * and extensions; the version it finds sets the layout of later chunks. LoadGameData then clears
 * the old tables and walks the chunks again, handing each by tag to its reader, between two link
 * steps when a link is asked for. A fault reported with im.Fail reaches the walk as a
 * GameDataError and becomes loadError. GameData_Free takes the game down in a fixed order.
 */
#include "runtime/game/game_data.h"

#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include "runtime/audio/runner_audio.h"
#include "runtime/core/console.h"
#include "runtime/core/seams.h"
#include "runtime/draw/font/font_draw.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/asset_list_patch.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_bytecode.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_options.h"
#include "runtime/game/game_scripts.h"
#include "runtime/gfx/user_shaders.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/sequence/sequence_load.h"
#include "runtime/stdlib/method_functions.h"

namespace gamedata {

// Shared by both passes. Some members point into the image or into each other (pages,
// fallbackTexture), so they are cleared together and the image has to outlive them.
SGameData g_GameData;
// When set, ReadWindow clears bit 0 of the header's screen flags, in both passes.
bool g_fInAWindow = false;
// The service tables from here on hold function pointers set from outside; the ones called in this
// code are tested for null first.
SRoomDataServices g_RoomDataServices;
KV_SEAM(gamedata::g_RoomDataServices, init, header, load, free);
SEffectDataServices g_EffectDataServices;
KV_SEAM(gamedata::g_EffectDataServices, load, free);
SExtensionServices g_ExtensionServices;
KV_SEAM(gamedata::g_ExtensionServices, prepareInclude, preGraphicsInit);
SParticleDataServices g_ParticleDataServices;
KV_SEAM(gamedata::g_ParticleDataServices, emitters, systems, embeddedImages, free);
SUILayerDataServices g_UILayerDataServices;
KV_SEAM(gamedata::g_UILayerDataServices, load, free);

// A tag neither read nor listed here counts as unknown and makes LoadGameData return false. The
// closing null ends the search in IsSkipped.
const char* const kSkippedChunks[] = {
    // Read through their services (unset: skipped).
    "ROOM", "UILR",
    // Read in pass 1 or not used.
    "STRG", "VARI", "DAFL", "EXTN", "HELP", "RASP", "PSPS", "STAT", nullptr};

namespace {

bool IsHeaderTag(const char* tag) {
    return std::strcmp(tag, "GEN7") == 0 || std::strcmp(tag, "GEN8") == 0 || std::strcmp(tag, "GENL") == 0;
}

// A std::string cannot be built from null, so an absent text becomes an empty one.
std::string CopyText(const char* text) { return text ? std::string(text) : std::string(); }

// IDE generation and the Steam Workshop, from-IDE and transparent bits.
void ReadInfoFlags(uint32_t flags) {
    SGameData& g = g_GameData;
    // Bits 0x200 and 0x400 are read as a pair, and 0x800 counts only when both are clear: 0x600
    // gives 4, 0xC00 gives 2. With none of the three set, ideGeneration keeps its value.
    const bool a = flags & 0x200, b = flags & 0x400;
    if (a && b)
        g.ideGeneration = 4;
    else if (a)
        g.ideGeneration = 1;
    else if (b)
        g.ideGeneration = 2;
    else if (flags & 0x800)
        g.ideGeneration = 3;
    g.steamWorkshop = flags & 0x1000;
    g.fromIde = flags & 0x10000;
    g.transparentBackground = flags & 0x20000;
}

void ReadWindow(const ImageView& im, uint32_t h) {
    SGameData& g = g_GameData;
    g.initialWidth = im.U32(h + 60);
    g.initialHeight = im.U32(h + 64);
    g.screenFlags = im.U32(h + 68);
    // Pass 2 reads the flags from the file again, so the override has to be made here; done once
    // after pass 1, it would be lost.
    if (g_fInAWindow) g.screenFlags &= ~1u;
}

// Pass 1's header work (GEN7, GEN8, GENL).
void Header_Pass1(const ImageView& im, uint32_t h) {
    SGameData& g = g_GameData;
    dbg_csol->Output("Get Header Information\n");
    // Covers the fields read without a version test; each later one is read only for versions that
    // have it.
    im.Need(h, 48);
    g.headerOffset = h;
    g.debugOff = im.U8(h);
    g.version = im.U8(h + 1);
    const char* config = im.Text(h + 8);
    g.configName = config ? config : "Default";
    g.projectName = CopyText(im.Text(h + 40));
    g.gameName = CopyText(im.Text(h + 4));
    g.gameId = im.U32(h + 20);
    const int v = g.version;
    if (v >= 8) ReadInfoFlags(im.U32(h + 68));
    // Before version 12 the header has no mask, so every category bit is set.
    if (v < 12)
        g.categoryMask = ~0ull;
    else
        g.categoryMask = im.U64(h + 112);
    if (v >= 10 && (g.ideGeneration == 2 || g.ideGeneration == 3)) g.displayName = CopyText(im.Text(h + 100));
    if (v >= 13) g.steamAppId = im.I32(h + 120);
    if (v >= 14) g.debuggerPort = im.U32(h + 124);
    if (v >= 8) ReadWindow(im, h);
    // The format version decides how the variable, function and code chunks
    // are laid out and how slots made at run time are named.
    g_subFunctionsOption = v >= 15;
    dbg_csol->Output("InitKVLFunctions\n");
}

uint32_t RoomCountOffset(int v) {
    // The count moves as versions add fields before it: 12 reads a 64-bit mask at 112, so the
    // count is at 120; 13 has the app id at 120, which pushes it to 124; 14 has the port there,
    // which pushes it to 128.
    if (v <= 7) return 44;
    if (v <= 9) return 100;
    if (v <= 13) return v == 10 ? 104 : v == 11 ? 112 : v == 12 ? 120 : 124;
    return 128;
}

void LogTime(const char* label, int64_t seconds) {
    const time_t t = time_t(seconds);
    // Zeroed so that a stamp gmtime_r cannot convert still prints defined numbers.
    struct tm tm {};
    gmtime_r(&t, &tm);
    dbg_csol->Output("%s - %d/%d/%d %d:%d:%d\n", label, tm.tm_mday, tm.tm_mon, tm.tm_year, tm.tm_hour, tm.tm_min,
                     tm.tm_sec);
}

// Pass 2's header reader.
void Header_Load(const ImageView& im, uint32_t h, uint32_t length) {
    // Reads some of pass 1's fields again and adds those only this pass needs, ending with the
    // room order and the speed, whose places depend on the version.
    SGameData& g = g_GameData;
    im.Need(h, 48);
    g.headerOffset = h;
    g.version = im.U8(h + 1);
    // Versions up to 5 are refused only here, in pass 2; pass 1 still reads their header.
    if (g.version <= 5) im.Fail(h + 1, "format version " + std::to_string(g.version) + " is not supported");
    g.gameId = im.U32(h + 20);
    std::memcpy(g.guid, im.At(h + 24, 16), 16);
    g.maxInstanceId = im.U32(h + 12);
    g.maxTileId = im.U32(h + 16);
    if (g.version > 7) {
        ReadWindow(im, h);
        g.crc = im.U32(h + 72);
        std::memcpy(g.md5, im.At(h + 76, 16), 16);
        g.timestamp = im.U64(h + 92);
        const uint8_t* m = g.md5;
        dbg_csol->Output("crc=%08lx md5=%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x%02x\n",
                         (unsigned long)g.crc, m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8], m[9], m[10], m[11],
                         m[12], m[13], m[14], m[15]);
        const int64_t now = int64_t(time(nullptr));
        LogTime("written", int64_t(g.timestamp));
        LogTime("now    ", now);
        // Unsigned subtraction simply wraps for a stamp in the future or a senseless one, where a
        // signed one could overflow.
        LogTime("diff   ", int64_t(uint64_t(now) - g.timestamp));  // any stamp the file holds
    }
    // Room order (read for the rooms subject) and the game speed.
    const uint32_t countAt = h + RoomCountOffset(g.version);
    const uint32_t rooms = im.Count(countAt, 4);
    // Count checks against the image, this line against the chunk. Version 14 with 10 rooms needs
    // 128 + 4 + 40 = 172 header bytes; multiplying in 64 bits keeps a big count from wrapping.
    if (countAt + 4 + uint64_t(rooms) * 4 > uint64_t(h) + length) im.Fail(countAt, "room order runs past the header");
    g.roomOrder.clear();
    for (uint32_t i = 0; i < rooms; ++i) g.roomOrder.push_back(im.I32(countAt + 4 + 4 * i));
    if (g.version >= 14) {
        // The speed lies 40 bytes behind the end of the room order: for version 14 with 3 rooms,
        // at h + 184.
        g.gameSpeed = im.F32(countAt + 4 + 4 * rooms + 40);
        ::g_GameTimer.SetFrameRate(double(g.gameSpeed));  // the header's game speed
    }
    // Called last so that the hook sees the header complete, room order and speed included.
    if (g_RoomDataServices.header) g_RoomDataServices.header(g);
}

void CodeList_Load(const ImageView& im, uint32_t p, std::vector<int32_t>& out) {
    const uint32_t n = im.Count(p, 4);
    out.resize(n);
    for (uint32_t i = 0; i < n; ++i) out[i] = im.I32(p + 4 + 4 * i);
}

// GLOB and GMEN: the global and the game-end scripts' code indices.
void GLOB_Load(const ImageView& im, uint32_t p) { CodeList_Load(im, p, g_GameData.globalScripts); }
void GMEN_Load(const ImageView& im, uint32_t p) { CodeList_Load(im, p, g_GameData.gameEndScripts); }

void FEAT_Load(const ImageView& im, uint32_t p) {
    const uint32_t n = im.Count(p, 4);
    // Keeps the pointers im.Text gives, not copies; IsFeatureEnabled passes over null ones.
    g_GameData.features.assign(n, nullptr);
    for (uint32_t i = 0; i < n; ++i) g_GameData.features[i] = im.Text(p + 4 + 4 * i);
}

void TPAG_Load(const ImageView& im, uint32_t p) {
    g_GameData.pageChunk = p;
    std::vector<uint8_t*> entries;
    PatchArray(p, im, entries);
    g_GameData.pages.assign(entries.size(), nullptr);
    for (size_t i = 0; i < entries.size(); ++i) {
        // A zero slot stays a null page, so the indices after it do not shift.
        if (!entries[i]) continue;
        const auto at = uint32_t(entries[i] - im.Base());
        im.Need(at, sizeof(STexturePageEntry));
        // The entry is used in place through a struct pointer, so an odd offset could make its
        // reads misaligned.
        if (at & 1) im.Fail(p + 4 + 4 * uint32_t(i), "page entry not on a 2-byte boundary");
        g_GameData.pages[i] = reinterpret_cast<STexturePageEntry*>(entries[i]);
    }
}

// TXTR: one texture table entry per record (the table keeps the bytes in
// place: the image outlives the textures), then the page entries mapped.
void Texture_Load(const ImageView& im, uint32_t p) {
    // The records go to the texture table with the pages as TPAG_Load left them; when TXTR comes
    // before TPAG in the file, that list is still empty.
    const uint32_t n = im.Count(p, 4);
    std::vector<STextureRecord> records(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = im.Slot(p, i, 28);
        STextureRecord& t = records[i];
        t = STextureRecord{0, 0, nullptr, 0, 0, 0, 0};
        // An empty slot keeps its place as a blank record, so texture indices match the file.
        if (!r) continue;
        t.flags = im.U32(r);
        t.mipLevels = im.I32(r + 4);
        const uint32_t length = im.U32(r + 8), data = im.U32(r + 24);
        // Both have to be set: without an offset or a length the texture keeps its size but has no
        // data.
        if (data && length) {
            t.data = im.At(data, length);
            t.length = length;
        }
        t.width = uint16_t(im.I32(r + 12));
        t.height = uint16_t(im.I32(r + 16));
        t.groupPosition = im.I32(r + 20);
    }
    ::Texture_Load(records, g_GameData.pages);
}

// SPRT: the sprite table reads it; a fault it finds fails the load here.
void SPRT_Load(const ImageView& im, uint32_t p, uint32_t length) {
    // ReadChunks catches only GameDataError, so the sprite table's own exception is turned into
    // one here; otherwise it would leave LoadGameData.
    try {
        Sprite_Load(im.Base() + p, length, im.Base(), im.Length());
    } catch (const SpriteChunkError& e) {
        im.Fail(e.offset, e.what());
    }
}

// TGIN and EMBI: read by the graphics side, which checks every offset; a
// malformed chunk stops the load (D2); a version not read leaves the table.
void TextureGroups_Load(const ImageView& im, uint32_t p, uint32_t length) {
    const char* fault = nullptr;
    if (!::TextureGroupInfo_Load(im.Base() + p, length, im.Base(), im.Length(), &fault) && fault)
        im.Fail(p, std::string("texture groups: ") + fault);
}

void EmbeddedImages_Load(const ImageView& im, uint32_t p, uint32_t length) {
    SGameData& g = g_GameData;
    // Cleared first so that a chunk that is not read leaves an empty list, not the last game's.
    g.embeddedImages.clear();
    const char* fault = nullptr;
    if (!::EmbeddedImages_Load(im.Base() + p, length, im.Base(), im.Length(), &fault)) {
        if (fault) im.Fail(p, std::string("embedded images: ") + fault);
        return;
    }
    // Keeps the order of g_EmbeddedImages: SetupFallbackTexture turns a position there into an
    // index here.
    g.embeddedImages.assign(g_EmbeddedImages, g_EmbeddedImages + g_NumEmbeddedImages);
    // The particle subject sets its images up from these (Part_SetupEmbeddedImages).
}

// SEQN and ACRV: the sequence layer's readers check every offset; a fault
// they find fails the load here. An empty chunk is not read.
template <class F>
void SequenceChunk_Load(const ImageView& im, uint32_t p, uint32_t length, F read) {
    if (length == 0) return;
    try {
        read(im.Base(), im.Length(), p, length);
    } catch (const sequences::SequenceChunkError& e) {
        im.Fail(e.offset, e.what());
    }
}

void InitTables() {
    Font_Init();
    Tileset_Init();
    Path_Init();
    Script_Init();
    TimeLine_Init();
    Object_Init();
    Option_Init();
    CLangMan::Clear();
    FINALIZE_TagManager();
    if (g_RoomDataServices.init) g_RoomDataServices.init();
}

bool IsSkipped(const char* tag) {
    for (const char* const* s = kSkippedChunks; *s; ++s)
        if (std::strcmp(*s, tag) == 0) return true;
    return false;
}

// One pass-2 chunk; false for an unknown tag.
bool Pass2Chunk(ImageView& im, const char* tag, uint32_t p, uint32_t length) {
    // A test that includes a service pointer fails when the service is unset, and the tag goes on
    // down the chain: ROOM and UILR then end at IsSkipped and count as known.
    SGameData& g = g_GameData;
    auto is = [tag](const char* t) { return std::strcmp(tag, t) == 0; };
    if (is("GEN8"))
        Header_Load(im, p, length);
    else if (is("OPTN"))
        Option_Load(im, p, length);
    else if (is("LANG"))
        CLangMan::Language_Load(im, p, length);
    else if (is("BGND"))
        Tileset_Load(im, p, length);
    else if (is("PATH"))
        Path_Load(im, p, length);
    else if (is("SCPT"))
        Script_Load(im, p, length);
    else if (is("GLOB"))
        GLOB_Load(im, p);
    else if (is("GMEN"))
        GMEN_Load(im, p);
    else if (is("TMLN"))
        TimeLine_Load(im, p, length);
    else if (is("OBJT"))
        Object_Load(im, p, length, g.version);
    else if (is("TPAG"))
        TPAG_Load(im, p);
    else if (is("FEAT"))
        FEAT_Load(im, p);
    else if (is("TXTR"))
        Texture_Load(im, p);
    else if (is("SPRT"))
        SPRT_Load(im, p, length);
    else if (is("TAGS"))
        Tags_Load(im, p, length);
    else if (is("CODE"))
        Code_Load(im, p, length);
    else if (is("FUNC"))
        FUNC_Load(im, p, length);
    else if (is("FEDS") && g_EffectDataServices.load) {
        // A description that raises a script error while it is read makes the
        // chunk malformed, as any other fault in it.
        try {
            g_EffectDataServices.load(im, p, length);
        } catch (const VXKVLException& e) {
            im.Fail(p, "effect description refused: " + e.Message());
        }
    } else if (is("PSEM") || is("PSYS")) {
        auto* read = is("PSEM") ? g_ParticleDataServices.emitters : g_ParticleDataServices.systems;
        // Text for a reader that returns false without setting its own. With no reader installed,
        // the chunk is passed over and counts as known.
        const char* fault = "particle chunk not read";
        if (read && !read(im.Base() + p, length, im.Base(), im.Length(), &fault)) im.Fail(p, fault);
    } else if (is("ROOM") && g_RoomDataServices.load)
        g_RoomDataServices.load(im, p, length);
    else if (is("UILR") && g_UILayerDataServices.load)
        g_UILayerDataServices.load(im, p, length);
    else if (is("SHDR")) {
        if (!Shader_Load(im.Base() + p, length, im.Base(), im.Length()))
            im.Fail(p, "shader chunk does not fit the image");
    } else if (is("FONT")) {
        SFontChunkError error;
        if (!Font_Load(im.Base(), im.Length(), p, length, g.version, &error)) im.Fail(error.offset, error.what);
    } else if (is("EMBI")) {
        EmbeddedImages_Load(im, p, length);
        if (g_ParticleDataServices.embeddedImages) g_ParticleDataServices.embeddedImages();
    } else if (is("TGIN"))
        TextureGroups_Load(im, p, length);
    else if (is("SEQN"))
        SequenceChunk_Load(im, p, length, sequences::Sequence_Load);
    else if (is("ACRV"))
        SequenceChunk_Load(im, p, length, sequences::AnimCurve_Load);
    else if (is("SOND"))
        Audio_WADLoadAssets({im.Base(), im.Length()}, p, length);
    else if (is("AGRP"))
        Audio_WADLoadGroups({im.Base(), im.Length()}, p, length);
    else if (is("AUDO"))
        Audio_WADLoadAudioDataForGroup({im.Base(), im.Length()}, p, length, 0);
    else if (is("NINE"))
        dbg_csol->Output("Nine-slice resource type not handled yet\n");
    else if (!IsSkipped(tag)) {
        uint32_t number;
        std::memcpy(&number, tag, 4);
        dbg_csol->Output("unknown Chunk %s:%d\n", tag, int(number));
        // The walk goes on after this, so the list collects the unknown tags of the whole file;
        // ReadChunks names the first.
        g.unknownChunks.push_back(tag);
        return false;
    }
    return true;
}

std::string TextCopy(const ImageView& im, uint32_t at) { return CopyText(im.Text(at)); }

// A list {count, offsets}: calls read(record offset) for each non-zero
// offset, `records[i]` being filled; a list offset of 0 is an empty list.
template <class T, class F>
void ReadList(const ImageView& im, uint32_t list, uint32_t minSize, std::vector<T>& records, F read) {
    // The vector is sized once before reading, so the references given to read stay valid. A zero
    // slot leaves a default record in its place.
    records.clear();
    if (!list) return;
    const uint32_t n = im.Count(list, 4);
    records.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        if (const uint32_t r = im.Slot(list, i, minSize)) read(records[i], r);
}

void ReadExtensionFunction(const ImageView& im, CExtensionFunction& f, uint32_t r) {
    f.name = TextCopy(im, r);
    f.id = im.I32(r + 4);
    // Scripts reach the id as 500000 + id, which must stay an int32.
    if (f.id < 0 || f.id > INT32_MAX - 500000) im.Fail(r + 4, "extension function id out of range");
    f.kind = im.I32(r + 8);
    f.returnType = im.I32(r + 12);
    f.externalName = TextCopy(im, r + 16);
    const uint32_t args = im.Count(r + 20, 4);
    // Keeps the full count while at most 16 types are stored: with 20 arguments, argCount is 20
    // and argTypes gets the first 16.
    f.argCount = int32_t(args);
    for (uint32_t a = 0; a < args && a < 16; ++a) f.argTypes[a] = im.I32(r + 24 + 4 * a);
}

}  // namespace

void Extension_Load(const ImageView& im, uint32_t p) {
    SGameData& g = g_GameData;
    const uint32_t n = im.Count(p, 4);
    g.extensions.clear();
    g.extensions.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t r = im.Slot(p, i, 24);
        // A zero slot leaves a null package, so loops over g.extensions have to test for null.
        if (!r) continue;
        auto package = std::make_unique<CExtensionPackage>();
        package->folder = TextCopy(im, r);
        package->name = TextCopy(im, r + 4);
        package->version = TextCopy(im, r + 8);
        package->className = TextCopy(im, r + 12);
        ReadList(im, im.U32(r + 16), 20, package->includes, [&](CExtensionFile& file, uint32_t f) {
            file.fileName = TextCopy(im, f);
            file.finalFunction = TextCopy(im, f + 4);
            file.initFunction = TextCopy(im, f + 8);
            file.kind = im.I32(f + 12);
            // Includes and options are reached through an offset in the package record, but a
            // file's functions are a list inside the file record itself, so f + 16 is passed and
            // not the word read there.
            ReadList(im, f + 16, 24, file.functions,
                     [&](CExtensionFunction& fn, uint32_t at) { ReadExtensionFunction(im, fn, at); });
        });
        ReadList(im, im.U32(r + 20), 12, package->options, [&](CExtensionOption& option, uint32_t o) {
            option.name = TextCopy(im, o);
            option.value = TextCopy(im, o + 4);
            option.kind = im.I32(o + 8);
        });
        // Stored only once fully read; a fault on the way leaves this slot null.
        g.extensions[i] = std::move(package);
    }
}

void Extension_PrePrepare() {
    // Sizes the two call tables by function id, then ties each function to its package and gives
    // the native files to prepareInclude. Null packages and those with the folder name tested
    // below take no part.
    SExtensionCalls& calls = g_GameData.extensionCalls;
    auto active = [](const std::unique_ptr<CExtensionPackage>& p) { return p && p->folder != "VexoGames"; };
    int32_t highest = 0;
    for (const auto& p : g_GameData.extensions)
        if (active(p))
            for (const CExtensionFile& file : p->includes)
                for (const CExtensionFunction& f : file.functions) highest = std::max(highest, f.id);
    // At most one entry per function the chunk holds: an id is only a number
    // in the file.
    size_t functions = 0;
    for (const auto& p : g_GameData.extensions)
        if (active(p))
            for (const CExtensionFile& file : p->includes) functions += file.functions.size();
    // Ids index the tables directly, so the size follows the highest one, held to 64 entries per
    // function. With 3 functions and a highest id of 1000 it is min(1001, 192) = 192, and ids from
    // 192 up get no entry; with no functions it is 1.
    const size_t size = std::min(size_t(highest) + 1, std::max<size_t>(functions, 1) * 64);
    calls.callList.assign(size, -1);
    calls.callKind.assign(size, -1);
    for (const auto& p : g_GameData.extensions) {
        if (!active(p)) continue;
        for (CExtensionFile& file : p->includes) {
            const size_t dot = file.fileName.rfind('.');
            // Passes over a file name that has no dot, or whose text after the last dot starts
            // with kvl; the rest are treated as native modules.
            if (dot == std::string::npos || file.fileName.compare(dot + 1, 3, "kvl") == 0) continue;
            for (CExtensionFunction& f : file.functions) {
                // A raw pointer to a package g.extensions owns, good only while that list keeps
                // it.
                f.package = p.get();
                // Kind 5 stays apart and the other kinds become 0; -1 is left for an id with no
                // function. Of two functions with the same id, the later one sets the entry.
                if (f.id >= 0 && size_t(f.id) < size) calls.callKind[size_t(f.id)] = file.kind == 5 ? 5 : 0;
            }
            if (g_ExtensionServices.prepareInclude)
                g_ExtensionServices.prepareInclude(*p, file, calls);
            else
                dbg_csol->Output("Extension %s: native module %s not loaded\n", p->name.c_str(), file.fileName.c_str());
        }
    }
}

bool GetResolution(uint8_t* image, uint32_t length) {
    SGameData& g = g_GameData;
    g.image = ImageView(image, length);
    g.loadError.clear();
    g.variableChunk = g.variableChunkWords = 0;
    // Eight bytes or fewer leave no room for chunk data behind the file's own header; that counts
    // as success with nothing read.
    if (!image || length < 9) return true;
    try {
        // The header chunk has to come before VARI in the file, since VARI_Load picks its record
        // layout by the version read there.
        WalkChunks(g.image, [&](const char* tag, uint32_t p, uint32_t size) {
            if (size == 0) return;
            if (IsHeaderTag(tag))
                Header_Pass1(g.image, p);
            else if (std::strcmp(tag, "CODE") == 0) {
                dbg_csol->Output("Code_Load()\n");
                g.codePresent = true;
            } else if (std::strcmp(tag, "STRG") == 0) {
                dbg_csol->Output("ID_STRG\n");
                // Called for its check alone: a count that does not fit the image fails the load
                // before the table's offset is kept.
                g.image.Count(p, 4);
                g.stringTable = p;
            } else if (std::strcmp(tag, "VARI") == 0) {
                dbg_csol->Output("VARI_Load()\n");
                g.variableChunk = p;
                g.variableChunkWords = size / 4;
                VARI_Load(g.image, p, size);
            } else if (std::strcmp(tag, "EXTN") == 0) {
                Extension_Load(g.image, p);
                Extension_PrePrepare();
            }
        });
    } catch (const GameDataError& e) {
        g.loadError = e.what();
        dbg_csol->Output("%s\n", e.what());
        return false;
    }
    return true;
}

SLLVMVars* LoadGame_LinkBegin(TInitLLVM init) {
    SLLVMVars* vars = LLVM_Create(init);
    // The variable chunk, read in pass 1, made the tables and gave the
    // bytecode's operands their slots: a record without variables of its own
    // (no compiled code) must leave them, or every name the bytecode uses
    // would be lost and its slots given again to names made at run time.
    const bool recordHasVariables =
        vars->nGlobalVariables > 0 || vars->nInstanceVariables > 0 || (vars->ppVars && vars->ppVars[0]);
    if (recordHasVariables || g_GameData.variableChunk == 0) LLVM_ResolveVariables(vars);
    g_nInstanceVariables = std::max(vars->nGlobalVariables, vars->nInstanceVariables);
    // Opens the collector's load state; LoadGame_LinkEnd, or the catch in LoadGameData, has to
    // close it.
    GC_LoadGameBegin();
    // Made only when there is none, so a later load goes on with the same global object.
    if (!g_pGlobal) {
        RValue global;
        SetUndefined(&global);
        JS_StandardBuiltInObjectConstructor(global, nullptr, nullptr, 0, nullptr);
        g_pGlobal = global.pObj;
        if (g_pSetLLVMVar) g_pSetLLVMVar(0, g_pGlobal);
    }
    GC_SetupGlobalObject(g_pGlobal);
    return vars;
}

SLinkReport LoadGame_LinkEnd(SLLVMVars* vars) {
    // The destructor runs after LLVM_ResolveAfterLoad has returned or thrown, so the load state
    // covers the whole link in both cases.
    struct EndLoad {
        ~EndLoad() { GC_LoadGameEnd(); }  // also when the link raises
    } endLoad;
    return LLVM_ResolveAfterLoad(vars);
}

namespace {

// The chunks of pass 2 over g_GameData.image.
bool ReadChunks() {
    SGameData& g = g_GameData;
    if (g.image.Length() <= 8) return true;
    bool known = true;
    try {
        WalkChunks(g.image, [&](const char* tag, uint32_t p, uint32_t size) {
            dbg_csol->Output("Process Chunk: %s   %u  (%4.2fMB)\n", tag, size, double(size) / (1024.0 * 1024.0));
            if (size == 0) return;
            if (!Pass2Chunk(g.image, tag, p, size)) known = false;
        });
    } catch (const GameDataError& e) {
        g.loadError = e.what();
        dbg_csol->Output("%s\n", e.what());
        return false;
    }
    // Bytecode runs only proved, and only after the load patched it.
    std::string refused;
    if (g_CodeServices.proveBytecode && !g_CodeServices.proveBytecode(&refused)) {
        g.loadError = refused;
        dbg_csol->Output("%s\n", refused.c_str());
        return false;
    }
    // Looks among the embedded images, so it has to follow the walk that loads them.
    SetupFallbackTexture();
    Font_Setup_SDF_Shader();
    // front() is valid here: known turns false only after Pass2Chunk has pushed a tag.
    if (!known) g.loadError = "unknown chunk " + g.unknownChunks.front();
    return known;
}

}  // namespace

bool LoadGameData(uint8_t* image, uint32_t length, SGameLink* link) {
    // Empties what the last game left, then reads the chunks. Pass 1's variable chunk and
    // extensions are not cleared, since they are not read again here and LoadGame_LinkBegin tests
    // for the variable chunk.
    SGameData& g = g_GameData;
    dbg_csol->Output("initialise everything! %p, %u\n", static_cast<void*>(image), length);
    InitTables();
    Sprite_ForgetGameData();
    g.unknownChunks.clear();
    g.loadError.clear();
    GR_Texture_FreeGameData();
    g.pages.clear();
    g.features.clear();
    g.embeddedImages.clear();
    g.fallbackTexture = nullptr;
    g.globalScripts.clear();
    g.gameEndScripts.clear();
    if (!image) {
        g.loadError = "no game data";
        return false;
    }
    g.image = ImageView(image, length);
    if (!link) return ReadChunks();
    // The two link steps enclose the read, so objects the readers make fall inside the collector's
    // load state.
    SLLVMVars* vars = LoadGame_LinkBegin(link->init);
    bool ok = false;
    try {
        ok = ReadChunks();
    } catch (...) {
        // ReadChunks handles GameDataError itself, so this is for other exceptions:
        // LoadGame_LinkEnd will not run, and the load state must still be closed before the
        // exception goes on.
        GC_LoadGameEnd();
        throw;
    }
    // Runs after a failed read too, as GC_LoadGameBegin needs its end either way.
    link->report = LoadGame_LinkEnd(vars);
    return ok;
}

void GameData_Free() {
    // The sequence and curve tables let go of their objects before the
    // game's objects are freed (also done by Quit).
    sequences::FINALIZE_Sequence_Main();
    FINALIZE_Sprite_Main();                                        // the sprites point into the image
    if (g_EffectDataServices.free) g_EffectDataServices.free();    // before the rooms its effects sit on
    if (g_UILayerDataServices.free) g_UILayerDataServices.free();  // their instances live in the rooms
    if (g_RoomDataServices.free) g_RoomDataServices.free();
    if (g_ParticleDataServices.free) g_ParticleDataServices.free();  // the systems made from them stay
    // The reverse of the order kvpack writes SCPT, TMLN and OBJT, so code
    // blocks leave their list from its head.
    FINALIZE_Object_Lists();
    FINALIZE_Object_Main();
    TimeLine_Quit();
    Script_Free();
    Path_Quit();
    FINALIZE_Tileset();
    Option_Quit();
    CLangMan::Clear();
    FINALIZE_TagManager();
    FINALIZE_Font_Main();  // the game-data fonts point into the image
    Shader_FreeAll();      // the records point into the image
    // The table offset means nothing without the image it was read from.
    g_CodeEntries = SCodeEntries{};
    GR_Texture_FreeGameData();
    const bool inWindow = g_fInAWindow;
    // Drops the packages, pages, lists and image view at once, so pointers into them, such as a
    // function's package, must not be used past here.
    g_GameData = SGameData{};
    g_fInAWindow = inWindow;
    g_subFunctionsOption = false;
}

void SetupFallbackTexture() {
    SGameData& g = g_GameData;
    ::SetupFallbackTexture();
    g.fallbackTexture = nullptr;
    const ::SEmbeddedImage* image = EmbeddedImage_Find("fallbacktexture", true);
    // Goes by position: the image at g_EmbeddedImages + 2 gives &g.embeddedImages[2]. The pointer
    // holds until that vector is cleared or refilled.
    if (image != nullptr) g.fallbackTexture = &g.embeddedImages[size_t(image - g_EmbeddedImages)];
}

bool IsFeatureEnabled(const char* name) {
    if (!name) return false;
    // The match is exact, including case, and null entries match nothing.
    for (const char* f : g_GameData.features)
        if (f && std::strcmp(f, name) == 0) return true;
    return false;
}

}  // namespace gamedata
