// Writes the seed inputs of every fuzz target with the runtime's own writers
// (nothing hand-made where a writer exists): <folder>/<target>/seed_<n>.
// Usage: kv_fuzz_seeds <folder>. The folder is emptied first.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_serial.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/bitmap.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/number_text.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ds/ds_list.h"
#include "runtime/ds/ds_map.h"
#include "runtime/ds/ds_queues.h"
#include "runtime/io/base64.h"
#include "runtime/io/ini_file.h"
#include "runtime/json/ds_secure.h"
#include "runtime/json/json.h"
#include "runtime/run/saves/saved_state.h"
#include "runtime/zip/zip_writer.h"
#include "tests/fuzz/buffer_fuzz_support.h"
#include "tests/fuzz/saved_state_fuzz_support.h"

namespace {

using kvfuzz::Value;

// Collects the seeds of one run: the builders below share one instance, and each call of Add
// becomes one file in the folder of its target. The numbers in the file names follow the order of
// the calls, so adding a seed in the middle of a builder renames the later ones of that target.
class Seeds {
public:
    explicit Seeds(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    void Add(const std::string& target, const std::string& bytes) {
        const std::filesystem::path dir = m_folder / target;
        std::filesystem::create_directories(dir);
        // A target not seen before gets a count of 0 from the map, so its first file is seed_0.
        const int n = m_counts[target]++;
        // Binary mode and an explicit size keep newlines and zero bytes exactly as given; many
        // seeds start with or contain zero bytes.
        std::ofstream out(dir / ("seed_" + std::to_string(n)), std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

private:
    std::filesystem::path m_folder;
    std::map<std::string, int> m_counts;
};

// A literal's bytes, zero bytes included.
template <size_t N>
std::string Raw(const char (&bytes)[N]) {
    // N counts the literal's closing zero, which is dropped here. Raw("\x0a\x00") gives two bytes,
    // where a std::string made from the bare literal would stop after the first.
    return std::string(bytes, N - 1);
}

// Builds a value whose kind no constructor call here gives, by setting the 64-bit payload and the
// kind directly.
Value Kind(uint32_t kind, int64_t payload) {
    Value x;
    x.v.v64 = payload;
    x.v.kind = kind;
    return x;
}

// The value json_parse makes of a text (arrays and structs to nest).
Value Parsed(const char* text) {
    // A text that does not parse leaves the default Value, so a mistake in a sample text shows up
    // as a different seed and not as an error.
    Value x;
    RValue parsed;
    if (JsonParse(&parsed, text)) x.v = parsed;
    return x;
}

// Values of every kind the stored forms carry.
std::vector<Value> SampleValues() {
    std::vector<Value> values;
    values.emplace_back(1.5);
    values.emplace_back(-0.0);
    values.emplace_back(1e300);
    values.emplace_back(std::numeric_limits<double>::quiet_NaN());
    values.emplace_back(std::string("hello"));
    values.emplace_back(std::string(""));
    values.emplace_back(std::string("caf\xC3\xA9 \xF0\x9F\x98\x80"));
    // Kind clears the whole 64-bit payload first; only then is the 32-bit number set.
    Value i32 = Kind(VALUE_INT32, 0);
    i32.v.v32 = -7;
    values.push_back(i32);
    values.push_back(Kind(VALUE_INT64, int64_t(1) << 40));
    // The boolean keeps the double 1.0 as its payload; only the kind changes.
    Value b(1.0);
    b.v.kind = VALUE_BOOL;
    values.push_back(b);
    values.push_back(Kind(VALUE_UNDEFINED, 0));
    // The payload has two halves: 0x1000001 in the upper 32 bits and 3 in the lower. The shift is
    // done unsigned and the result converted afterwards.
    values.push_back(Kind(VALUE_REF, int64_t((uint64_t(0x1000001) << 32) | 3)));
    // Arrays nested four deep with an empty one innermost, next to a struct, so the writers have
    // to recurse and to handle an empty container.
    values.push_back(Parsed("[1,\"two\",[3,[4,[]]],{\"k\":5}]"));
    return values;
}

// Works for any structure with a WriteToString that hands its text back through a pointer. The
// text is the caller's to free, so it is copied into the string before the Free; a null result
// counts as empty text.
template <class S>
std::string TextOf(S& structure) {
    const char* written = nullptr;
    structure.WriteToString(written);
    std::string out = written != nullptr ? written : "";
    MemoryManager::Free(const_cast<char*>(written));
    return out;
}

// ds_text: selector byte (structure, legacy bit), then the text.
void DsTextSeeds(Seeds& seeds) {
    const std::vector<Value> values = SampleValues();
    auto add = [&](int kind, const std::string& text) { seeds.Add("ds_text", std::string(1, char(kind)) + text); };
    CDS_List list, emptyList;
    CDS_Map map;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority priority;
    // The 13 sample values fill the 15 cells along the first index: value 4 goes to (1, 1) and
    // value 12 to (0, 4). The cells (1, 4) and (2, 4) are never set, so the text also holds
    // untouched cells.
    CDS_Grid grid(3, 5);
    for (size_t i = 0; i < values.size(); ++i) {
        list.Add(&values[i].v);
        // Keys alternate between numbers and strings (0, "key1", 2, "key3"), so the map's text
        // carries both kinds of key.
        Value key = Value(double(i));
        if (i % 2 == 1) key = Value("key" + std::to_string(i));
        map.Add(&key.v, &values[i].v);
        stack.Push(&values[i].v);
        queue.Enqueue(&values[i].v);
        // Ranks fall from 13 for the first value to 1 for the last, the reverse of the order of
        // insertion.
        Value rank(double(values.size() - i));
        priority.Add(&values[i].v, &rank.v);
        grid.Set(int(i % 3), int(i / 3 % 5), &values[i].v);
    }
    Value dropped;
    queue.DequeueInto(&dropped.v);  // head past slot 0
    add(0, TextOf(list));
    add(0, TextOf(emptyList));
    add(1, TextOf(map));
    add(2, TextOf(grid));
    add(3, TextOf(stack));
    add(4, TextOf(queue));
    add(5, TextOf(priority));
    // The low digit 1 selects the map as above, and 0x10 is the legacy bit.
    add(0x11, "f:key:1,f:other:two,");  // the older character form of maps
}

// json_decode and json_parse: texts json_encode and json_stringify write.
void JsonSeeds(Seeds& seeds) {
    // The second text spells values plain JSON has no form for as marked strings. The last two are
    // not containers at the top level, and the last number is larger than a signed 64-bit integer
    // can hold.
    const char* texts[] = {
        "{\"name\":\"plan\",\"items\":[1,2.5,-3e10,true,false,null,\"s\\u00e9\\n\"],\"nested\":{\"a\":{\"b\":[[]]}}}",
        "[1,\"@@nan$$\",\"@@infinity$$\",\"@@-infinity$$\",\"@i64@7fffffffffffffff$i64$\",\"@ref instance(3)\"]",
        "\"just a string\"",
        "12345678901234567890",
    };
    for (const char* text : texts) {
        Value value = Parsed(text);
        Value written;
        JSON_Stringify(&value.v, false, nullptr, &written.v);
        seeds.Add("json_parse", written.Text());
        Value pretty;
        JSON_Stringify(&value.v, true, nullptr, &pretty.v);
        seeds.Add("json_parse", pretty.Text());
        // The same text now goes the other way, through a ds_map. Three writers read this one map,
        // so it is destroyed only at the end of the pass.
        const int map = JSON_DecodeText(text);
        Value encoded;
        JSON_EncodeMapText(map, false, &encoded.v);
        seeds.Add("json_decode", encoded.Text());
        char* saved = nullptr;
        DSMapToJSON(map, &saved);
        // The null check comes first because Add would build a std::string from the pointer.
        if (saved != nullptr) seeds.Add("json_decode", saved);
        VXFree(saved);
        // ds_secure: a flag byte (even: the text holds its own header).
        seeds.Add("ds_secure", std::string(1, '\0') + SecureMapText(map));
        DS_DestroyMap(map);
    }
}

// effect_description: descriptions as kvpack writes them into FEDS.
void EffectSeeds(Seeds& seeds) {
    // The second text is irregular on purpose of coverage: one "min" for two elements, a plain
    // number as "max", a bare 3 among the parameters, and a last parameter with no element count.
    const char* texts[] = {
        R"({"name":"_filter_wave","displayname":"Wave","type":"filter","parameters":[{"name":"g_Amount","type":"float","elements":1,"default":0.5,"min":0,"max":1,"convertValueToTimeModulated":2},{"name":"g_Tint","type":"float","elements":4,"arraysize":2,"defaults":[1,0.5,0,1]},{"name":"g_Noise","type":"sampler","elements":1,"default":"spr_noise","options":"repeat|filter"}]})",
        R"({"name":"tint","type":"effect","scriptname":"fx_ctor","parameters":[{"name":"g_Count","type":"int","elements":2,"defaults":[3,4],"min":[1],"max":9},{"name":"g_On","type":"bool","elements":1,"default":true},3,{"name":"g_V","type":"vec2"}]})",
    };
    for (const char* text : texts) seeds.Add("effect_description", text);
}

// skeleton_data: a skeleton of every attachment and timeline kind, over the
// target's own atlas and over one given in front of it.
void SkeletonSeeds(Seeds& seeds) {
    // The mesh has 8 uv numbers, so 4 vertices, but 24 vertex numbers: the differing lengths mark
    // it as weighted. Each vertex is then a bone count followed by bone, x, y and weight per bone.
    // The second one, 2, 1, 8, 0, 0.5, 2, 8, 0, 0.5, is shared equally by bones 1 and 2. Changing
    // the uvs or a bone count means changing the other numbers to match.
    const std::string json = R"({"skeleton": {"spine": "3.8.99"},
 "bones": [{"name": "root"}, {"name": "a", "parent": "root", "x": 5, "rotation": 30, "length": 10},
           {"name": "b", "parent": "a", "x": 10, "transform": "noScale"}],
 "ik": [{"name": "k", "bones": ["a", "b"], "target": "root"}],
 "slots": [{"name": "s0", "bone": "root", "attachment": "r"}, {"name": "s1", "bone": "a", "attachment": "m", "dark": "102030"},
           {"name": "s2", "bone": "b", "attachment": "c"}, {"name": "s3", "bone": "b", "attachment": "box", "blend": "additive"}],
 "skins": [{"name": "default", "attachments": {
   "s0": {"r": {"path": "a", "width": 16, "height": 16, "rotation": 10}},
   "s1": {"m": {"type": "mesh", "path": "b", "uvs": [0,0, 1,0, 1,1, 0,1], "triangles": [0,1,2, 2,3,0],
                "vertices": [1, 1, 0, 0, 1, 2, 1, 8, 0, 0.5, 2, 8, 0, 0.5, 1, 2, 8, 8, 1, 1, 1, 0, 8, 1], "hull": 4},
          "l": {"type": "linkedmesh", "path": "a", "parent": "m", "skin": "default"}},
   "s2": {"c": {"type": "clipping", "end": "s3", "vertexCount": 3, "vertices": [0,0, 20,0, 0,20]}},
   "s3": {"box": {"type": "boundingbox", "vertexCount": 4, "vertices": [-4,-4, 4,-4, 4,4, -4,4]}}}}],
 "events": {"e": {"int": 1, "float": 2, "string": "s"}},
 "animations": {"go": {
   "bones": {"a": {"rotate": [{"time": 0, "angle": 0, "curve": "stepped"}, {"time": 0.5, "angle": 90, "curve": [0.25, 0, 0.75, 1]}, {"time": 1, "angle": 0}],
                   "translate": [{"time": 0, "x": 1, "y": 2}, {"time": 1}], "scale": [{"time": 0.2, "x": 2}], "shear": [{"time": 0.3, "x": 10}]}},
   "slots": {"s0": {"attachment": [{"time": 0.5, "name": null}], "color": [{"time": 0, "color": "ff0000ff"}, {"time": 1, "color": "00ff0080"}]},
             "s1": {"twoColor": [{"time": 0, "light": "ffffffff", "dark": "000000"}, {"time": 1, "light": "ff00ffff", "dark": "ffffff"}]}},
   "deform": {"default": {"s1": {"m": [{"time": 0}, {"time": 1, "offset": 2, "vertices": [1, 1, 2, 2]}]}}},
   "events": [{"time": 0.25, "name": "e"}, {"time": 0.75, "name": "e", "string": "t"}],
   "drawOrder": [{"time": 0.5, "offsets": [{"slot": "s0", "offset": 2}]}, {"time": 0.9}]},
  "idle": {"slots": {"s3": {"attachment": [{"time": 0, "name": "box"}]}}}}})";
    seeds.Add("skeleton_data", json);
    // The zero byte separates the atlas from the skeleton. Its regions a and b are the paths the
    // skeleton's attachments name, so the two must be renamed together; region a is also rotated
    // and smaller than its original size.
    seeds.Add("skeleton_data",
              std::string("\nq.png\nsize: 32,32\npma: true\na\n  rotate: true\n  xy: 0, 0\n  size: 8, 8\n"
                          "  orig: 10, 10\n  offset: 1, 1\nb\n  xy: 8, 8\n  size: 8, 8\n") +
                  std::string(1, '\0') + json);
}

// ini: texts IniFile writes.
void IniSeeds(Seeds& seeds) {
    IniFile ini;
    ini.SetKey("planner", "title", "Week 12");
    // The three values with quotes or comment signs make the writer choose how to quote: only
    // double quotes, both kinds, and the characters that would otherwise begin a comment.
    ini.SetKey("planner", "quoted", "say \"hi\"");
    ini.SetKey("planner", "both", "it's \"both\"");
    ini.SetKey("planner", "comment", "a ; b # c");
    ini.SetKey("window", "width", "1280");
    ini.SetKey("window", "scale", "1.5");
    ini.SetKey("empty", "", "");
    for (bool inOrder : {true, false}) {
        // The text belongs to the caller and is freed once Add has written it out.
        char* text = ini.WriteIniFile(inOrder);
        seeds.Add("ini", text);
        KV_FREE(text);
    }
    // Written by hand for forms outside the tidy ones: a key before any section, section a given
    // twice, an indented section header, single quotes and a trailing comment.
    seeds.Add("ini", "; comment\nfree=ignored\n[a]\nk = v # note\n\t[b]\n'q'='x'\n[a]\nk2=\"two\"\n");
}

// An archive our writer makes of the entries.
std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& entries) {
    // The archive grows in memory, with a second buffer as scratch space. Both are declared before
    // the zip handle is opened and outlive its close.
    Buffer_Standard archive(0, eBuffer_Format_Grow, 1), scratch(0, eBuffer_Format_Grow, 1);
    int error = 0;
    zip* za = zip_open_buff(&archive, 0, &error, &scratch);
    for (const auto& [name, bytes] : entries)
        zip_add(za, name.c_str(), zip_source_buffer(za, bytes.data(), int64_t(bytes.size()), 0));
    // The archive is read only after the close that completes it. The entries are the caller's and
    // stay alive past this point, so their bytes can be pointed to without a copy.
    zip_close(za);
    return std::string(reinterpret_cast<const char*>(archive.m_pData), archive.m_usedSize);
}

// zip_buffer and zip_file: archives our writer makes, also of names an
// extraction must refuse.
void ZipSeeds(Seeds& seeds) {
    std::string repeated;
    // 400 short lines that repeat every 7 give a compressor long matches to find.
    for (int i = 0; i < 400; ++i) repeated += "line " + std::to_string(i % 7) + "\n";
    // The first archive has a folder entry and an empty file, and the last has no entries at all.
    // The second mixes one ordinary name with the refused ones, so that a refusal is met beside an
    // entry that may be extracted.
    const std::string archives[] = {
        ZipOf({{"a.txt", "hello"}, {"dir/b.txt", repeated}, {"dir/", ""}, {"empty", ""}}),
        ZipOf({{"../escape.txt", "x"}, {"/absolute.txt", "y"}, {"dir/../../up.txt", "z"}, {"ok/fine.txt", "w"}}),
        ZipOf({}),
    };
    for (const std::string& bytes : archives) {
        seeds.Add("zip_buffer", bytes);
        seeds.Add("zip_file", bytes);
    }
}

// Lowest byte first whatever the host's byte order: 0x7FFFFFFF becomes FF FF FF 7F.
std::string Le32(uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += char((v >> (8 * i)) & 0xFF);
    return out;
}

// bitmap: resize values, loader size, then blocks BitmapLoader makes (as
// they are and with other pixel depths in the header).
void BitmapSeeds(Seeds& seeds) {
    // Five by three pixels of 4 bytes, 60 bytes in all. The step of 37 wraps at 256 (byte 7 is 259
    // - 256 = 3) and gives each byte a different value.
    std::vector<uint8_t> pixels(5 * 3 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37);
    BitmapLoader loader(pixels.data(), 5, 3);
    std::unique_ptr<IBitmap> frame(loader.Create(0));
    auto* bitmap = static_cast<TBitmap*>(frame.get());
    const std::string block(reinterpret_cast<const char*>(bitmap->Block()), size_t(bitmap->BlockSize()));
    // Starting from a string makes each + append; chars alone would be added as numbers. The
    // result is an 11-byte prefix: two 32-bit values, then three single bytes.
    const std::string params = Le32(7) + Le32(2) + char(ePF_24Bit) + char(3) + char(2);
    seeds.Add("bitmap", params + block);
    // The type must stay 16 bits wide, since exactly two bytes are copied over the header field.
    // The pixel bytes are left alone, so the header's depth and the data after it need not agree.
    for (uint16_t bits : {1, 4, 8, 16, 24}) {
        std::string other = block;
        std::memcpy(&other[offsetof(SDIB, bitCount)], &bits, 2);
        seeds.Add("bitmap", Le32(0) + Le32(0x7FFFFFFF) + char(ePF_32Bit) + char(0) + char(0) + other);
    }
}

// base64: texts our encoders write (plain text and binary bytes).
void Base64Seeds(Seeds& seeds) {
    // Lengths 7, 2, 1, 0 and 5 cover the ways a group of three input bytes can be left incomplete,
    // and the empty text. The last sample needs its explicit length because it begins with a zero
    // byte.
    const std::string samples[] = {"planner", "ab", "a", "", std::string("\0\x01\xfe\xff\x80", 5)};
    for (const std::string& sample : samples) {
        // The vector starts filled with zeros and has one byte beyond the encoded length, so the
        // text can be read back as a C string below.
        std::vector<char> text(size_t(base64_encoded_length(int64_t(sample.size()))) + 1);
        base64_encode(sample.data(), int(sample.size()), text.data(), int(text.size()));
        seeds.Add("base64", text.data());
    }
}

// buffer_load: a zlib stream buffer_compress writes, and plain bytes.
void BufferSeeds(Seeds& seeds) {
    std::string plain;
    for (int i = 0; i < 300; ++i) plain += "row " + std::to_string(i % 11) + ";";
    Value buffer = kvfuzz::BufferWith(plain);
    Value compressed;
    // Compresses from offset 0 over the whole text. The result is a buffer of its own, so both
    // handles are freed below.
    kvfuzz::Call("buffer_compress", {buffer, Value(0.0), Value(double(plain.size()))}, &compressed);
    seeds.Add("buffer_load", kvfuzz::BufferBytes(compressed));
    seeds.Add("buffer_load", plain.substr(0, 64));
    kvfuzz::FreeBuffer(compressed);
    kvfuzz::FreeBuffer(buffer);
}

// value_read: typed reads, a newline, then a value Serialise writes.
void ValueSeeds(Seeds& seeds) {
    for (const Value& value : SampleValues()) {
        // A fresh buffer for every value, so each seed holds exactly one serialised value after
        // the same list of reads.
        Value buffer = kvfuzz::BufferWith("");
        BufferSerialStream stream(GetIBuffer(kvfuzz::HandleIndex(buffer)));
        value.v.Serialise(&stream);
        seeds.Add("value_read", std::string("\x01\x05\x0b\x09\x0d\x0c\n") + kvfuzz::BufferBytes(buffer));
        kvfuzz::FreeBuffer(buffer);
    }
}

// number_text: base and digit count, then texts of numbers, g_dfmt's among them.
void NumberSeeds(Seeds& seeds) {
    // Includes both ends of the double range, the smallest subnormal and the largest finite
    // number, an integer too large to be held exactly, and negative zero.
    for (double d : {0.1, -1e-300, 123456789012345678.0, 5e-324, 1.7976931348623157e308, -0.0}) {
        char text[64];
        g_dfmt(text, &d, 0, sizeof text);
        // Base 10 and digit count 0; the zero byte is why Raw is used here and a plain string
        // suffices for the base 16 and 5 digits below.
        seeds.Add("number_text", Raw("\x0a\x00") + text);
    }
    // Near misses as well as numbers: an exponent with no digits, underscores, a leading Unicode
    // space, and a value one above the largest signed 64-bit integer.
    for (const char* text : {"0x1F", "  -12_345 ", "1_000_000", "infinity", "-inf", "nan", "true", "FALSE", "1e+",
                             "\xe2\x80\x83 42", "0b1010", "9223372036854775808"})
        seeds.Add("number_text", std::string("\x10\x05") + text);
}

// string_format: width, decimals, a format, then items.
void FormatSeeds(Seeds& seeds) {
    // The byte 1 ends the format and each item. The literals are split after it because a hex
    // escape takes in every hex digit that follows: written together, the 3 of 3.25 would become
    // part of the escape.
    seeds.Add("string_format", std::string("\x08\x03{0} of {1}, {0}{2}\x01") + "3.25\x01" + "week\x01" + "-7\x01");
    // Placeholders that are empty, out of range, negative or zero-padded, with a single item to
    // fill them.
    seeds.Add("string_format", Raw("\x00\x00{}{10}{1}{-1}{01}\x01") + "a\x01");
    seeds.Add("string_format", std::string("\xf0\x7f\x01") + "1e308\x01" + "nan\x01");
}

// text_file: reads, a newline, then text that file_text_write_* writes.
void TextFileSeeds(Seeds& seeds) {
    Value file;
    kvfuzz::Call("file_text_open_write", {Value("seed.txt")}, &file);
    kvfuzz::Call("file_text_write_string", {file, Value("name,count,\"quoted, field\"")});
    kvfuzz::Call("file_text_writeln", {file});
    kvfuzz::Call("file_text_write_real", {file, Value(3.5)});
    kvfuzz::Call("file_text_write_string", {file, Value(",x,\"a \"\"b\"\"\",")});
    kvfuzz::Call("file_text_writeln", {file});
    kvfuzz::Call("file_text_write_real", {file, Value(-1e10)});
    // The file is closed before it is read back through a separate stream, so that all the written
    // text is there.
    kvfuzz::Call("file_text_close", {file});
    std::ifstream in(kvfuzz::SaveArea() + "seed.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    seeds.Add("text_file", Raw("\x00\x01\x02\x03\x04\n") + text);
    // Mixes line endings, an empty line, a number followed by letters, and a last line with no
    // newline.
    seeds.Add("text_file", std::string("\x01\x01\x02\n") + "12 abc\r\n-3.5e2\n\n0x10");
}

// The small game of the saved-state target, saved as it is and with a
// score, a caption, a moved instance and a virtual key.
void SavedStateSeeds(Seeds& seeds) {
    // The buffer starts empty, so its position after the save is the length of the state; the fuzz
    // target takes the same extent when it saves a loaded game again.
    auto save = [&seeds] {
        const int index = CreateBuffer(1024, eBuffer_Format_Grow, 1);
        Command_SaveGame(index);
        const IBuffer* out = GetIBuffer(index);
        seeds.Add("saved_state", std::string(reinterpret_cast<const char*>(out->m_pData), out->m_position));
        FreeIBuffer(index);
    };
    kvfuzz::ResetSavedGameWorld();
    save();
    Score = 77;
    // The reset world gives its instances the ids 100001 to 100003, so this find depends on the
    // reset above. The instance moves from (0, 5) to (3, 4).
    CInstance::Find(100001)->SetPosition(3, 4);
    SVirtualKeyDef* key = AllocateVirtualKey();
    key->flags = VK_IN_USE;
    key->key = 65;
    save();
    // Rebuilds the rooms and deletes the virtual key, so neither change outlives this builder.
    kvfuzz::ResetSavedGameWorld();
}

}  // namespace

int main(int argc, char** argv) {
    // Checked before anything else, so a wrong call ends with status 2 and no folder touched.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    // Must come before the builders, which use the runtime's buffers, structures and file
    // functions.
    kvfuzz::StartRuntime();
    // Removes the folder itself with everything in it, not only seeds; Add creates the directories
    // again. Without this, a run that writes fewer seeds would leave higher-numbered old ones
    // beside the new.
    std::filesystem::remove_all(argv[1]);
    Seeds seeds(argv[1]);
    // No two builders write to the same target, so their order does not affect the file names.
    DsTextSeeds(seeds);
    JsonSeeds(seeds);
    EffectSeeds(seeds);
    SkeletonSeeds(seeds);
    IniSeeds(seeds);
    ZipSeeds(seeds);
    BitmapSeeds(seeds);
    Base64Seeds(seeds);
    BufferSeeds(seeds);
    ValueSeeds(seeds);
    NumberSeeds(seeds);
    FormatSeeds(seeds);
    TextFileSeeds(seeds);
    SavedStateSeeds(seeds);
    return 0;
}
