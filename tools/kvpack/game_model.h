#pragma once
// What kvpack writes: the game as the manifest describes it, with every name
// already resolved to an index (manifest.h does that and refuses what does
// not resolve).
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/kvpack/sound_manifest.h"
#include "tools/kvpack/room_model.h"
#include "tools/kvpack/sequence_model.h"
#include "tools/kvpack/sprite_model.h"
#include "tools/kvpack/ui_layer_manifest.h"

namespace kvpack {

struct Header {
    int version = 17;          // format version (6 and up load; 15 and up: sub-function layout)
    std::string tag = "GEN8";  // GEN7 / GENL for old files
    uint8_t debugOff = 1;
    std::string name = "game";
    std::optional<std::string> config;
    std::optional<std::string> project;
    std::optional<std::string> displayName;
    uint32_t maxInstanceId = 100000;
    uint32_t maxTileId = 10000000;
    uint32_t gameId = 0;
    uint8_t guid[16] = {};
    uint32_t width = 1024, height = 768;
    uint32_t infoFlags = 0x20 | 0x40 | 0x400;  // cursor shown, resizable, IDE generation 2
    uint32_t crc = 0;
    uint8_t md5[16] = {};
    uint64_t timestamp = 0;
    uint64_t categoryMask = ~0ull;
    int32_t steamId = 0;
    uint32_t debuggerPort = 6502;
    std::vector<int32_t> roomOrder;
    float speed = 60.0f;
};

struct Constant {
    std::string name, value;
};
struct Options {
    bool present = true;
    int32_t layoutMarker = -1;  // non-negative: the old layout (nothing else written)
    int32_t layoutVersion = 2;
    uint64_t bits = (1ull << 4) | (1ull << 9);
    uint32_t windowColour = 0xFFFFFF;
    std::vector<Constant> constants;
};

struct Language {
    std::string name, region;
    std::vector<std::string> texts;
};
struct Languages {
    bool present = false;
    std::vector<std::string> ids;
    std::vector<Language> languages;
};

struct Script {
    std::string name;
    int32_t codeIndex = -1;
};

struct Event {
    int32_t type = 0, subtype = 0;
    int32_t codeIndex = -1;  // -1: no code
};
struct Object {
    std::string name;
    int32_t sprite = -1, visible = 1, managed = 0, solid = 0, depth = 0, persistent = 0;
    int32_t parent = -1, mask = -1;
    int32_t usesPhysics = 0, sensor = 0, shape = 0;
    float density = 0.5f, restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f, angularDamping = 0.1f, friction = 0.2f;
    int32_t awake = 1, kinematic = 0;
    std::vector<std::pair<float, float>> points;
    std::vector<Event> events;
};

struct Texture {
    uint32_t flags = 0;
    int32_t kept4 = 0, kept20 = 0;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> data;  // empty: no data in the file
};
struct PageEntry {
    uint16_t f[11] = {};
};  // the last field is the texture page

// A font rasterised while the manifest is read (font_writer.h): its page is
// a "pages" entry the writer added, its glyphs whole VXGlyph2 records with
// their kerning pairs.
struct FontAsset {
    std::string name, faceName;
    float size = 12.0f;
    int32_t bold = 0, italic = 0;
    uint32_t firstWord = 0;  // first, charset and antialias + 1
    int32_t last = 127;
    int32_t page = -1;
    float scaleX = 1.0f, scaleY = 1.0f;
    int32_t ascenderOffset = 0, ascender = 0, sdfSpread = 0, lineHeight = 0;
    std::vector<std::vector<uint8_t>> glyphs;  // ascending by character
};

struct PathPoint {
    float x, y, speed;
};
struct Path {
    std::string name;
    int32_t kind = 0, closed = 1, precision = 4;
    std::vector<PathPoint> points;
};

struct Tileset {
    std::string name;
    uint32_t transparent = 0, smooth = 0, preload = 0;
    int32_t pageEntry = -1;  // index into the TPAG list, -1 none
    int32_t version = 2;
    int32_t tileWidth = 16, tileHeight = 16, sepX = 0, sepY = 0, borderX = 0, borderY = 0, columns = 1;
    int32_t framesPerTile = 1, tileCount = 1, sprite = -1;
    int64_t frameLength = 0;
    std::vector<uint32_t> frames;  // tileCount * framesPerTile
};

struct Moment {
    int32_t step = 0;
    int32_t codeIndex = -1;
};
struct Timeline {
    std::string name;
    std::vector<Moment> moments;
};

struct TagEntry {
    int32_t assetType = 0, index = 0;
    std::vector<std::string> tags;
};
struct Tags {
    bool present = false;
    std::vector<std::string> all;
    std::vector<TagEntry> assets;
};

// Extension packages (EXTN): include files with their functions, and options.
struct ExtensionFunction {
    std::string name, externalName;
    int32_t id = 0, kind = 2, returnType = 2;
    std::vector<int32_t> argTypes;  // 1 text, 2 number
};
struct ExtensionFile {
    std::string fileName;
    std::optional<std::string> initFunction, finalFunction;
    int32_t kind = 1;
    std::vector<ExtensionFunction> functions;
};
struct ExtensionOption {
    std::string name, value;  // value: base64
    int32_t kind = 2;
};
struct Extension {
    std::string folder, name, version, className;
    std::vector<std::optional<ExtensionFile>> includes;  // nullopt: slot 0
    std::vector<ExtensionOption> options;
};

// Embedded images (EMBI): a name and a TPAG entry (-1 none).
struct EmbeddedImage {
    std::string name;
    int32_t pageEntry = -1;
};

// Particle emitters (PSEM): the name and the 236-byte record's other words
// (index = byte offset / 4; word 0 is the name's place); and particle
// system assets (PSYS) listing emitters by their PSEM index.
struct ParticleEmitterAsset {
    std::optional<std::string> name;
    std::array<uint32_t, 59> words{};
};
struct ParticleSystemAsset {
    std::optional<std::string> name;
    int32_t originX = 0, originY = 0, drawOrder = 0;
    bool globalSpace = false;
    std::vector<int32_t> emitters;
};

// Texture groups (TGIN). A dynamic group (kind not 0) keeps its pages out of
// the data file: each listed page's bytes go to a file beside it, named
// "[directory/]<name>_<position><extension>", and its record carries the
// position.
struct TextureGroup {
    std::string name, directory, extension;
    int32_t kind = 0;
    std::vector<int32_t> textures, sprites, fonts, tilesets;
};
// A file written beside the data file (relative path, bytes).
struct SideFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

// A filter or effect description (FEDS): the name it is known by and its
// JSON text, written as given.
struct EffectDescription {
    std::string name;
    std::string json;
};

// Game shaders (SHDR): GLSL 1.20 vertex and fragment texts (the third and
// fourth texts of a record) and the attribute names the vertex text declares.
struct ShaderAsset {
    std::string name;
    int32_t kind = 1;
    std::string vertex, fragment;
    std::vector<std::string> attributes;
};

struct RawChunk {
    std::string tag;
    std::vector<uint8_t> payload;
};

// Bytecode: code entries of instruction words, and the variables and
// functions whose uses (operand words) the loader patches through chains.
struct CodeUse {
    int entry = 0, word = 0;
};  // operand word `word` of code entry `entry`
struct CodeEntry {
    std::string name;
    std::vector<uint32_t> words;
    int32_t locals = 0, args = 0;  // written in the sub-function layout only
    int32_t start = 0;             // entry offset inside the words
    // Operand words that take the string pool number of a text (STRG).
    std::vector<std::pair<int, std::string>> strings;
};
struct CodeVariable {
    std::string name;
    int32_t kind = -1, id = -1;
    std::vector<CodeUse> uses;
};
struct CodeFunction {
    std::string name;
    std::vector<CodeUse> uses;
};
struct Bytecode {
    bool present = false;
    uint32_t globals = 0, instances = 0, locals = 0;
    std::vector<CodeEntry> code;
    std::vector<CodeVariable> variables;
    std::vector<CodeFunction> functions;
};

// The debug file beside the data file.
struct DebugFile {
    std::vector<int32_t> indices;               // code index -> record number
    std::vector<std::vector<uint8_t>> records;  // each at least 4 bytes; empty: offset 0
    std::vector<std::string> instanceNames;
    std::vector<std::optional<std::string>> scriptTexts;  // by code index
};
std::vector<uint8_t> WriteDebugFile(const DebugFile& debug);

struct Game {
    Header header;
    Options options;
    Languages languages;
    std::vector<std::optional<Script>> scripts;  // nullopt: empty slot
    std::vector<int32_t> globalScripts, gameEndScripts;
    std::vector<std::optional<Object>> objects;
    std::vector<std::optional<Texture>> textures;
    std::vector<PageEntry> pages;
    bool writeTextures = false;
    std::vector<std::optional<Sprite>> sprites;  // SPRT when not empty (sprite_model.h)
    std::vector<std::optional<Path>> paths;
    std::vector<std::optional<Tileset>> tilesets;
    std::vector<std::optional<Timeline>> timelines;
    std::vector<std::optional<Room>> rooms;  // room_model.h; none: no ROOM chunk
    std::vector<UILayerRecord> uiLayers;     // ui_layer_manifest.h; UILR when the manifest has "ui_layers"
    bool writeUILayers = false;
    Tags tags;
    std::vector<std::string> features;
    std::vector<RawChunk> rawChunks;                   // written as given (chunks of later subjects)
    std::vector<std::optional<Extension>> extensions;  // EXTN when not empty; nullopt: empty slot
    std::vector<EffectDescription> effects;            // FEDS when not empty
    std::vector<EmbeddedImage> embeddedImages;         // EMBI when not empty (needs writeTextures)
    std::vector<std::optional<ParticleEmitterAsset>> particleEmitters;  // PSEM when not empty; nullopt: empty slot
    std::vector<std::optional<ParticleSystemAsset>> particleSystems;    // PSYS when not empty; nullopt: empty slot
    std::vector<TextureGroup> textureGroups;           // TGIN when not empty
    std::vector<SideFile> sideFiles;                   // dynamic groups' pages, written beside the data file
    std::vector<std::optional<ShaderAsset>> shaders;   // SHDR when not empty; nullopt: empty slot
    std::vector<std::optional<FontAsset>> fonts;       // FONT when not empty; nullopt: empty slot
    std::vector<std::optional<CurveRecord>> curves;        // ACRV when not empty (sequence_model.h)
    std::vector<std::optional<SequenceRecord>> sequences;  // SEQN when not empty
    std::vector<std::optional<SoundAsset>> sounds;         // SOND, AGRP and AUDO (sound_manifest.h)
    std::vector<AudioGroupAsset> audioGroups;
    Bytecode bytecode;
    std::optional<DebugFile> debug;
    // The names of the named lists' entries by position ("rooms" -> names),
    // for the asset header.
    std::map<std::string, std::vector<std::optional<std::string>>> assetNames;  // written beside the data file as <base>.vxdebug
};

// The image of the game (image_writer.h).
std::vector<uint8_t> WriteGame(const Game& game);

// Moves the pages of dynamic groups into side files (their texture records
// keep the group position, not the bytes). Problems for pages that do not
// exist or have no bytes, and for paths that would leave the output folder.
void MoveDynamicPages(Game& game, std::vector<std::string>& problems);

}  // namespace kvpack
