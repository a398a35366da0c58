// Sprites made at run time: from image files and data, decoded pixels,
// platform bitmaps and other sprites; their own textures and page entries.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "runtime/core/bitmap.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/skeleton/skeleton_sprite.h"
#include "runtime/gfx/bitmap32.h"
#include "runtime/gfx/image_dds.h"
#include "runtime/gfx/image_decode.h"
#include "runtime/gfx/image_gif.h"
#include "runtime/gfx/image_jpeg.h"
#include "runtime/gfx/image_png.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/io/base64.h"
#include "runtime/io/file_layer.h"
#include "runtime/script/call/error.h"

namespace {

// Flags for GR_Texture_Create_And_Fill, combined with |; the second is added only on request.
constexpr uint32_t kRawTexture = 128, kRawExtra = 256;
constexpr uint32_t kASTCMagic = 0x5CA1AB13u, kASTCHeaderSize = 16;
// Page entries hold 16-bit sizes.
constexpr int kMaxEntrySide = 32767;

// Copies the bytes because image data need not be aligned for a 32-bit read; the result is in the
// machine's byte order.
uint32_t Word(const void* data) {
    uint32_t v;
    std::memcpy(&v, data, 4);
    return v;
}

// Three bytes, lowest first: 0x40, 0x01, 0x00 gives 320.
uint32_t U24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }

// Pairs with KV_ALLOC and the file layer's buffers; decoded pixels have their own release
// function, so the two deleters must not be swapped.
struct FreeBlock {
    void operator()(char* p) const { KV_FREE(p); }
};
struct FreeDecoded {
    void operator()(void* p) const { FreeDecodedImage(p); }
};

// The frame bitmap of a platform bitmap: as-is (alpha kept) or converted
// with background removal and smoothing as flagged.
CBitmap32* Convert(IBitmap* bitmap, bool transparent, bool smooth, bool asIs) {
    return asIs ? new CBitmap32(bitmap, false, false, true) : new CBitmap32(bitmap, transparent, smooth, false);
}

}  // namespace

// Tries the path as a skeleton, then as a data: string, a save file and a bundle file. The bytes
// found go to LoadFromBuffer, which picks the decoder from their content, so the file extension
// plays no part for images.
bool CSprite::LoadFromFile(const char* path, int frames, bool precise, bool transparent, bool smooth, bool, int xOrigin,
                           int yOrigin, bool asIs) {
    if (!path) return false;
    if (IsSkeletonPath(path)) {
        auto* skeleton = new CSkeletonSprite(path, -1);
        if (skeleton->HasData()) {
            // The old content is cleared only once the skeleton is known to have data, so a failed
            // try leaves the sprite as it was.
            Clear();
            BecomeSkeleton(skeleton);
            return true;
        }
        delete skeleton;  // without data the path is tried as an image (below)
    }
    char* bytes = nullptr;
    size_t length = 0;
    // Everything up to the comma is skipped, the media type included; the text after it is taken
    // as base64.
    if (std::strncmp(path, "data:", 5) == 0) {
        const char* comma = std::strchr(path, ',');
        if (!comma) return false;
        const int size = base64_decoded_length(comma + 1);
        if (size <= 0) return false;
        // One byte more than the decoded length, matching the limit given to base64_decode.
        bytes = static_cast<char*>(KV_ALLOC(size_t(size) + 1));
        length = size_t(base64_decode(comma + 1, size + 1, bytes, true));
    } else if (File_SaveFileExists(path)) {
        // Save files are looked up first, so one hides a bundle file of the same path.
        bytes = File_ReadSaveFile(path, &length);
    } else if (File_BundleFileExists(path)) {
        bytes = File_ReadBundleFile(path, &length);
    }
    if (!bytes) return false;
    // Freed also when a decoder raises its script error.
    const std::unique_ptr<char, FreeBlock> owned(bytes);
    // The decoders take an int size. The test comes before the cast, since a larger length would
    // wrap.
    return length <= size_t(std::numeric_limits<int>::max()) &&
           LoadFromBuffer(bytes, int(length), frames, precise, transparent, smooth, xOrigin, yOrigin, asIs);
}

bool CSprite::LoadFromBuffer(const void* data, int size, int frames, bool precise, bool transparent, bool smooth,
                             int xOrigin, int yOrigin, bool asIs) {
    // Four bytes are the most that the signature tests below read.
    if (!data || size < 4) return false;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    if (std::memcmp(b, "GIF8", 4) == 0)
        return LoadFromGIFData(data, size, frames, precise, transparent, smooth, xOrigin, yOrigin, asIs);
    if (b[0] == 0x89 && std::memcmp(b + 1, "PNG", 3) == 0)
        return LoadFromPNGData(data, size, frames, precise, transparent, smooth, xOrigin, yOrigin, asIs);
    if (b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return LoadFromJPEGData(data, size, frames, precise, transparent, smooth, xOrigin, yOrigin, asIs);
    // The transparent and smooth flags are passed as false for this format and the next: their
    // data goes to the texture undecoded, so there are no pixels here to change.
    if (Word(b) == 0x20534444u)
        return LoadFromDDSData(data, size, frames, precise, false, false, xOrigin, yOrigin, asIs);
    if (Word(b) == kASTCMagic)
        return LoadFromASTCData(data, size, frames, precise, false, false, xOrigin, yOrigin, asIs);
    return false;
}

namespace {
// Shared tail of the PNG, JPEG and GIF loaders: `decode` returns a pixel block and fills in its
// size, or returns null on failure, which leaves the sprite untouched. The block is released on
// return, also when LoadFromData refuses it, so the sprite must not keep pointers into it.
template <class Decode>
bool DecodeAndLoad(CSprite* sprite, Decode decode, int frames, bool precise, bool transparent, bool smooth, int xOrigin,
                   int yOrigin, bool asIs) {
    int width = -1, height = -1;
    void* pixels = decode(&width, &height);
    if (!pixels) return false;
    const std::unique_ptr<void, FreeDecoded> owned(pixels);
    return sprite->LoadFromData(pixels, width, height, frames, precise, transparent, smooth, xOrigin, yOrigin, asIs);
}
}  // namespace

bool CSprite::LoadFromPNGData(const void* data, int size, int frames, bool precise, bool transparent, bool smooth,
                              int xOrigin, int yOrigin, bool asIs) {
    return DecodeAndLoad(
        this, [&](int* w, int* h) { return DecodePNG(data, size, w, h, false); }, frames, precise, transparent, smooth,
        xOrigin, yOrigin, asIs);
}

bool CSprite::LoadFromJPEGData(const void* data, int size, int frames, bool precise, bool transparent, bool smooth,
                               int xOrigin, int yOrigin, bool asIs) {
    return DecodeAndLoad(
        this, [&](int* w, int* h) { return ReadJPEGFile(data, size, w, h); }, frames, precise, transparent, smooth,
        xOrigin, yOrigin, asIs);
}

bool CSprite::LoadFromGIFData(const void* data, int size, int frames, bool precise, bool transparent, bool smooth,
                              int xOrigin, int yOrigin, bool asIs) {
    return DecodeAndLoad(
        this, [&](int* w, int* h) { return ReadGIFFile(data, size, w, h); }, frames, precise, transparent, smooth,
        xOrigin, yOrigin, asIs);
}

// Makes the sprite a single frame whose data is handed to the texture as it is, without decoding
// to pixels. The old frames go at once, so callers check the header and size beforehand.
void CSprite::LoadRawFrame(const void* data, int size, int width, int height, int format, bool extra, bool precise,
                           int xOrigin, int yOrigin) {
    ClearForNewFrames();
    m_numFrames = 1;
    m_width = width;
    m_height = height;
    m_textureFormat = format;
    // The frame's bitmap holds no pixels: the automatic box stays zero.
    m_ppBitmaps = new CBitmap32* [1] { new CBitmap32(static_cast<IBitmap*>(nullptr), false, false) };
    m_numBitmaps = 1;
    m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    m_preload = true;
    m_colCheck = precise ? SPRITE_MASK_PRECISE : SPRITE_MASK_BOX;
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
    m_pTextures = new int32_t[1];
    m_numTextures = 1;
    // Filled here and not through InitTexture, which would take its data from the frame's bitmap.
    m_pTextures[0] =
        GR_Texture_Create_And_Fill(width, height, data, uint32_t(size), format, kRawTexture | (extra ? kRawExtra : 0));
    if (m_pTextures[0] >= 0 && m_preload) GR_Texture_Preload(m_pTextures[0]);
    // Must follow the texture's creation, as the page entry stores the id from m_pTextures.
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
}

// Loads one frame from the first byte after the header; the frame count and the transparent,
// smooth and as-is flags are ignored.
bool CSprite::LoadFromDDSData(const void* data, int size, int, bool precise, bool, bool, int xOrigin, int yOrigin,
                              bool) {
    int width = 0, height = 0, mips = 0, format = 0;
    if (!data || size <= 128 || !ReadDDSFileHeader(data, size, &width, &height, &mips, &format)) return false;
    // Format 16 has 20 more header bytes before its data. The size is therefore tested again: a
    // file of 140 bytes passes the first test but holds no data if its format is 16.
    const int header = format == 16 ? 148 : 128;
    if (size <= header || width > kMaxEntrySide || height > kMaxEntrySide) return false;
    LoadRawFrame(static_cast<const uint8_t*>(data) + header, size - header, width, height, format, true, precise,
                 xOrigin, yOrigin);
    return true;
}

// Unlike the DDS loader, passes on the whole buffer with its header. The frame count and the
// transparent, smooth and as-is flags are ignored.
bool CSprite::LoadFromASTCData(const void* data, int size, int, bool precise, bool, bool, int xOrigin, int yOrigin,
                               bool) {
    if (!data || size < int(kASTCHeaderSize) || Word(data) != kASTCMagic) return false;
    const uint8_t* b = static_cast<const uint8_t*>(data);
    // The sizes are 24-bit fields at bytes 7 to 9 and 10 to 12, within the 16 header bytes checked
    // above. They can reach 16777215, so they are limited before they are narrowed to int.
    const uint32_t width = U24(b + 7), height = U24(b + 10);
    if (width < 1 || height < 1 || width > uint32_t(kMaxEntrySide) || height > uint32_t(kMaxEntrySide)) return false;
    LoadRawFrame(data, size, int(width), int(height), 17, false, precise, xOrigin, yOrigin);
    return true;
}

// Replaces the sprite's frames with ones made from decoded 32-bit pixels, then builds textures,
// page entries, bounding box and mask from them. With as-is set the strip is cut straight from
// `pixels`; otherwise a bitmap loader converts it first.
bool CSprite::LoadFromData(const void* pixels, int width, int height, int frames, bool precise, bool transparent,
                           bool smooth, int xOrigin, int yOrigin, bool asIs) {
    if (!pixels || width < 1 || height < 1 || width > kMaxEntrySide || height > kMaxEntrySide) return false;
    // The byte count must fit an int. A square image passes up to a side of 23170 (2147395600
    // bytes); at 23171 it takes the loader's way below, where LoadStrip still honours the as-is
    // flag.
    if (asIs && int64_t(width) * height * 4 <= INT_MAX) {
        // Kept as they are: the frames are cut from the pixels directly.
        ClearForNewFrames();
        m_transparent = transparent;
        m_smooth = smooth;
        CutStrip(pixels, width, height, frames);
    } else {
        // Created before any frame is dropped, so a failure here leaves the sprite unchanged.
        IBitmapLoader* loader = IBitmapLoader::Create(pixels, width, height);
        if (!loader) return false;
        // An animation brings its own frame count; `frames` applies only to a strip.
        if (loader->Animated())
            LoadFromAnimation(loader, transparent, smooth);
        else
            LoadStrip(loader, transparent, smooth, frames, asIs);
        delete loader;
    }
    m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    m_preload = true;
    m_colCheck = precise ? SPRITE_MASK_PRECISE : SPRITE_MASK_BOX;
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
    // InitTexture reads the bitmaps and m_preload, and InitLocalTPE reads the texture ids, so this
    // order has to stay.
    InitTexture(false, false);
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
    return true;
}

// Takes one bitmap from each frame of the loader. The sprite's size is that of frame 0; the others
// are stored without being stretched to it.
void CSprite::LoadFromAnimation(IBitmapLoader* loader, bool transparent, bool smooth) {
    ClearForNewFrames();
    m_transparent = transparent;
    m_smooth = smooth;
    const int frames = std::max(0, loader->GetFrameCount());
    // At least one slot, set to null, so that the array exists even for an animation without
    // frames.
    m_ppBitmaps = new CBitmap32*[frames ? frames : 1]();
    for (int i = 0; i < frames; ++i) {
        IBitmap* frame = loader->Create(i);
        m_ppBitmaps[i] = new CBitmap32(frame, transparent, smooth);
        delete frame;
    }
    m_numFrames = m_numBitmaps = frames;
    if (frames > 0) {
        m_width = m_ppBitmaps[0]->GetWidth();
        m_height = m_ppBitmaps[0]->GetHeight();
    }
}

// Converts the loader's first image as a whole and lets CutStrip divide it. When there is no image
// the old frames are dropped all the same and the sprite ends with none.
void CSprite::LoadStrip(IBitmapLoader* loader, bool transparent, bool smooth, int frames, bool asIs) {
    IBitmap* image = loader->Create(0);
    ClearForNewFrames();
    m_transparent = transparent;
    m_smooth = smooth;
    m_numFrames = frames;
    if (!image) {
        dbg_csol->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        m_numFrames = 0;
        return;
    }
    CBitmap32* whole = Convert(image, transparent, smooth, asIs);
    int length = 0;
    uint32_t* pixels = nullptr;
    whole->GetData(&length, &pixels);
    // `pixels` belongs to `whole`, so `whole` may be deleted only after the cut.
    CutStrip(pixels, image->GetWidth(), image->GetHeight(), frames);
    delete image;
    delete whole;
}

// Divides an image into `frames` equal columns from left to right and sets the sprite's size to
// one column. Columns left over at the right are dropped: 100 pixels in 3 frames gives frames of
// 33 starting at 0, 33 and 66, and the last column is unused. The caller clears the old frames
// first, as the bitmap array is overwritten here.
void CSprite::CutStrip(const void* pixels, int width, int height, int frames) {
    if (frames < 1) frames = 1;
    const int frameWidth = width / frames;
    // A width of 2 in 4 frames divides to 0, for instance; the sprite then has no frames and a
    // width of 1.
    if (frameWidth < 1) frames = 0;  // narrower than one column a frame: no frames
    m_numFrames = m_numBitmaps = frames;
    m_width = std::max(frameWidth, 1);
    m_height = height;
    m_ppBitmaps = new CBitmap32*[frames ? frames : 1]();
    for (int i = 0; i < frames; ++i)
        m_ppBitmaps[i] = new CBitmap32(pixels, width, height, i * frameWidth, 0, frameWidth, height);
}

// Makes a one-frame sprite from `bitmap`, which stays the caller's to delete. A null bitmap still
// clears the old frames.
void CSprite::CreateFromBitmap(IBitmap* bitmap, bool precise, bool transparent, bool smooth, bool preload, int xOrigin,
                               int yOrigin, bool variant) {
    ClearForNewFrames();
    if (!bitmap) return;
    m_numFrames = 1;
    m_width = bitmap->GetWidth();
    m_height = bitmap->GetHeight();
    m_bboxMode = SPRITE_BBOX_AUTOMATIC;
    m_transparent = transparent;
    m_smooth = smooth;
    m_preload = preload;
    m_colCheck = precise ? SPRITE_MASK_PRECISE : SPRITE_MASK_BOX;
    m_xOrigin = xOrigin;
    m_yOrigin = yOrigin;
    // `variant` sets only the last constructor flag; transparent and smooth are passed on either
    // way, unlike in Convert.
    m_ppBitmaps = new CBitmap32* [1] {
        variant ? new CBitmap32(bitmap, transparent, smooth, true) : new CBitmap32(bitmap, transparent, smooth, false)
    };
    m_numBitmaps = 1;
    InitTexture(false, false);
    InitLocalTPE();
    ComputeBoundingBox();
    CreateMask();
}

// Appends one frame. The first frame of an empty sprite sets its size; a later one is stretched to
// it, so a 64 by 16 bitmap added to a 32 by 32 sprite becomes 32 by 32. The caller keeps `bitmap`.
void CSprite::AddFromBitmap(IBitmap* bitmap, bool transparent, bool smooth, bool variant) {
    if (!bitmap) return;
    if (m_ppTPE && !m_ownTPE) return;  // game-data frames: the built-ins do not pass them
    if (m_numFrames <= 0) {
        m_width = bitmap->GetWidth();
        m_height = bitmap->GetHeight();
    }
    CBitmap32* frame = new CBitmap32(bitmap, transparent, smooth, variant);
    frame->Stretch(m_width, m_height);
    auto** bitmaps = new CBitmap32*[m_numBitmaps + 1]();
    std::copy(m_ppBitmaps, m_ppBitmaps + m_numBitmaps, bitmaps);
    bitmaps[m_numBitmaps] = frame;
    // Frees only the old array; the bitmaps it pointed to live on in the new one.
    delete[] m_ppBitmaps;
    m_ppBitmaps = bitmaps;
    ++m_numBitmaps;
    m_numFrames = std::max(m_numFrames, 0) + 1;
    // Needs the raised m_numFrames and the new bitmap in place, since it makes the texture of the
    // last frame and keeps the ids of the earlier ones.
    AppendTexture(false);
    InitLocalTPE();
    if (m_bboxMode != SPRITE_BBOX_AUTOMATIC) {
        ComputeBoundingBox();
    } else if (m_type == SPRITE_TYPE_BITMAP && m_numBitmaps == m_numFrames) {
        // The first frame starts from an inverted box that holds nothing yet: 31, 15, 0, 0 for a
        // 32 by 16 sprite. Later frames go on from the box so far.
        if (m_numFrames == 1) m_bbox = tagVXRECT{float(m_width) - 1, float(m_height) - 1, 0, 0};
        UpdateAutomaticBoundingBoxForNewFrame();
    }
    CreateMask();
}

// Appends copies of all the source's frames. If this sprite has bitmaps, or no frames yet, the
// frames are added as bitmaps and its textures rebuilt; if its frames exist only as textures,
// textures and page entries are copied. In both ways the new arrays are filled before the old ones
// are released, so the source may be this sprite itself.
void CSprite::AddFromSprite(CSprite* source) {
    if (!source || source->m_numFrames <= 0 || source->m_type != SPRITE_TYPE_BITMAP) return;
    if (m_fromGameData) {
        VXError("sprite_merge() requires the destination sprite to have been either duplicated or loaded dynamically");
        return;
    }
    if (m_numFrames <= 0) {
        m_width = source->m_width;
        m_height = source->m_height;
    }
    if (m_numBitmaps > 0 || m_numFrames <= 0) {
        const int added = source->m_numFrames;
        auto** bitmaps = new CBitmap32*[m_numBitmaps + added]();
        std::copy(m_ppBitmaps, m_ppBitmaps + m_numBitmaps, bitmaps);
        for (int i = 0; i < added; ++i) {
            // A source frame without a bitmap has one generated from it. If that fails too, a
            // bitmap filled with 0 takes its place, so that the frame numbers still line up.
            CBitmap32* frame = i < source->m_numBitmaps && source->m_ppBitmaps[i]
                                   ? new CBitmap32(*source->m_ppBitmaps[i])
                                   : source->GenerateBitmapDataForFrame(i);
            if (!frame) frame = new CBitmap32(m_width, m_height, 0);
            if (frame->GetWidth() != m_width || frame->GetHeight() != m_height) frame->Stretch(m_width, m_height);
            bitmaps[m_numBitmaps + i] = frame;
        }
        delete[] m_ppBitmaps;
        m_ppBitmaps = bitmaps;
        m_numBitmaps += added;
        m_numFrames = m_numBitmaps;
        // Remakes the textures of all frames, the earlier ones included, from the joined bitmaps.
        InitTexture(false, false);
        InitLocalTPE();
        ComputeBoundingBox();
    } else {
        // Texture-only frames: the source's textures and own entries copied,
        // the entries scaled to this sprite's size.
        const float sx = float(m_width) / float(std::max(source->m_width, 1));
        // The divisor is at least 1, which avoids dividing by zero for a source without a size.
        // With a source height of 64 and 32 here the factor is 0.5, and an offset of 10 becomes 5.
        const float sy = float(m_height) / float(std::max(source->m_height, 1));
        // Limited before the cast, because converting a float outside the 16-bit range is
        // undefined. The cast cuts the fraction off: 7.5 becomes 7.
        auto clamp16 = [](float v) { return int16_t(std::clamp(v, -32768.0f, 32767.0f)); };
        auto* textures = new int32_t[m_numTextures + source->m_numTextures + 1];
        std::copy(m_pTextures, m_pTextures + m_numTextures, textures);
        for (int i = 0; i < source->m_numTextures; ++i)
            textures[m_numTextures + i] = CopyTexture(source->m_pTextures[i]);
        // Entries that the source does not own are not copied.
        const int sourceEntries = source->m_ownTPE ? source->m_numTPE : 0;
        auto** entries = new VXTPageEntry*[m_numTPE + sourceEntries + 1]();
        std::copy(m_ppTPE, m_ppTPE + m_numTPE, entries);
        for (int i = 0; i < sourceEntries; ++i) {
            const VXTPageEntry* from = source->m_ppTPE[i];
            if (!from) continue;
            // A separate copy, because this sprite will delete it in FreeOwnPageEntries while the
            // source still holds its own.
            auto* e = new VXTPageEntry(*from);
            e->xOffset = clamp16(float(from->xOffset) * sx);
            e->yOffset = clamp16(float(from->yOffset) * sy);
            e->cropWidth = clamp16(float(from->cropWidth) * sx);
            e->cropHeight = clamp16(float(from->cropHeight) * sy);
            // Points the entry at this sprite's copy of the texture, found by its place in the
            // source's list. An entry whose page is not in that list keeps its page.
            for (int t = 0; t < source->m_numTextures; ++t)
                if (source->m_pTextures[t] == from->texturePage) e->texturePage = int16_t(textures[m_numTextures + t]);
            entries[m_numTPE + i] = e;
            GR_Texture_RegisterPageEntry(e);
        }
        delete[] m_pTextures;
        m_pTextures = textures;
        m_numTextures += source->m_numTextures;
        delete[] m_ppTPE;
        m_ppTPE = entries;
        m_numTPE += sourceEntries;
        m_numOwnTPE = m_numTPE;
        m_ownTPE = true;
        m_numFrames += source->m_numFrames;
        // The box grows to take in the source's box, scaled like the entries: a right edge of 20
        // here and 60 in the source at factor 0.5 gives 30.
        m_bbox.left = std::min(m_bbox.left, source->m_bbox.left * sx);
        m_bbox.top = std::min(m_bbox.top, source->m_bbox.top * sy);
        m_bbox.right = std::max(m_bbox.right, source->m_bbox.right * sx);
        m_bbox.bottom = std::max(m_bbox.bottom, source->m_bbox.bottom * sy);
    }
    CreateMask();
}

// Takes the alpha of this sprite's frame bitmaps from those of `source`, then remakes textures and
// page entries, since the old textures still show the former alpha. Both sprites must own their
// page entries.
void CSprite::SetAlphaFromSprite(CSprite* source) {
    if (!source || source->m_numFrames <= 0) return;
    if (m_ppTPE && !m_ownTPE) {
        VXError("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated");
        return;
    }
    if (source->m_ppTPE && !source->m_ownTPE) {
        VXError("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated");
        return;
    }
    if (source->m_numBitmaps <= 0) return;  // texture-only frames carry no pixels to read
    for (int i = 0; i < m_numBitmaps; ++i) {
        // The source's frames repeat when it has fewer: with 3 of them, frame 4 here reads frame
        // 1.
        const CBitmap32* from = source->m_ppBitmaps[i % source->m_numBitmaps];
        if (m_ppBitmaps[i] && from) m_ppBitmaps[i]->SetAlphaFromBitmap(from);
    }
    InitTexture(false, false);
    InitLocalTPE();
}

// Remakes the texture of each frame from its bitmap; a frame without a usable one gets id -1. Call
// InitLocalTPE afterwards, as existing page entries still name the freed ids.
void CSprite::InitTexture(bool raw, bool extra) {
    FreeTexture();
    if (m_ppTPE && !m_ownTPE) return;
    const int frames = std::max(m_numFrames, 0);
    // The id array is kept when the count is unchanged; FreeTexture has already set its ids to -1.
    if (frames != m_numTextures) {
        delete[] m_pTextures;
        m_pTextures = new int32_t[frames ? frames : 1];
        m_numTextures = frames;
    }
    for (int i = 0; i < frames; ++i) {
        CBitmap32* bitmap = i < m_numBitmaps ? m_ppBitmaps[i] : nullptr;
        int id = -1;
        if (bitmap && raw) {
            int length = 0;
            uint32_t* pixels = nullptr;
            bitmap->GetData(&length, &pixels);
            id = GR_Texture_Create_And_Fill(bitmap->GetWidth(), bitmap->GetHeight(), pixels, uint32_t(length),
                                            m_textureFormat, kRawTexture | (extra ? kRawExtra : 0));
        } else if (bitmap && bitmap->IsValid()) {
            id = GR_Texture_Create_Direct(bitmap);
        }
        m_pTextures[i] = id;
        if (id >= 0 && m_preload) GR_Texture_Preload(id);
    }
}

void CSprite::FreeOwnPageEntries() {
    // Entries not owned by the sprite must be neither unregistered nor deleted here.
    if (!m_ownTPE) return;
    for (int i = 0; i < m_numTPE; ++i) {
        // Unregistered while the entry still exists, so that the texture table is not left with a
        // pointer to a deleted one.
        GR_Texture_UnregisterPageEntry(m_ppTPE[i]);
        delete m_ppTPE[i];
    }
    delete[] m_ppTPE;
    m_ppTPE = nullptr;
    m_numTPE = m_numOwnTPE = 0;
    m_ownTPE = false;
}

// Gives each bitmap a page entry of its own that spans its whole texture. All the sprite's own
// entries are deleted and made anew, so pointers to them, such as those from GetTexture, do not
// outlive this call. It runs after the textures are made.
void CSprite::InitLocalTPE() {
    if (m_ppTPE && !m_ownTPE) return;
    FreeOwnPageEntries();
    const int count = m_numBitmaps;
    m_ppTPE = new VXTPageEntry*[count ? count : 1]();
    for (int i = 0; i < count; ++i) {
        const CBitmap32* b = m_ppBitmaps[i];
        const bool valid = b && b->IsValid();
        // An invalid bitmap falls back on the sprite's size; either is limited to what a 16-bit
        // field holds.
        const int16_t w = int16_t(std::clamp(valid ? b->GetWidth() : m_width, 0, kMaxEntrySide));
        const int16_t h = int16_t(std::clamp(valid ? b->GetHeight() : m_height, 0, kMaxEntrySide));
        const int16_t page = int16_t(i < m_numTextures ? m_pTextures[i] : -1);
        // Zeros for the positions and the frame's size in each size pair: a 64 by 32 frame gives
        // 0, 0, 64, 32, 0, 0, 64, 32, 64, 32 and the page.
        m_ppTPE[i] = new VXTPageEntry{0, 0, w, h, 0, 0, w, h, w, h, page};
        GR_Texture_RegisterPageEntry(m_ppTPE[i]);
    }
    m_numTPE = m_numOwnTPE = count;
    m_ownTPE = true;
}

// Makes only the last frame's texture, sparing the rebuild of all the others that InitTexture
// would do. Expects m_numFrames to count the new frame already.
void CSprite::AppendTexture(bool raw) {
    if (m_ppTPE && !m_ownTPE) return;
    const int frames = std::max(m_numFrames, 0);
    auto* ids = new int32_t[frames ? frames : 1];
    // Slots beyond the copied ids must read -1, as FreeTexture releases every id that is not
    // negative.
    std::fill(ids, ids + (frames ? frames : 1), -1);
    std::copy(m_pTextures, m_pTextures + std::min(m_numTextures, frames), ids);
    delete[] m_pTextures;
    m_pTextures = ids;
    m_numTextures = frames;
    if (frames == 0) return;
    CBitmap32* bitmap = frames - 1 < m_numBitmaps ? m_ppBitmaps[frames - 1] : nullptr;
    int id = -1;
    if (bitmap && raw) {
        int length = 0;
        uint32_t* pixels = nullptr;
        bitmap->GetData(&length, &pixels);
        id = GR_Texture_Create_And_Fill(bitmap->GetWidth(), bitmap->GetHeight(), pixels,
                                        uint32_t(bitmap->GetWidth()) * bitmap->GetHeight() * 4, 6, kRawTexture);
    } else if (bitmap && bitmap->IsValid()) {
        id = GR_Texture_Create_Direct(bitmap);
    }
    m_pTextures[frames - 1] = id;
    if (id >= 0 && m_preload) GR_Texture_Preload(id);
}

// Sets each id to -1 once freed, so a second call frees nothing twice. The array and its count
// stay for InitTexture to reuse.
void CSprite::FreeTexture() {
    for (int i = 0; i < m_numTextures; ++i) {
        if (m_pTextures[i] >= 0) GR_Texture_Free(m_pTextures[i]);
        m_pTextures[i] = -1;
    }
}

// Answers a page entry's address when the sprite has entries, otherwise a texture id, and -1 when
// there is neither; callers must tell the two kinds apart.
intptr_t CSprite::GetTexture(int frame) {
    if (m_type == SPRITE_TYPE_SWF || m_type == SPRITE_TYPE_VECTOR || m_numFrames <= 0) return -1;
    // The remainder keeps the sign of `frame`: with 4 frames, -1 gives -1 and is raised to 3,
    // while 5 gives 1.
    int index = frame % m_numFrames;
    if (index < 0) index += m_numFrames;
    if (m_ppTPE) return index < m_numTPE && m_ppTPE[index] ? reinterpret_cast<intptr_t>(m_ppTPE[index]) : -1;
    return index < m_numTextures ? m_pTextures[index] : -1;
}
