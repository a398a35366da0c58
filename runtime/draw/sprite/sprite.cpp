/*
 * Empties, loads, copies and measures sprites. Clear is the common ground: construction,
 * destruction, loading and assigning all pass through it. LoadFromChunk reads through EntryReader,
 * whose checks throw, and a SpriteChunkError leaves an empty sprite. Page entries and masks from
 * the game data are pointers into that data, which must outlive them, while bitmaps and copied
 * page entries belong to the sprite. Box and cull radius are derived from size, origin and frames,
 * so they follow changes to those. A nine-slice object is kept alive by a collector proxy, or
 * deleted by the sprite when collection is off.
 */
#include "runtime/draw/sprite/sprite.h"

#include <strings.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "runtime/core/bitmap.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/draw/vector/vector_data.h"
#include "runtime/gfx/bitmap32.h"
#include "runtime/gfx/pixel_transfer.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_load.h"
#include "runtime/skeleton/skeleton_sprite.h"

// A collector object (kind 7, a global root) that keeps a sprite's nine-slice
// object alive while the sprite holds it and collection is on.
class Sprite_GCProxy : public VXObjectBase {
public:
    explicit Sprite_GCProxy(CSprite* sprite) : VXObjectBase(0, int(VALUE_UNSET)), m_pSprite(sprite) {
        RegisterNew();
        m_kind = OBJECT_KIND_GCPROXY;
        AddGlobalObject(this);
    }
    // Forgets the sprite and stops being a root; the collector frees it later.
    void Detach() {
        // The sprite may be destroyed before the collector gets to this object, so the pointer
        // must be gone before another mark can follow it.
        m_pSprite = nullptr;
        RemoveGlobalObject(this);
    }
    // The nine-slice is looked up through the sprite at each mark, so one proxy serves whatever
    // object the sprite holds at that time.
    bool Mark4GC(uint32_t* marks, int count) override {
        if (!VXObjectBase::Mark4GC(marks, count)) return false;
        if (m_pSprite && m_pSprite->m_pNineSlice)
            if (VXObjectBase* object = NineSlice_Object(m_pSprite->m_pNineSlice)) AddGCRefObj(object, false, this);
        return true;
    }
    void Free(bool keepMap) override {
        FreeVars(this, keepMap, nullptr);
        delete this;
    }
    void ThreadFree(bool keepMap, GCContext* batch) override {
        FreeVars(this, keepMap, batch);
        delete this;
    }

private:
    CSprite* m_pSprite;
};

namespace {

// Reads a sprite entry; with a known image length every read is checked and
// a read outside the image throws SpriteChunkError naming its offset.
class EntryReader {
public:
    EntryReader(const uint8_t* base, uint64_t length) : m_base(base), m_length(length) {}

    void Need(uint64_t at, uint64_t size, const char* what) const {
        // Compared without adding `at` and `size`, whose sum could wrap. With length 100, a read
        // of 4 at 98 fails because only 2 bytes remain.
        if (at > m_length || size > m_length - at) throw SpriteChunkError(uint32_t(at), what);
    }
    uint32_t U32(uint64_t at) const {
        Need(at, 4, "sprite entry runs past the end of the data");
        uint32_t v;
        // Copied bytewise, as a field may sit at an address not aligned for a 32-bit read.
        std::memcpy(&v, m_base + at, 4);
        return v;
    }
    int32_t I32(uint64_t at) const { return int32_t(U32(at)); }
    float F32(uint64_t at) const {
        const uint32_t bits = U32(at);
        float v;
        std::memcpy(&v, &bits, 4);
        return v;
    }
    // A count at `at` whose `itemSize`-byte items follow it.
    uint32_t Count(uint64_t at, uint64_t itemSize) const {
        const uint32_t n = U32(at);
        // The product is formed in 64 bits, so a huge count fails the check instead of wrapping to
        // a small size. Callers can then allocate by this count.
        Need(at + 4, uint64_t(n) * itemSize, "sprite count runs past the end of the data");
        return n;
    }
    // The page entry whose offset is stored at `at` (null for 0).
    VXTPageEntry* Page(uint64_t at) const {
        const uint32_t offset = U32(at);
        if (offset == 0) return nullptr;
        if (offset & 1) throw SpriteChunkError(uint32_t(at), "page entry not on a 2-byte boundary");
        Need(offset, sizeof(VXTPageEntry), "page entry runs past the end of the data");
        // The entry is used in place, not copied: the sprite does not own it, and several sprites
        // may name the same one.
        return reinterpret_cast<VXTPageEntry*>(const_cast<uint8_t*>(m_base + offset));
    }
    // The offset stored at `at` must name a terminated text.
    void Text(uint64_t at) const {
        const uint32_t offset = U32(at);
        if (offset == 0) return;
        Need(offset, 1, "name runs past the end of the data");
        // The text itself is not returned. The check lets later code treat the name as a C string
        // without running past the data.
        if (!std::memchr(m_base + offset, 0, size_t(std::min<uint64_t>(m_length - offset, SIZE_MAX))))
            throw SpriteChunkError(offset, "name not terminated inside the data");
    }
    // Does no check of its own; callers check the range first or pass the remaining length along.
    const uint8_t* At(uint64_t at) const { return m_base + at; }
    uint64_t Length() const { return m_length; }

private:
    const uint8_t* m_base;
    uint64_t m_length;
};

// Bytes of one mask over the box (S3).
uint64_t MaskBytes(const tagVXRECT& box) {
    // The edges are inclusive, hence the + 1, and rows are padded to whole bytes. A box from 0,0
    // to 9,4 is 10 by 5 pixels: 2 bytes per row, 10 bytes per mask. An inverted box, or a NaN
    // edge, gives 0.
    const double w = std::floor(double(box.right) - double(box.left) + 1);
    const double h = std::floor(double(box.bottom) - double(box.top) + 1);
    if (!(w > 0) || !(h > 0)) return 0;
    return ((uint64_t(w) + 7) / 8) * uint64_t(h);
}

int32_t CeilDistance(int64_t dx, int64_t dy) {
    const float d = std::ceil(std::sqrt(float(dx) * float(dx) + float(dy) * float(dy)));
    // 2147483520 is the largest float below 2^31. From there on the maximum is returned, since
    // converting a larger float to int32_t is undefined.
    return d >= 2147483520.0f ? std::numeric_limits<int32_t>::max() : int32_t(d);
}

// `r` is left, top, right, bottom. Callers that start from nothing pass an inverted box, so that
// the first rectangle replaces it.
void Widen(tagVXRECT& box, const float r[4]) {
    box.left = std::min(box.left, r[0]);
    box.top = std::min(box.top, r[1]);
    box.right = std::max(box.right, r[2]);
    box.bottom = std::max(box.bottom, r[3]);
}

void Banner(const char* text) {
    const std::string bangs(77, '!');
    rel_csol->Output("%s\n%s\n", bangs.c_str(), bangs.c_str());
    // The text passes through %s, so percent signs in a message are not taken as formats. It must
    // end its own line, because the closing rows follow directly.
    rel_csol->Output("%s", text);
    rel_csol->Output("%s\n%s\n", bangs.c_str(), bangs.c_str());
}

}  // namespace

bool g_Collision_Compatibility_Mode = false;

// Clear frees what the members point to before it resets them, so the pointers must already hold
// null defaults when this body runs.
CSprite::CSprite() { Clear(); }

CSprite::~CSprite() { Clear(); }

void CSprite::Free(CSprite* sprite) { delete sprite; }

void CSprite::Clear() {
    // The kind selects which data to release, so these calls come first and m_type is reset last.
    if (m_type == SPRITE_TYPE_SWF) ClearSWFData();
    if (m_type == SPRITE_TYPE_VECTOR) ClearVectorData();
    delete m_pSkeleton;
    m_pSkeleton = nullptr;
    // The sprite's own page entries are reached through m_ppTPE, so they are released before the
    // pointer table. FreeTexture likewise runs before m_pTextures is deleted.
    FreeOwnPageEntries();
    delete[] m_ppTPE;
    m_ppTPE = nullptr;
    m_numTPE = 0;
    FreeBitmapData();
    SetSequence(nullptr);
    Set_NineSliceData(nullptr);
    FreeTexture();
    delete[] m_pTextures;
    m_pTextures = nullptr;
    m_numTextures = 0;
    m_bbox = tagVXRECT{0, 0, 0, 0};
    m_numFrames = 0;
    m_width = m_height = 1;
    m_xOrigin = m_yOrigin = 0;
    m_transparent = true;
    m_smooth = false;
    m_preload = true;
    m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    m_colCheck = SPRITE_MASK_PRECISE;
    FreeMask();
    m_pName = nullptr;
    m_index = 0;
    m_type = SPRITE_TYPE_BITMAP;
}

void CSprite::SetSequence(sequences::CSequence* sequence) {
    // Without this return, setting the same sequence again would add it as a root and then remove
    // it, leaving it unprotected.
    if (sequence == m_pSequence) return;
    if (sequence != nullptr) AddGlobalObject(sequence);
    if (m_pSequence != nullptr) RemoveGlobalObject(m_pSequence);
    m_pSequence = sequence;
}

void CSprite::ClearForNewFrames() {
    const char* name = m_pName;
    const int32_t index = m_index;
    Clear();
    m_pName = name;  // the table's name and slot stay (T1 of sprite_table.h)
    m_index = index;
    // The masks of the game data describe the old frames and must not be read for the new ones.
    // They point into the data, so they are dropped and not freed.
    m_pGameMasks = nullptr;
    m_numGameMasks = 0;
}

bool CSprite::LoadFromChunk(const uint8_t* entry, const uint8_t* base) {
    // The length is unknown, so the largest 32-bit value stands in and the caller vouches for the
    // entry.
    return LoadFromChunk(entry, base, std::numeric_limits<uint32_t>::max());
}

bool CSprite::LoadFromChunk(const uint8_t* entry, const uint8_t* base, uint32_t baseLength) {
    Clear();
    const EntryReader r(base, baseLength);
    // Offsets stored in the entry count from `base`, so the entry's own position is put in the
    // same terms.
    const uint64_t e = uint64_t(entry - base);
    try {
        r.Need(e, 60, "sprite entry runs past the end of the data");
        r.Text(e);
        m_width = r.I32(e + 4);
        m_height = r.I32(e + 8);
        // The data stores left, right, bottom, top, while the struct takes left, top, right,
        // bottom; hence the offsets 12, 24, 16, 20.
        m_bbox = tagVXRECT{float(r.I32(e + 12)), float(r.I32(e + 24)), float(r.I32(e + 16)), float(r.I32(e + 20))};
        m_transparent = r.I32(e + 28) != 0;
        m_smooth = r.I32(e + 32) != 0;
        m_preload = r.I32(e + 36) != 0;
        m_bboxMode = r.I32(e + 40);
        m_colCheck = r.I32(e + 44);
        m_xOrigin = r.I32(e + 48);
        m_yOrigin = r.I32(e + 52);
        // A value of -1 marks the extended layout, handled further down. In the plain layout this
        // word is the start of the page entry list.
        m_numFrames = r.I32(e + 56);
        m_fromGameData = true;

        // The page entry offsets: `count` words at `at`.
        auto readPages = [&](uint64_t at, uint32_t count) {
            // The slots start as null, so a throw from Page halfway leaves no wild pointers for
            // Clear. The array has at least one element even when count is 0.
            m_ppTPE = new VXTPageEntry*[count ? count : 1]();
            m_numTPE = int32_t(count);
            for (uint32_t i = 0; i < count; ++i) m_ppTPE[i] = r.Page(at + 4ull * i);
        };
        // Frames, page entries and masks of the bitmap kind.
        auto readBitmap = [&](uint64_t at, bool legacy) {
            uint32_t n = r.U32(at);
            at += 4;
            // In the plain layout a first count of 0 means the real count is in the next word.
            if (legacy && n == 0) {
                n = r.U32(at);
                at += 4;
            }
            // Checked before readPages allocates, so a false count cannot ask for a huge table.
            r.Need(at, 4ull * n, "sprite frame count runs past the end of the data");
            if (n > uint32_t(std::numeric_limits<int32_t>::max()))
                throw SpriteChunkError(uint32_t(at), "sprite frame count too large");
            readPages(at, n);
            m_numFrames = int32_t(n);
            at += 4ull * n;
            const uint32_t m = r.U32(at);
            at += 4;
            m_numGameMasks = int32_t(std::min<uint32_t>(m, uint32_t(std::numeric_limits<int32_t>::max())));
            if (m > 0) {
                const uint64_t bytes = MaskBytes(m_bbox);
                // Divides the bytes left by the mask size instead of multiplying, which could
                // overflow. With 100 bytes left and 10 per mask, 11 masks throw. An empty box
                // needs no bytes and skips the test.
                if (bytes != 0 && uint64_t(m) > (r.Length() - std::min(r.Length(), at)) / bytes)
                    throw SpriteChunkError(uint32_t(at), "sprite masks run past the end of the data");
                m_pGameMasks = r.At(at);
                // One mask per frame only when the two counts agree.
                m_maskPerFrame = m == n;
            } else {
                m_pGameMasks = nullptr;
            }
            ComputeCullRadius();
        };

        if (m_numFrames != -1) {
            m_type = SPRITE_TYPE_BITMAP;
            // Starts again at the frame count word, which readBitmap reads as its page count. The
            // plain layout ends after the masks, so the sequence and nine-slice parts are skipped.
            readBitmap(e + 56, true);
            return true;
        }
        r.Need(e, 76, "sprite entry runs past the end of the data");
        const int32_t version = r.I32(e + 60);
        m_type = r.I32(e + 64);
        m_playbackSpeed = r.F32(e + 68);
        m_playbackSpeedType = r.I32(e + 72);
        // Version 2 adds a sequence offset at 76 and version 3 a nine-slice offset at 80, so the
        // block of the kind starts at 76, 80 or 84. An offset of 0 means there is none.
        const uint32_t sequenceAt = version >= 2 ? r.U32(e + 76) : 0;
        const uint32_t nineSliceAt = version >= 3 ? r.U32(e + 80) : 0;
        const uint64_t block = e + (version <= 1 ? 76 : version == 2 ? 80 : 84);
        // Replaces the -1 marker before the kind's block sets the real number; an unknown kind
        // keeps 0 frames.
        m_numFrames = 0;
        switch (m_type) {
        case SPRITE_TYPE_BITMAP:
            readBitmap(block, false);
            break;
        case SPRITE_TYPE_SWF: {
            const int32_t v = r.I32(block);
            uint64_t at = block + 4;
            // From version 8 on, a page entry list precedes the shape data. With 3 entries it
            // takes 4 + 12 = 16 bytes.
            if (v >= 8) {
                const uint32_t c = r.Count(at, 4);
                readPages(at + 4, c);
                at += 4 + 4ull * c;
            }
            VectorStreamFault fault;
            if (!BuildSWFData(r.At(at), r.Length() - at, m_xOrigin, m_yOrigin, &fault))
                throw SpriteChunkError(uint32_t(at + fault.offset), fault.what);
            ComputeCullRadius();
            break;
        }
        case SPRITE_TYPE_SKELETON: {
            const uint32_t c = r.Count(block, 4);
            readPages(block + 4, c);
            const uint64_t head = block + 4 + 4ull * c;
            const uint32_t dataVersion = r.U32(head);
            const uint32_t jsonLength = r.U32(head + 8), atlasLength = r.U32(head + 12);
            uint64_t at = head + 16;
            // Up to version 1 the texture bytes follow the JSON and atlas texts. Versions 2 and 3
            // have 12-byte page records there and take their textures from the page entries read
            // above.
            if (dataVersion <= 1) {
                const uint32_t size = r.U32(at), width = r.U32(at + 4), height = r.U32(at + 8);
                at += 12;
                // The first operand is widened to 64 bits so that the three lengths cannot wrap
                // when added.
                r.Need(at, uint64_t(jsonLength) + atlasLength + size, "skeleton data runs past the end of the data");
                m_pSkeleton = new CSkeletonSprite(reinterpret_cast<const char*>(r.At(at)), jsonLength, atlasLength,
                                                  size, width, height);
            } else if (dataVersion <= 3) {
                const uint32_t pages = r.U32(at);
                at += 4;
                r.Need(at, uint64_t(jsonLength) + atlasLength + 12ull * pages,
                       "skeleton data runs past the end of the data");
                m_pSkeleton = new CSkeletonSprite(reinterpret_cast<const char*>(r.At(at)), jsonLength, atlasLength,
                                                  pages, m_ppTPE, m_numTPE);
            }
            m_numFrames = SPRITE_SKELETON_FRAMES;
            // A skeleton that fails to load does not fail the sprite: the error is printed and
            // loading goes on. Other data versions create no skeleton and end up here too.
            if (!m_pSkeleton || !m_pSkeleton->HasData()) {
                const char* name = reinterpret_cast<const char*>(base + r.U32(e));
                const std::string message =
                    std::string("Spine Error Detected: ") + (r.U32(e) ? name : "") + " - " + g_pLastSpineError + "\n";
                // Assigned only after the message is complete, because the message contains the
                // previous text.
                g_pLastSpineError = message;
                Banner(message.c_str());
            }
            ComputeCullRadius();
            break;
        }
        case SPRITE_TYPE_VECTOR: {
            const int32_t v = r.I32(block);
            uint64_t at = block + 4;
            if (v > 0) {
                const uint32_t c = r.Count(at, 4);
                readPages(at + 4, c);
                at += 4 + 4ull * c;
            }
            VectorStreamFault fault;
            if (!BuildVectorData(r.At(at), r.Length() - at, m_xOrigin, m_yOrigin, v, &fault))
                throw SpriteChunkError(uint32_t(at + fault.offset), fault.what);
            ComputeCullRadius();
            break;
        }
        default:
            return true;  // an unknown kind reads no block
        }
        if (sequenceAt) {
            // One skipped word, then the sequence record, read (and checked)
            // by the sequence layer's record reader.
            auto* asset = new sequences::CSequence();
            // Attached before it is loaded, so if the record is faulty, Clear in the handler below
            // releases it.
            SetSequence(asset);
            try {
                sequences::LoadSequence(asset, base, uint32_t(std::min<uint64_t>(r.Length(), UINT32_MAX)),
                                        uint32_t(std::min<uint64_t>(uint64_t(sequenceAt) + 4, UINT32_MAX)));
            } catch (const sequences::SequenceChunkError& e) {
                // Translated so that the outer handler sees one error type and empties the sprite.
                throw SpriteChunkError(e.offset, std::string("sprite sequence: ") + e.what());
            }
            // The sequence's origin replaces the entry's. It is clamped first, since converting a
            // float outside the int32_t range is undefined.
            m_xOrigin = int32_t(std::clamp(asset->m_xorigin, -2147483520.0f, 2147483520.0f));
            m_yOrigin = int32_t(std::clamp(asset->m_yorigin, -2147483520.0f, 2147483520.0f));
        }
        if (nineSliceAt) {
            // Four borders, the enabled flag and five tile modes, 4 bytes each, make 40.
            r.Need(nineSliceAt, 40, "nine-slice block runs past the end of the data");
            SNineSliceSettings s;
            s.left = r.I32(nineSliceAt);
            s.top = r.I32(nineSliceAt + 4);
            s.right = r.I32(nineSliceAt + 8);
            s.bottom = r.I32(nineSliceAt + 12);
            s.enabled = r.I32(nineSliceAt + 16) != 0;
            for (int i = 0; i < 5; ++i) s.tileModes[i] = r.I32(nineSliceAt + 20 + 4ull * i);
            Set_NineSliceData(NineSlice_Create(s));
        }
    } catch (const SpriteChunkError&) {
        // The mask pointer leads into the data that just proved faulty, so it is dropped before
        // the sprite is emptied. The error then goes on to the caller.
        m_pGameMasks = nullptr;
        m_numGameMasks = 0;
        Clear();
        throw;
    }
    return true;
}

// Copies a bitmap sprite into this one, which keeps its own name and table index. A null source,
// the sprite itself or another kind changes nothing. Frames are taken over in one of three forms:
// textures read back and copied, page entry pointers shared, or bitmaps copied and uploaded anew.
void CSprite::Assign(const CSprite* source) {
    if (!source || source == this || source->m_type != SPRITE_TYPE_BITMAP) return;
    ClearForNewFrames();
    m_width = source->m_width;
    m_height = source->m_height;
    m_bbox = source->m_bbox;
    m_transparent = source->m_transparent;
    m_smooth = source->m_smooth;
    m_preload = source->m_preload;
    m_bboxMode = source->m_bboxMode;
    m_colCheck = source->m_colCheck;
    m_xOrigin = source->m_xOrigin;
    m_yOrigin = source->m_yOrigin;
    m_numFrames = source->m_numFrames;
    m_cullRadius = source->m_cullRadius;
    m_textureFormat = source->m_textureFormat;
    if (source->m_ownTPE && source->m_numBitmaps == 0) {
        // Texture-only frames: each texture read back and copied.
        m_numTextures = source->m_numTextures;
        m_pTextures = new int32_t[m_numTextures ? m_numTextures : 1];
        for (int i = 0; i < m_numTextures; ++i) m_pTextures[i] = CopyTexture(source->m_pTextures[i]);
        m_ppTPE = new VXTPageEntry*[source->m_numTPE ? source->m_numTPE : 1]();
        m_numTPE = m_numOwnTPE = source->m_numTPE;
        m_ownTPE = true;
        for (int i = 0; i < m_numTPE; ++i) {
            if (!source->m_ppTPE[i]) continue;
            auto* copy = new VXTPageEntry(*source->m_ppTPE[i]);
            // The copied entry still names the source's texture and must move to its copy: if
            // texture 12 was copied to 40, an entry on 12 now says 40. Otherwise both sprites
            // would depend on one texture.
            for (int t = 0; t < m_numTextures; ++t)
                if (source->m_pTextures[t] == copy->texturePage) copy->texturePage = int16_t(m_pTextures[t]);
            m_ppTPE[i] = copy;
            GR_Texture_RegisterPageEntry(copy);
        }
    } else {
        if (source->m_ppTPE && !source->m_ownTPE) {
            m_ppTPE = new VXTPageEntry*[source->m_numTPE ? source->m_numTPE : 1]();
            m_numTPE = source->m_numTPE;
            // Only the pointers are copied; the source does not own these entries, so both sprites
            // may refer to them.
            std::copy(source->m_ppTPE, source->m_ppTPE + m_numTPE, m_ppTPE);
        }
        if (source->m_numBitmaps > 0) {
            m_numBitmaps = source->m_numBitmaps;
            m_ppBitmaps = new CBitmap32*[m_numBitmaps]();
            for (int i = 0; i < m_numBitmaps; ++i)
                if (source->m_ppBitmaps[i]) m_ppBitmaps[i] = new CBitmap32(*source->m_ppBitmaps[i]);
            InitTexture(false, false);
            // Without shared page entries the new textures need entries of the sprite's own, so
            // this must follow InitTexture.
            if (!source->m_ppTPE || source->m_ownTPE) InitLocalTPE();
        }
    }
    // Comes after frames, box and collision kind are in place, since the mask is made for them.
    CreateMask();
    if (source->m_pNineSlice) Set_NineSliceData(NineSlice_Create(NineSlice_Settings(source->m_pNineSlice)));
}

// Reads the texture's pixels back and makes a new texture from them. Returns -1 when the id is
// negative, the entry has no texture or the pixels cannot be read.
int32_t CSprite::CopyTexture(int32_t id) {
    RTexture* entry = id >= 0 ? GR_Texture_Get(id, true, false, true, false) : nullptr;
    if (!entry || !entry->texture) return -1;
    const int width = entry->width, height = entry->height, format = entry->texture->format;
    uint8_t* pixels = Graphics::Texture_GrabRect(entry->texture, 0, 0, width, height);
    if (!pixels) return -1;
    static const int kBytes[] = {4, 1, 4, 2, 4, 2, 1, 2, 8, 16};
    // Bytes per pixel for formats 6 to 15, taking 1 for others. Format 9 gives 2, so a 64 by 64
    // texture needs 8192 bytes.
    const int bpp = format >= 6 && format <= 15 ? kBytes[format - 6] : 1;
    const int copy = GR_Texture_Create_And_Fill(width, height, pixels, uint32_t(bpp) * width * height, format, 0);
    KV_FREE(pixels);
    return copy;
}

// Takes over `data` and lets go of the old object. Passing the current object again does not
// delete it, and null releases it.
void CSprite::Set_NineSliceData(CNineSliceData* data) {
    CNineSliceData* old = m_pNineSlice;
    m_pNineSlice = data;
    // One the collector does not own (collection off, or no collector object
    // behind it) goes with the sprite.
    if (old && old != data && (!g_fGarbageCollection || !NineSlice_Object(old))) NineSlice_Delete(old);
    VXObjectBase* object = data && g_fGarbageCollection ? NineSlice_Object(data) : nullptr;
    if (object) {
        // Made when first needed and then kept for later objects. As the proxy can be older than
        // the object, the link is reported on each call.
        if (!m_pGCProxy) m_pGCProxy = new Sprite_GCProxy(this);
        DeterminePotentialRoot(m_pGCProxy, object);
    } else if (m_pGCProxy) {
        m_pGCProxy->Detach();
        m_pGCProxy = nullptr;
    }
}

namespace {
// The data file's masks are laid out over the box they were stored with
// (S3); once the box moves they no longer fit it and are dropped, so
// GetMaskData gives none (the box counts as solid) instead of reading them
// with the new box's size.
void DropGameMasksIfBoxMoved(CSprite& sprite, const tagVXRECT& before) {
    if (sprite.m_pGameMasks == nullptr || std::memcmp(&before, &sprite.m_bbox, sizeof before) == 0) return;
    sprite.m_pGameMasks = nullptr;
    sprite.m_numGameMasks = 0;
}
}  // namespace

void CSprite::SetBoundingBox(const tagVXRECT& box) {
    // In the other modes the box is derived from the frames, so a box from outside is ignored.
    if (m_bboxMode != SPRITE_BBOX_MANUAL) return;
    if (std::memcmp(&box, &m_bbox, sizeof box) == 0) return;
    const tagVXRECT before = m_bbox;
    m_bbox = box;
    DropGameMasksIfBoxMoved(*this, before);
    CreateMask();
}

void CSprite::SetBoundingBoxMode(int mode) {
    if (mode < 0 || mode > 2 || mode == m_bboxMode) return;
    const tagVXRECT before = m_bbox;
    m_bboxMode = mode;
    // A switch to manual leaves the box as it is, so the game data's masks survive; the other
    // modes may move it.
    ComputeBoundingBox();
    DropGameMasksIfBoxMoved(*this, before);
}

// The radius reaches from the origin to the farthest corner, rounded up. A 64 by 48 sprite gives
// 80 with its origin at a corner and 40 with it in the middle.
void CSprite::ComputeCullRadius() {
    int32_t best = 0;
    // In 64 bits: a size and origin from the data may be anything.
    for (int64_t dx : {int64_t(m_xOrigin), int64_t(m_width) - m_xOrigin})
        for (int64_t dy : {int64_t(m_yOrigin), int64_t(m_height) - m_yOrigin})
            best = std::max(best, CeilDistance(dx, dy));
    m_cullRadius = best;
}

void CSprite::ComputeBoundingBox() {
    ComputeCullRadius();
    if (m_bboxMode == SPRITE_BBOX_MANUAL) return;
    if (m_bboxMode == SPRITE_BBOX_FULL || !m_transparent) {
        if (m_type == SPRITE_TYPE_SKELETON) {
            // The full box of a skeleton is its setup pose's bounds.
            tagVXRECT box;
            if (m_pSkeleton && m_pSkeleton->HasData() && GetSkeletonBounds(nullptr, &box)) m_bbox = box;
            return;
        }
        // Edges are inclusive, so a width of 32 ends at 31.
        m_bbox = tagVXRECT{0, 0, float(m_width) - 1, float(m_height) - 1};
        return;
    }
    if (m_numFrames <= 0) {
        m_bbox = tagVXRECT{0, 0, 0, 0};
        return;
    }
    if (m_type == SPRITE_TYPE_VECTOR) {
        if (m_numShapes > 0 && m_ppShapes) {
            tagVXRECT box{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
            for (int i = 0; i < m_numShapes; ++i) {
                const Vector_Bounds& b = m_ppShapes[i]->m_bounds;
                const float r[4] = {b.minX, b.minY, b.maxX, b.maxY};
                Widen(box, r);
            }
            m_bbox = box;
        }
        return;
    }
    if (m_type == SPRITE_TYPE_SWF) {
        if (m_pSWFTimeline) {
            const Vector_Bounds& b = m_pSWFTimeline->m_bounds;
            m_bbox = tagVXRECT{b.minX, b.minY, b.maxX, b.maxY};
        }
        return;
    }
    bool temporary = false;
    // Frames that exist only as textures are read back for the scan and released at the end.
    // m_numBitmaps grows with each bitmap made, so after a failed read the earlier frames still
    // count and are freed correctly.
    if (m_numBitmaps == 0 && m_type == SPRITE_TYPE_BITMAP) {
        m_ppBitmaps = new CBitmap32*[m_numFrames]();
        for (int i = 0; i < m_numFrames; ++i) {
            m_ppBitmaps[i] = GenerateBitmapDataForFrame(i);
            if (!m_ppBitmaps[i]) break;
            m_numBitmaps = i + 1;
        }
        temporary = true;
    }
    if (m_numBitmaps > 0) {
        // Starts inverted so that the first frame sets it. Frames with boxes 4,5,20,25 and
        // 2,8,18,30 give 2,5,20,30.
        tagVXRECT box{float(m_width) - 1, float(m_height) - 1, 0, 0};
        for (int i = 0; i < m_numBitmaps; ++i) {
            if (!m_ppBitmaps[i]) continue;
            float r[4] = {0, 0, 0, 0};
            m_ppBitmaps[i]->BoundingBox(r);
            Widen(box, r);
        }
        m_bbox = box;
    }
    if (temporary) FreeBitmapData();
}

// Looks at the last frame only, sparing a scan of all of them. That holds only if the box already
// covers the earlier frames and the new one was added at the end.
void CSprite::UpdateAutomaticBoundingBoxForNewFrame() {
    if (m_type != SPRITE_TYPE_BITMAP || m_bboxMode != SPRITE_BBOX_AUTOMATIC || m_numFrames <= 0 ||
        m_numBitmaps != m_numFrames || !m_ppBitmaps[m_numFrames - 1])
        return;
    float r[4] = {0, 0, 0, 0};
    m_ppBitmaps[m_numFrames - 1]->BoundingBox(r);
    Widen(m_bbox, r);
}

void CSprite::GetBoundingBoxImg(tagVXRECT* out, int frame) {
    *out = tagVXRECT{0, 0, 0, 0};
    // `out` was zeroed above, so a frame out of range or without data yields an empty box rather
    // than old values.
    if (frame < 0 || frame >= m_numFrames) return;
    if (m_type == SPRITE_TYPE_SWF) {
        if (m_pSWFTimeline && frame < m_pSWFTimeline->m_numFrames) {
            const Vector_Bounds& b = m_pSWFTimeline->m_pFrames[frame].m_bounds;
            *out = tagVXRECT{b.minX, b.minY, b.maxX, b.maxY};
        }
        return;
    }
    if (m_type == SPRITE_TYPE_VECTOR) {
        // A frame names its shape by index; a negative index means it has none.
        if (m_pFrameShapes && m_ppShapes && m_pFrameShapes[frame] >= 0 && m_pFrameShapes[frame] < m_numShapes) {
            const Vector_Bounds& b = m_ppShapes[m_pFrameShapes[frame]]->m_bounds;
            *out = tagVXRECT{b.minX, b.minY, b.maxX, b.maxY};
        }
        return;
    }
    if (m_ppTPE && frame < m_numTPE) {
        const VXTPageEntry* e = m_ppTPE[frame];
        if (!e) return;
        *out = tagVXRECT{float(e->xOffset), float(e->yOffset), float(e->xOffset + e->w), float(e->yOffset + e->h)};
        return;
    }
    if (frame < m_numBitmaps && m_ppBitmaps[frame]) {
        float r[4] = {0, 0, 0, 0};
        m_ppBitmaps[frame]->BoundingBox(r);
        *out = tagVXRECT{r[0], r[1], r[2], r[3]};
    }
}

// The box of a skeleton's visible region and mesh attachments in the setup
// pose (the given skeleton, or a fresh one of the sprite's data), y down.
namespace {

using OwnedSkeleton = std::unique_ptr<spSkeleton, void (*)(spSkeleton*)>;

// The skeleton given, or a new one of the data kept in `own`; posed y down
// in its current local pose. Null without data.
spSkeleton* WorldPosed(const CSkeletonSprite* sprite, spSkeleton* skeleton, OwnedSkeleton& own) {
    if (!sprite || !sprite->m_skeletonData) return nullptr;
    if (!skeleton) {
        // The new skeleton lives as long as `own`, so the caller must keep `own` while it uses the
        // returned pointer.
        own.reset(spSkeleton_create(sprite->m_skeletonData));
        skeleton = own.get();
        if (!skeleton) return nullptr;
    }
    // The flag is global to the skeleton runtime and is read while transforms are computed, so it
    // has to be set before the update.
    spBone_setYDown(1);
    spSkeleton_updateWorldTransform(skeleton);
    return skeleton;
}

}  // namespace

bool CSprite::GetSkeletonSpriteBounds(spSkeleton* skeleton, tagVXRECT* out) const {
    OwnedSkeleton own(nullptr, spSkeleton_dispose);
    skeleton = out ? WorldPosed(m_pSkeleton, skeleton, own) : nullptr;
    if (!skeleton) return false;
    float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
    std::vector<float> w;
    for (const spSlot* slot : skeleton->drawOrder) {
        const spAttachment* a = slot->attachment;
        if (!a) continue;
        if (a->type == SP_ATTACHMENT_REGION) {
            // Four corners with x and y each. A mesh's worldVerticesLength likewise counts floats,
            // not points.
            w.resize(8);
            spRegionAttachment_computeWorldVertices(static_cast<const spRegionAttachment*>(a), slot->bone, w.data(), 0,
                                                    2);
        } else if (a->type == SP_ATTACHMENT_MESH) {
            const auto* mesh = static_cast<const spMeshAttachment*>(a);
            w.resize(size_t(mesh->worldVerticesLength));
            spVertexAttachment_computeWorldVertices(mesh, slot, 0, mesh->worldVerticesLength, w.data(), 0, 2);
        } else {
            continue;
        }
        for (size_t i = 0; i + 1 < w.size(); i += 2) {
            minX = std::min(minX, w[i]), maxX = std::max(maxX, w[i]);
            minY = std::min(minY, w[i + 1]), maxY = std::max(maxY, w[i + 1]);
        }
    }
    // Still inverted when no region or mesh was found; `out` is then left alone.
    if (minX > maxX) return false;
    *out = tagVXRECT{minX, minY, maxX, maxY};
    return true;
}

// The bounding-box attachments' box in the setup pose, else the visible box.
bool CSprite::GetSkeletonBounds(spSkeleton* skeleton, tagVXRECT* out) const {
    OwnedSkeleton own(nullptr, spSkeleton_dispose);
    skeleton = out ? WorldPosed(m_pSkeleton, skeleton, own) : nullptr;
    if (!skeleton) return false;
    spSkeletonBounds bounds;
    spSkeletonBounds_update(&bounds, skeleton, 1);
    // The skeleton passed on is never null here, so the second function poses it again but creates
    // no other one.
    if (bounds.count == 0) return GetSkeletonSpriteBounds(skeleton, out);
    *out = tagVXRECT{bounds.minX, bounds.minY, bounds.maxX, bounds.maxY};
    return true;
}

bool IsSkeletonPath(const char* path) {
    const size_t n = path ? std::strlen(path) : 0;
    // The length test keeps n - 5 from going below 0 and makes a null path false. Case is ignored,
    // so "hero.JSON" counts.
    return n > 4 && strcasecmp(path + n - 5, ".json") == 0;
}

// Takes ownership; Clear deletes the skeleton later. The old pointer is overwritten, so the sprite
// must not hold one yet.
void CSprite::BecomeSkeleton(CSkeletonSprite* skeleton) {
    m_pSkeleton = skeleton;
    m_type = SPRITE_TYPE_SKELETON;
    m_numFrames = SPRITE_SKELETON_FRAMES;
    int width = 0, height = 0;
    if (GetSkeletonSpriteSize(nullptr, &width, &height)) m_width = width, m_height = height;
    // Set before ComputeBoundingBox, whose full mode is the one that measures a skeleton. If no
    // size could be had, the old width and height stay.
    m_bboxMode = SPRITE_BBOX_FULL;
    m_colCheck = SPRITE_MASK_BOX;
    ComputeBoundingBox();
}

bool CSprite::GetSkeletonSpriteSize(spSkeleton* skeleton, int* width, int* height) const {
    tagVXRECT box;
    if (!GetSkeletonSpriteBounds(skeleton, &box)) return false;
    // Rounded up so that the whole skeleton fits: a span of 10.2 gives 11. Either pointer may be
    // null.
    if (width) *width = int(std::ceil(box.right - box.left));
    if (height) *height = int(std::ceil(box.bottom - box.top));
    return true;
}

IBitmap* CSprite::GetBitmap32(int frame) {
    // A sprite whose frames exist only as textures has m_numBitmaps 0 and gives null here, even
    // for a valid frame.
    if (frame < 0 || frame >= m_numFrames || frame >= m_numBitmaps || m_type != SPRITE_TYPE_BITMAP ||
        !m_ppBitmaps[frame])
        return nullptr;
    return m_ppBitmaps[frame]->CreateBitmap32();
}

float CSprite::fwrap(float value, float period) {
    if (period <= 0 || (value >= 0 && value < period)) return value;
    // The inner remainder may be negative, so a period is added and the sum reduced again. With
    // period 360, -30 gives 330 and 725 gives 5; -360 reaches 360 after the addition and ends at
    // 0.
    return std::fmod(std::fmod(value, period) + period, period);
}

bool CSprite::LoadSpriteFromGNF(CSprite*, const void*, int, int, bool, bool, bool, int, int, bool) { return false; }
