// The chunks of a game, in the order the runtime expects to meet them.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tools/kvpack/game_model.h"
#include "tools/kvpack/font_writer.h"
#include "tools/kvpack/image_writer.h"
#include "tools/kvpack/texture_groups_writer.h"

namespace kvpack {

namespace {

// Offset of the room count within the header, by format version.
uint32_t RoomCountOffset(int v) {
    // Each result is also the size of the fixed part, so it must reach past the last field that
    // WriteHeader patches for that version. Version 12 ends with the upper half of the category
    // mask at 116, which makes the part 120 bytes long.
    if (v <= 7) return 44;
    if (v <= 9) return 100;
    if (v == 10) return 104;
    if (v == 11) return 112;
    if (v == 12) return 120;
    if (v == 13) return 124;
    return 128;
}

// Reserves the fixed part as zeros and then fills fields by offset, so a field that the version
// lacks needs no code of its own. A new field needs both a version test here and room in
// RoomCountOffset.
void WriteHeader(ImageWriter& w, const Header& h) {
    w.BeginChunk(h.tag.c_str());
    const uint32_t start = w.Here();
    const int v = h.version;
    w.Zeros(RoomCountOffset(v));  // fixed part, zero where a version reads nothing
    auto at = [&](uint32_t off) { return start + off; };
    // Packs 16 bytes into four words, first byte lowest, because Patch takes whole words. Bytes 01
    // 02 03 04 become 0x04030201.
    auto patch16 = [&](uint32_t off, const uint8_t* bytes) {
        for (uint32_t i = 0; i < 4; ++i)
            w.Patch(at(off + 4 * i), uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 |
                                         uint32_t(bytes[4 * i + 2]) << 16 | uint32_t(bytes[4 * i + 3]) << 24);
    };
    // Byte fields: debug-off flag and version share the first word.
    w.Patch(at(0), uint32_t(h.debugOff) | (uint32_t(uint8_t(v)) << 8));
    w.StrAt(at(4), h.name);
    w.StrAt(at(8), h.config);
    w.Patch(at(12), h.maxInstanceId);
    w.Patch(at(16), h.maxTileId);
    w.Patch(at(20), h.gameId);
    patch16(24, h.guid);
    w.StrAt(at(40), h.project);
    // The tests keep patches inside the reserved part. In version 7 it ends at byte 44, so writing
    // the width at 60 would land beyond it.
    if (v >= 8) {
        w.Patch(at(60), h.width);
        w.Patch(at(64), h.height);
        w.Patch(at(68), h.infoFlags);
        w.Patch(at(72), h.crc);
        patch16(76, h.md5);
        // A 64-bit value goes in as two words, the low half first.
        w.Patch(at(92), uint32_t(h.timestamp));
        w.Patch(at(96), uint32_t(h.timestamp >> 32));
    }
    if (v >= 10) w.StrAt(at(100), h.displayName);
    if (v >= 12) {
        w.Patch(at(112), uint32_t(h.categoryMask));
        w.Patch(at(116), uint32_t(h.categoryMask >> 32));
    }
    if (v >= 13) w.Patch(at(120), uint32_t(h.steamId));
    if (v >= 14) w.Patch(at(124), h.debuggerPort);
    // The room count has to follow the fixed part directly, which is why the fields above are
    // placed by offset and not appended.
    w.U32(uint32_t(h.roomOrder.size()));
    for (int32_t r : h.roomOrder) w.I32(r);
    if (v >= 14) {
        w.Zeros(40);
        w.F32(h.speed);
    }
    w.EndChunk();
}

void WriteOptions(ImageWriter& w, const Options& o) {
    w.BeginChunk("OPTN");
    w.I32(o.layoutMarker);
    // Only a negative marker is followed by the versioned layout; with any other value the chunk
    // ends after the marker.
    if (o.layoutMarker < 0) {
        w.I32(o.layoutVersion);
        w.U64(o.bits);
        w.Zeros(4);
        w.U32(o.windowColour);
        w.Zeros(36);
        w.U32(uint32_t(o.constants.size()));
        for (const Constant& c : o.constants) {
            w.Str(c.name);
            w.Str(c.value);
        }
    }
    w.EndChunk();
}

void WriteLanguages(ImageWriter& w, const Languages& l) {
    w.BeginChunk("LANG");
    w.U32(1);
    w.I32(int32_t(l.languages.size()));
    w.I32(int32_t(l.ids.size()));
    for (const std::string& id : l.ids) w.Str(id);
    for (const Language& lang : l.languages) {
        w.Str(lang.name);
        w.Str(lang.region);
        // Each language writes exactly one entry per id, since no count separates the languages.
        // With 3 ids and 2 texts the third entry is an empty optional; texts beyond the ids are
        // not written.
        for (size_t i = 0; i < l.ids.size(); ++i)
            w.Str(i < lang.texts.size() ? std::optional<std::string>(lang.texts[i]) : std::nullopt);
    }
    w.EndChunk();
}

// An asset list whose record i is written by `record(i)` unless the slot is empty.
template <class T, class F>
void WriteAssetList(ImageWriter& w, const std::vector<std::optional<T>>& items, F record) {
    // The slots come before all records, and each is patched once its record's position is known,
    // as records differ in length. Calls can nest, because positions are taken from the writer at
    // the moment of use.
    const uint32_t slots = w.AssetList(uint32_t(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        // An empty item keeps its slot, so later assets keep their index: with {A, empty, C} slots
        // 0 and 2 are patched, and C is still number 2.
        if (!items[i]) continue;
        w.Patch(slots + uint32_t(4 * i), w.Here());
        record(*items[i]);
    }
}

// An action list {count, offsets} whose one action carries the code index at byte 32.
void WriteActions(ImageWriter& w, int32_t codeIndex) {
    // The count is fixed at one, so the single offset points just past itself to the action
    // record.
    w.U32(1);
    const uint32_t slot = w.Reserve();
    w.Patch(slot, w.Here());
    w.Zeros(32);
    w.I32(codeIndex);
}

void WriteObject(ImageWriter& w, const Object& o, int version) {
    w.Str(o.name);
    for (int32_t v : {o.sprite, o.visible, o.managed, o.solid, o.depth, o.persistent, o.parent, o.mask}) w.I32(v);
    if (version >= 6) {
        w.I32(o.usesPhysics);
        w.I32(o.sensor);
        w.I32(o.shape);
        w.F32(o.density);
        w.F32(o.restitution);
        w.I32(o.group);
        w.F32(o.linearDamping);
        w.F32(o.angularDamping);
        // The count stands before the version 9 fields, but the points it counts come after them.
        w.I32(int32_t(o.points.size()));
        if (version >= 9) {
            w.F32(o.friction);
            w.I32(o.awake);
            w.I32(o.kinematic);
        }
        for (auto [x, y] : o.points) {
            w.F32(x);
            w.F32(y);
        }
    }
    // Event table: one list per type up to the highest type used.
    int32_t types = 15;
    w.U32(uint32_t(types));
    // The events hang on two levels of offsets: a type slot leads to that type's list, and each
    // list slot to an event. Both tables are zeroed first and patched as the writer reaches each
    // target.
    const uint32_t typeSlots = w.Here();
    w.Zeros(size_t(types) * 4);
    for (int32_t t = 0; t < types; ++t) {
        w.Patch(typeSlots + uint32_t(4 * t), w.Here());
        // Collects the events of one type in their order in the object: types 3, 0, 3 put the
        // first and the last event in list 3. A type without events still gets a list with count
        // 0, so no type slot stays zero. The pointers refer into o.events, which does not change
        // during the call.
        std::vector<const Event*> list;
        for (const Event& e : o.events)
            if (e.type == t) list.push_back(&e);
        w.U32(uint32_t(list.size()));
        const uint32_t eventSlots = w.Here();
        w.Zeros(list.size() * 4);
        for (size_t i = 0; i < list.size(); ++i) {
            w.Patch(eventSlots + uint32_t(4 * i), w.Here());
            w.I32(list[i]->subtype);
            WriteActions(w, list[i]->codeIndex);
        }
    }
}

void WriteCodeIndices(ImageWriter& w, const char* tag, const std::vector<int32_t>& list) {
    w.BeginChunk(tag);
    // The values follow the count directly, with no offset table. An empty list still gives a
    // chunk with a count of 0.
    w.U32(uint32_t(list.size()));
    for (int32_t c : list) w.I32(c);
    w.EndChunk();
}

// Returns where each page entry lies (tilesets point at them).
std::vector<uint32_t> WriteTextures(ImageWriter& w, const Game& g) {
    // Filled with one position per page in page order, so a page entry number can index it
    // directly. Pages are not optional and leave no gaps.
    std::vector<uint32_t> pageAt;
    w.BeginChunk("TPAG");
    const uint32_t pageSlots = w.AssetList(uint32_t(g.pages.size()));
    for (size_t i = 0; i < g.pages.size(); ++i) {
        w.Patch(pageSlots + uint32_t(4 * i), w.Here());
        pageAt.push_back(w.Here());
        for (uint16_t f : g.pages[i].f) w.U16(f);
        // The fields are 16 bits wide, so an entry may end in the middle of a word; the next one
        // must start on a word boundary.
        w.Align4();
    }
    w.EndChunk();
    w.BeginChunk("TXTR");
    const uint32_t slots = w.AssetList(uint32_t(g.textures.size()));
    // Two passes are needed: all records come first and the texture data after them, so the data
    // offsets are unknown while the records are written. This keeps the place of each offset word
    // for the second pass.
    std::vector<uint32_t> dataAt(g.textures.size(), 0);
    for (size_t i = 0; i < g.textures.size(); ++i) {
        if (!g.textures[i]) continue;
        const Texture& t = *g.textures[i];
        w.Patch(slots + uint32_t(4 * i), w.Here());
        w.U32(t.flags);
        w.I32(t.kept4);
        w.U32(uint32_t(t.data.size()));
        w.I32(t.width);
        w.I32(t.height);
        w.I32(t.kept20);
        dataAt[i] = w.Reserve();
    }
    for (size_t i = 0; i < g.textures.size(); ++i) {
        // A texture without data keeps its record, but its reserved offset is not patched.
        if (!g.textures[i] || g.textures[i]->data.empty()) continue;
        w.Align4();
        w.Patch(dataAt[i], w.Here());
        w.Bytes(g.textures[i]->data.data(), g.textures[i]->data.size());
    }
    w.EndChunk();
    return pageAt;
}

void WritePaths(ImageWriter& w, const Game& g) {
    w.BeginChunk("PATH");
    WriteAssetList(w, g.paths, [&](const Path& p) {
        w.Str(p.name);
        w.I32(p.kind);
        w.I32(p.closed);
        w.I32(p.precision);
        w.I32(int32_t(p.points.size()));
        // Points lie inside the record, three floats each, so the count alone tells where the path
        // ends.
        for (const PathPoint& pt : p.points) {
            w.F32(pt.x);
            w.F32(pt.y);
            w.F32(pt.speed);
        }
    });
    w.EndChunk();
}

void WriteTilesets(ImageWriter& w, const Game& g, const std::vector<uint32_t>& pageAt) {
    w.BeginChunk("BGND");
    WriteAssetList(w, g.tilesets, [&](const Tileset& t) {
        w.Str(t.name);
        w.U32(t.transparent);
        w.U32(t.smooth);
        w.U32(t.preload);
        // Turns an entry number into the position noted by WriteTextures. A negative number, one
        // past the end, or a game written without textures (empty pageAt) gives 0.
        w.U32(t.pageEntry >= 0 && size_t(t.pageEntry) < pageAt.size() ? pageAt[size_t(t.pageEntry)] : 0);
        w.I32(t.version);
        // Leaves only the lambda, so the record ends after its version word and the list goes on
        // with the next tileset.
        if (t.version < 2) return;
        for (int32_t v : {t.tileWidth, t.tileHeight, t.sepX, t.sepY, t.borderX, t.borderY, t.columns, t.framesPerTile,
                          t.tileCount, t.sprite})
            w.I32(v);
        w.U64(uint64_t(t.frameLength));
        for (uint32_t f : t.frames) w.U32(f);
    });
    w.EndChunk();
}

void WriteTimelines(ImageWriter& w, const Game& g) {
    w.BeginChunk("TMLN");
    WriteAssetList(w, g.timelines, [&](const Timeline& t) {
        w.Str(t.name);
        w.U32(uint32_t(t.moments.size()));
        // The table of (step, offset) pairs must be unbroken, so the offsets are reserved in this
        // loop and the actions written in the next. slots[i] belongs to moment i.
        std::vector<uint32_t> slots;
        for (const Moment& m : t.moments) {
            w.I32(m.step);
            slots.push_back(w.Reserve());
        }
        for (size_t i = 0; i < t.moments.size(); ++i) {
            w.Patch(slots[i], w.Here());
            WriteActions(w, t.moments[i].codeIndex);
        }
    });
    w.EndChunk();
}

void WriteTags(ImageWriter& w, const Tags& t) {
    w.BeginChunk("TAGS");
    w.U32(1);
    w.U32(uint32_t(t.all.size()));
    for (const std::string& name : t.all) w.Str(name);
    const uint32_t slots = w.AssetList(uint32_t(t.assets.size()));
    for (size_t i = 0; i < t.assets.size(); ++i) {
        const TagEntry& a = t.assets[i];
        w.Patch(slots + uint32_t(4 * i), w.Here());
        // The type takes the top byte and the index the low 24 bits: type 1 with index 5 gives
        // 0x01000005. The mask stops the sign bits of a negative index from running into the type.
        w.U32(uint32_t(a.assetType) << 24 | (uint32_t(a.index) & 0xFFFFFF));
        w.U32(uint32_t(a.tags.size()));
        for (const std::string& name : a.tags) w.Str(name);
    }
    w.EndChunk();
}

// CODE, then VARI and FUNC with the chains through the uses they name.
void WriteBytecode(ImageWriter& w, const Bytecode& input, int version) {
    // From version 15 the records carry a relative offset and all instruction words follow the
    // record list; before that each record holds its own words.
    const bool sub = version >= 15;
    // String operands take their pool numbers.
    Bytecode b = input;
    // Replaces operands in the copy, as the input is const. It must be done before the CODE chunk
    // is written, because the words are then appended as they stand.
    for (CodeEntry& c : b.code)
        for (const auto& [word, text] : c.strings) c.words[size_t(word)] = w.PoolIndex(text);
    w.BeginChunk("CODE");
    const uint32_t slots = w.AssetList(uint32_t(b.code.size()));
    // Both layouts fill this with the position of each entry's first word; the chains below find
    // their operands through it.
    std::vector<uint32_t> wordsAt(b.code.size());
    std::vector<uint32_t> relativeAt(b.code.size());
    for (size_t i = 0; i < b.code.size(); ++i) {
        const CodeEntry& c = b.code[i];
        w.Patch(slots + uint32_t(4 * i), w.Here());
        w.Str(c.name);
        w.U32(uint32_t(c.words.size() * 4));
        if (sub) {
            w.U16(uint16_t(c.locals));
            w.U16(uint16_t(c.args));
            relativeAt[i] = w.Reserve();  // bytecode offset relative to this field
            w.U32(uint32_t(c.start));
        } else {
            wordsAt[i] = w.Here();
            for (uint32_t word : c.words) w.U32(word);
        }
    }
    if (sub) {
        for (size_t i = 0; i < b.code.size(); ++i) {
            wordsAt[i] = w.Here();
            // The distance counts from the offset field itself: a field at 100 with words at 180
            // stores 80.
            w.Patch(relativeAt[i], wordsAt[i] - relativeAt[i]);
            for (uint32_t word : b.code[i].words) w.U32(word);
        }
    }
    w.EndChunk();
    // Uses name an entry and a word within it. With the entry's words at 200, word 3 lies at 212.
    auto operandAt = [&](const CodeUse& u) { return wordsAt[size_t(u.entry)] + 4 * uint32_t(u.word); };
    // A chain: each operand word holds (in `bits` low bits) the distance from
    // its position to the next; positions are operand - delta.
    auto chain = [&](const std::vector<CodeUse>& uses, uint32_t delta, int bits) -> uint32_t {
        std::vector<uint32_t> at;
        for (const CodeUse& u : uses) at.push_back(operandAt(u));
        // Uses may come in any order, but a link can only point forward: unsorted positions would
        // make the unsigned distance wrap around.
        std::sort(at.begin(), at.end());
        for (size_t k = 0; k < at.size(); ++k) {
            // The last use stores 0. Operands at 100, 120 and 160 get the distances 20, 40 and 0.
            const uint32_t distance = k + 1 < at.size() ? at[k + 1] - at[k] : 0;
            uint32_t word;
            // Reads the word back from the image, since the bits above the distance belong to the
            // instruction and must survive the patch. This is why CODE has to be written before
            // VARI and FUNC.
            std::memcpy(&word, w.Data() + at[k], 4);
            // The full width is a case of its own because shifting a 32-bit value by 32 is
            // undefined. For 28 bits the mask is 0x0FFFFFFF and the top four bits are kept.
            const uint32_t mask = bits == 32 ? ~0u : (1u << bits) - 1;
            w.Patch(at[k], (word & ~mask) | (distance & mask));
        }
        // The record gets the head of the chain. A delta of 4 makes it name the word before the
        // operand, so a first operand at 212 gives 208. A name without uses gets 0.
        return at.empty() ? 0 : at[0] - delta;
    };
    w.BeginChunk("VARI");
    if (sub) {
        w.U32(b.globals);
        w.U32(b.instances);
        w.U32(b.locals);
    }
    for (const CodeVariable& v : b.variables) {
        w.Str(v.name);
        if (sub) {
            w.I32(v.kind);
            w.I32(v.id);
        }
        w.U32(uint32_t(v.uses.size()));
        // The call patches the code already written and returns the head, so it runs once per
        // variable. Distances take 28 bits from version 15 and 29 before it.
        w.U32(chain(v.uses, 4, sub ? 28 : 29));
    }
    if (sub) w.Zeros(20);  // a record without a name ends the list
    w.EndChunk();
    w.BeginChunk("FUNC");
    // Only the newer layout stores a function count; the older chunk starts with the first record.
    if (sub) w.U32(uint32_t(b.functions.size()));
    for (const CodeFunction& f : b.functions) {
        w.Str(f.name);
        w.U32(uint32_t(f.uses.size()));
        // Function operands give all 32 bits to the distance, so nothing of the old word is kept.
        // Unlike for variables, the head names the operand itself from version 15.
        w.U32(chain(f.uses, sub ? 0 : 4, 32));
    }
    w.EndChunk();
}

void WriteExtensions(ImageWriter& w, const std::vector<std::optional<Extension>>& extensions) {
    w.BeginChunk("EXTN");
    WriteAssetList(w, extensions, [&](const Extension& e) {
        for (const std::string* text : {&e.folder, &e.name, &e.version, &e.className}) w.Str(*text);
        // Both offsets are reserved side by side, includes first. The options list can only be
        // placed after the includes, whose length varies.
        const uint32_t includesAt = w.Reserve(), optionsAt = w.Reserve();
        w.Patch(includesAt, w.Here());
        WriteAssetList(w, e.includes, [&](const ExtensionFile& f) {
            w.Str(f.fileName);
            w.Str(f.finalFunction);
            w.Str(f.initFunction);
            w.I32(f.kind);
            const uint32_t slots = w.AssetList(uint32_t(f.functions.size()));
            for (size_t i = 0; i < f.functions.size(); ++i) {
                const ExtensionFunction& fn = f.functions[i];
                w.Patch(slots + uint32_t(4 * i), w.Here());
                w.Str(fn.name);
                w.I32(fn.id);
                w.I32(fn.kind);
                w.I32(fn.returnType);
                w.Str(fn.externalName);
                w.U32(uint32_t(fn.argTypes.size()));
                for (int32_t t : fn.argTypes) w.I32(t);
            }
        });
        w.Patch(optionsAt, w.Here());
        const uint32_t slots = w.AssetList(uint32_t(e.options.size()));
        for (size_t i = 0; i < e.options.size(); ++i) {
            w.Patch(slots + uint32_t(4 * i), w.Here());
            w.Str(e.options[i].name);
            w.Str(e.options[i].value);
            w.I32(e.options[i].kind);
        }
    });
    w.EndChunk();
}

void WriteEmbeddedImages(ImageWriter& w, const std::vector<EmbeddedImage>& images,
                         const std::vector<uint32_t>& pageAt) {
    w.BeginChunk("EMBI");
    w.U32(1);
    w.U32(uint32_t(images.size()));
    for (const EmbeddedImage& image : images) {
        w.Str(image.name);
        // Same rule as for tilesets: a page number outside pageAt is written as 0.
        const bool page = image.pageEntry >= 0 && size_t(image.pageEntry) < pageAt.size();
        w.U32(page ? pageAt[size_t(image.pageEntry)] : 0);
    }
    w.EndChunk();
}

// PSEM and PSYS: a leading word, then the asset list.
void WriteParticles(ImageWriter& w, const Game& g) {
    if (!g.particleEmitters.empty()) {
        w.BeginChunk("PSEM");
        w.U32(1);
        WriteAssetList(w, g.particleEmitters, [&](const ParticleEmitterAsset& e) {
            w.Str(e.name);
            // Starts at 1 because the name, written just before, takes the place of word 0; that
            // element of the array is not stored.
            for (size_t k = 1; k < e.words.size(); ++k) w.U32(e.words[k]);
        });
        w.EndChunk();
    }
    if (!g.particleSystems.empty()) {
        w.BeginChunk("PSYS");
        w.U32(1);
        WriteAssetList(w, g.particleSystems, [&](const ParticleSystemAsset& s) {
            w.Str(s.name);
            w.I32(s.originX);
            w.I32(s.originY);
            w.I32(s.drawOrder);
            w.I32(s.globalSpace ? 1 : 0);
            w.I32(int32_t(s.emitters.size()));
            for (int32_t e : s.emitters) w.I32(e);
        });
        w.EndChunk();
    }
}

void WriteShaders(ImageWriter& w, const std::vector<std::optional<ShaderAsset>>& shaders) {
    w.BeginChunk("SHDR");
    WriteAssetList(w, shaders, [&](const ShaderAsset& s) {
        w.Str(s.name);
        w.I32(s.kind);
        // Writes all eight text places so that the attribute count keeps its position; only places
        // 2 and 3 hold the vertex and fragment texts, the rest an empty optional.
        for (int t = 0; t < 8; ++t)
            w.Str(t == 2 ? std::optional<std::string>(s.vertex) : t == 3 ? std::optional<std::string>(s.fragment) : std::nullopt);
        w.I32(int32_t(s.attributes.size()));
        for (const std::string& a : s.attributes) w.Str(a);
    });
    w.EndChunk();
}

// FEDS: a word (0), the record count, the record offsets; each record the
// offsets of its name and of its JSON text.
void WriteEffects(ImageWriter& w, const std::vector<EffectDescription>& effects) {
    w.BeginChunk("FEDS");
    w.U32(0);
    const uint32_t slots = w.AssetList(uint32_t(effects.size()));
    for (size_t i = 0; i < effects.size(); ++i) {
        w.Patch(slots + uint32_t(4 * i), w.Here());
        w.Str(effects[i].name);
        w.Str(effects[i].json);
    }
    w.EndChunk();
}

}  // namespace

std::vector<uint8_t> WriteDebugFile(const DebugFile& d) {
    ImageWriter w;
    w.BeginChunk("DBGI");
    w.U32(uint32_t(d.indices.size()));
    for (int32_t i : d.indices) w.I32(i);
    const uint32_t records = w.AssetList(uint32_t(d.records.size()));
    for (size_t i = 0; i < d.records.size(); ++i) {
        // A record without bytes leaves its slot unpatched, and the records after it keep their
        // numbers.
        if (d.records[i].empty()) continue;
        w.Patch(records + uint32_t(4 * i), w.Here());
        w.Bytes(d.records[i].data(), d.records[i].size());
        // Raw records can have any length, so the next one is brought back to a word boundary: 6
        // bytes are followed by 2 of padding.
        w.Align4();
    }
    w.EndChunk();
    w.BeginChunk("INST");
    w.U32(uint32_t(d.instanceNames.size()));
    for (const std::string& name : d.instanceNames) w.Str(name);
    w.EndChunk();
    w.BeginChunk("SCPT");
    const uint32_t texts = w.AssetList(uint32_t(d.scriptTexts.size()));
    for (size_t i = 0; i < d.scriptTexts.size(); ++i) {
        // Tests whether a text is present, not whether it has characters: an empty text that is
        // present still gets its slot patched and is written.
        if (!d.scriptTexts[i]) continue;
        w.Patch(texts + uint32_t(4 * i), w.Here());
        w.Str(d.scriptTexts[i]);
    }
    w.EndChunk();
    return w.Finish();
}

// One writer runs through all chunks, and their order carries dependencies: pageAt must be filled
// before sprites, fonts, tilesets and embedded images use it. Most chunks are left out when their
// list is empty, while SCPT, GLOB, GMEN and OBJT are written even then.
std::vector<uint8_t> WriteGame(const Game& g) {
    ImageWriter w;
    WriteHeader(w, g.header);
    if (!g.extensions.empty()) WriteExtensions(w, g.extensions);
    if (g.options.present) WriteOptions(w, g.options);
    if (g.languages.present) WriteLanguages(w, g.languages);
    // Raw chunks go out as tag and payload, unchanged and in list order, before the chunks built
    // from the model.
    for (const RawChunk& raw : g.rawChunks) {
        w.BeginChunk(raw.tag.c_str());
        w.Bytes(raw.payload.data(), raw.payload.size());
        w.EndChunk();
    }
    // Texture pages first: tilesets point at their entries.
    std::vector<uint32_t> pageAt;
    // When textures are not written, pageAt stays empty and each lookup through it in this file
    // yields 0.
    if (g.writeTextures) pageAt = WriteTextures(w, g);
    // Curves before sequences (and sprites' sequences): the curves that
    // tracks own then take the slots after the chunk's.
    if (!g.curves.empty()) WriteCurves(w, g.curves);
    if (!g.sprites.empty()) WriteSprites(w, g.sprites, pageAt);
    if (!g.textureGroups.empty()) WriteTextureGroups(w, g.textureGroups);
    if (!g.embeddedImages.empty()) WriteEmbeddedImages(w, g.embeddedImages, pageAt);
    if (!g.shaders.empty()) WriteShaders(w, g.shaders);
    if (!g.effects.empty()) WriteEffects(w, g.effects);
    WriteParticles(w, g);
    if (!g.fonts.empty()) WriteFonts(w, g, pageAt);
    if (!g.paths.empty()) WritePaths(w, g);
    if (!g.tilesets.empty()) WriteTilesets(w, g, pageAt);
    w.BeginChunk("SCPT");
    WriteAssetList(w, g.scripts, [&](const Script& s) {
        w.Str(s.name);
        w.I32(s.codeIndex);
    });
    w.EndChunk();
    WriteCodeIndices(w, "GLOB", g.globalScripts);
    WriteCodeIndices(w, "GMEN", g.gameEndScripts);
    if (!g.timelines.empty()) WriteTimelines(w, g);
    w.BeginChunk("OBJT");
    // The header version is passed along because it decides whether an object has the physics
    // fields.
    WriteAssetList(w, g.objects, [&](const Object& o) { WriteObject(w, o, g.header.version); });
    w.EndChunk();
    // After the scripts: event functions naming scripts bind while it is read.
    if (!g.sequences.empty()) WriteSequences(w, g.sequences);
    WriteSounds(w, g);
    if (!g.rooms.empty()) WriteRooms(w, g.rooms);
    if (g.writeUILayers) WriteUILayers(w, g.uiLayers);
    if (g.tags.present) WriteTags(w, g.tags);
    if (g.bytecode.present) WriteBytecode(w, g.bytecode, g.header.version);
    if (!g.features.empty()) {
        w.BeginChunk("FEAT");
        w.U32(uint32_t(g.features.size()));
        for (const std::string& f : g.features) w.Str(f);
        w.EndChunk();
    }
    return w.Finish();
}

}  // namespace kvpack
