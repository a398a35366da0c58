// Sprite collision masks: building them from frame bitmaps or shapes,
// choosing one for a frame, reading frames back from their texture pages and
// the single-bit test every precise collision test ends in.
#include "runtime/draw/sprite/sprite_mask.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/gfx/bitmap32.h"
#include "runtime/gfx/pixel_transfer.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/call/error.h"

namespace sprite_mask {

namespace {
// Boxes beyond this many pixels a side make no mask (a corrupt or absurd box).
constexpr float kLargestSide = 1 << 20;

// Edges a mask can be laid over: whole numbers of pixels are taken from
// them, so each must convert to an integer.
bool Sane(const tagVXRECT& box) {
    // A NaN fails both comparisons in Truncatable, so a NaN or infinite edge is refused here,
    // before Stride, Rows or the fill loops cast an edge to an integer.
    return Truncatable(box.left) && Truncatable(box.top) && Truncatable(box.right) && Truncatable(box.bottom);
}
}  // namespace

int64_t Stride(const tagVXRECT& box) {
    // Both edges are pixels of the box, hence the + 1: edges 0 and 15 make 16 pixels and 2 bytes a
    // row, edges 0 and 16 make 17 pixels and 3 bytes.
    const float w = box.right - box.left + 1;
    if (!Sane(box) || !(w > 0 && w < kLargestSide)) return 0;
    return (int64_t(w) + 7) / 8;
}

int64_t Rows(const tagVXRECT& box) {
    const float h = box.bottom - box.top + 1;
    // Written as a negated test so that a NaN height also ends in 0 rows.
    if (!Sane(box) || !(h > 0 && h < kLargestSide)) return 0;
    return int64_t(h);
}

// Each side is under 2^20 pixels, so the product stays below 2^37. That fits 64 bits but not an
// int, which is why the mask builders compare it with INT32_MAX before they store it in
// CMask::size.
int64_t Bytes(const tagVXRECT& box) { return Stride(box) * Rows(box); }

}  // namespace sprite_mask

void CSprite::SetColMaskBit(int x, int y, int stride, uint8_t* bytes, int size) {
    // Negative points and points past the buffer are dropped, but x is not checked against the
    // row: an x of stride * 8 or more would land in a later row, so callers keep x within the
    // stride.
    if (x < 0 || y < 0) return;
    // With a stride of 3, the point (10, 2) gives byte 10 / 8 + 2 * 3 = 7 and bit 0x80 >> 2 =
    // 0x20.
    const int64_t index = int64_t(x) / 8 + int64_t(y) * stride;
    if (index < size) bytes[index] |= uint8_t(0x80u >> (x & 7));
}

namespace {

using sprite_mask::Truncatable;

// Alpha shifted into the top byte, the form tolerances are given in.
inline uint32_t AlphaWord(uint32_t pixel) { return pixel & 0xFF000000u; }

// The pixels of a valid bitmap, else null.
const uint32_t* Pixels(const CBitmap32* bitmap) {
    if (bitmap == nullptr || !bitmap->IsValid()) return nullptr;
    int length = 0;
    uint32_t* pixels = nullptr;
    // The pointer leads into the bitmap's own storage, so it must not outlive the bitmap and is
    // not freed by the caller.
    bitmap->GetData(&length, &pixels);
    return length > 0 ? pixels : nullptr;
}

void FreeMaskArray(CMask* masks, int count) {
    if (masks == nullptr) return;
    // Each mask's bytes go before the array that holds their pointers. The count must be the one
    // the array was made with.
    for (int i = 0; i < count; ++i) delete[] masks[i].pMask;
    delete[] masks;
}

// `count` masks of the box's size, cleared. A box no mask fits still gets
// (empty) masks: they read clear, where no mask would read solid.
CMask* NewMasks(int count, int64_t bytes) {
    auto* masks = new CMask[size_t(count)];
    for (int i = 0; i < count; ++i) {
        // The size keeps the true count, even 0, while the buffer holds at least one byte. The
        // trailing () zeroes it, which FillFromBitmap relies on for the rows it skips.
        masks[i].size = int(bytes);
        masks[i].pMask = new uint8_t[size_t(std::max<int64_t>(bytes, 1))]();
    }
    return masks;
}

// Pixels of the box whose alpha word exceeds `tolerance` set; pixels outside
// the frame stay clear. Without pixels (a frame that could not be read) the
// whole box is set, as a missing mask counts as solid.
void FillFromBitmap(const CMask& out, const tagVXRECT& box, const CBitmap32* bitmap, uint32_t tolerance) {
    const int64_t stride = sprite_mask::Stride(box), rows = sprite_mask::Rows(box);
    if (out.pMask == nullptr || stride == 0) return;
    const uint32_t* pixels = Pixels(bitmap);
    if (pixels == nullptr) {
        // This also sets the padding bits at the end of each row. They are never seen, because
        // BitAt compares the point with box.right before it fetches a bit.
        std::memset(out.pMask, 0xFF, size_t(out.size));
        return;
    }
    const int64_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    const int64_t left = int64_t(box.left), top = int64_t(box.top);
    for (int64_t k = 0; k < rows; ++k) {
        const int64_t y = top + k;
        // A skipped row keeps what the buffer held, so it reads clear only if the caller handed
        // over a cleared mask.
        if (y < 0 || y >= height) continue;
        const uint32_t* row = pixels + y * width;
        uint8_t* bytes = out.pMask + k * stride;
        // Whole bytes are built, padding included: a box 10 pixels wide has 2 bytes a row, and
        // bits 10 to 15 are filled from the frame columns right of the box.
        for (int64_t b = 0; b < stride; ++b) {
            uint8_t byte = 0;
            for (int n = 0; n < 8; ++n) {
                const int64_t x = left + 8 * b + n;
                // The comparison is strict and in the top byte: a tolerance of 0x10000000 leaves
                // alpha 0x10 clear and sets 0x11. A box that starts at -3 gets three clear bits
                // first, since x is negative there.
                if (x >= 0 && x < width && AlphaWord(row[x]) > tolerance) byte |= uint8_t(0x80u >> n);
            }
            bytes[b] = byte;
        }
    }
}

// Ellipse (kind 2) or diamond (kind 3) over the box.
void FillShape(const CMask& out, const tagVXRECT& box, int kind) {
    const int64_t stride = sprite_mask::Stride(box);
    if (out.pMask == nullptr || stride == 0) return;
    const double cx = (double(box.left) + box.right) / 2, cy = (double(box.top) + box.bottom) / 2;
    // The half pixel takes the half-axes out to the outer edges of the border pixels. A box from 0
    // to 9 has centre 4.5 and half-axis 5, and a box of one pixel has 0.5 rather than 0, so that
    // its only pixel is inside.
    const double rx = cx - box.left + 0.5, ry = cy - box.top + 0.5;
    if (!(rx > 0) || !(ry > 0)) return;
    const int l = int(box.left), t = int(box.top), r = int(box.right), b = int(box.bottom);
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x) {
            const double nx = (x - cx) / rx, ny = (y - cy) / ry;
            // In a box from 0 to 3 the half-axes are 2. Pixel (1, 0) has nx -0.25 and ny -0.75:
            // the ellipse sum 0.625 is inside, the diamond sum is exactly 1 and is not. Corner (0,
            // 0) gives 1.125 and 1.5, outside both.
            const bool inside = kind == 2 ? nx * nx + ny * ny < 1 : std::fabs(nx) + std::fabs(ny) < 1;
            if (inside) CSprite::SetColMaskBit(x - l, y - t, int(stride), out.pMask, out.size);
        }
}

// Each own entry cropped to its frame's pixels with non-zero alpha (an own
// entry's texture holds the whole frame at (0, 0)).
void TrimOwnPageEntries(CSprite& sprite) {
    for (int f = 0; f < sprite.m_numFrames && f < sprite.m_numBitmaps; ++f) {
        VXTPageEntry* entry = sprite.m_ppTPE[f];
        const CBitmap32* bitmap = sprite.m_ppBitmaps[f];
        const uint32_t* pixels = Pixels(bitmap);
        if (entry == nullptr || pixels == nullptr) continue;
        const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
        // The bounds start inside out, so the first visible pixel sets all four, and an x1 still
        // at -1 after the scan means there was none.
        int x0 = w, y0 = h, x1 = -1, y1 = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (AlphaWord(pixels[int64_t(y) * w + x]) != 0) {
                    x0 = std::min(x0, x), x1 = std::max(x1, x);
                    y0 = std::min(y0, y), y1 = std::max(y1, y);
                }
        if (x1 < 0) {
            // A wholly transparent frame keeps a crop of one pixel at the origin;
            // GenerateBitmapDataForFrame refuses a crop with no width or height.
            entry->xOffset = entry->yOffset = 0;
            entry->cropWidth = entry->cropHeight = 1;
            continue;
        }
        entry->xOffset = int16_t(x0);
        entry->yOffset = int16_t(y0);
        entry->cropWidth = int16_t(x1 - x0 + 1);
        entry->cropHeight = int16_t(y1 - y0 + 1);
        // The page position equals the offset, and the page size below equals the crop size, so a
        // later read-back is a 1:1 copy. Visible columns 5 to 12 give x 5 and w 8.
        entry->x = int16_t(x0);
        entry->y = int16_t(y0);
        entry->w = entry->cropWidth;
        entry->h = entry->cropHeight;
    }
}

// Point of the stretched sprite's local frame back to its source pixel;
// false when the region it falls in is not drawn there.
bool NineSliceSource(const SNineSliceSettings& n, int width, int height, float& x, float& y, float xscale,
                     float yscale) {
    const float w = float(width), h = float(height);
    const float sx = std::fabs(xscale), sy = std::fabs(yscale);
    const float lb = float(n.left), tb = float(n.top), rb = float(n.right), bb = float(n.bottom);
    // Borders are drawn at their source size whatever the scale, so in local units, which are
    // divided by the scale, an 8 pixel border at scale 2 is only 4 wide.
    const float lbL = lb / sx, rbL = rb / sx, tbL = tb / sy, bbL = bb / sy;
    // The near border is tested first and wins where a small scale makes the two borders overlap.
    const int column = x < lbL ? 0 : (x >= w - rbL ? 2 : 1);
    const int row = y < tbL ? 0 : (y >= h - bbL ? 2 : 1);
    int mode = -1;  // corners: none
    if (row == 1)
        mode = n.tileModes[column == 0 ? 0 : (column == 2 ? 2 : 4)];
    else if (column == 1)
        mode = n.tileModes[row == 0 ? 1 : 3];
    if (mode == 4) return false;

    // One axis of the centre band: stretch or tile the source centre.
    auto centre = [mode](float v, float nearL, float farL, float nearB, float farB, float size, float scale,
                         bool& clear) {
        const float cw = size - farB - nearB;  // source centre size
        // Modes other than 1, 2 and 3 stretch: the position's share of the drawn band is applied
        // to the source centre. An empty band gives the band's start instead of a division by
        // zero.
        if (mode <= 0 || mode > 3) {
            const float span = farL - nearL;
            return nearB + cw * (span > 0 ? (v - nearL) / span : 0.0f);
        }
        // Here t counts drawn pixels from the near border and k counts whole repeats of the
        // centre. At a scale of 1 or less no repeat is taken, so k stays 0.
        float t = (v - nearL) * scale;
        const float q = cw > 0 ? t / cw : 0.0f;
        const int64_t k = scale > 1 && Truncatable(q) ? int64_t(q) : 0;
        if (k > 0) {
            if (mode == 3) clear = true;
            t -= float(k) * cw;
            // With an 8 pixel near border and a 16 pixel centre, t = 20 gives k = 1 and t = 4.
            // Mode 1 then reads source 12, mode 2 mirrors odd repeats and reads 20, and mode 3 has
            // already marked the point as not drawn.
            if (mode == 2 && (k & 1)) t = cw - t;
        }
        return nearB + t;
    };
    bool clear = false;
    // For a width of 32, borders of 8 and scale 2, local 2 reads source 4 and local 30 reads 28.
    // When the borders overlap, the negative min term makes the far band begin at its own first
    // source pixel, right where the near band ends.
    if (column == 0)
        x = x * sx;
    else if (column == 2)
        x = w - (w - x - std::min(0.0f, (w - rbL) - lbL)) * sx;
    else
        x = centre(x, lbL, w - rbL, lb, rb, w, sx, clear);
    if (row == 0)
        y = y * sy;
    else if (row == 2)
        y = h - (h - y - std::min(0.0f, (h - bbL) - tbL)) * sy;
    else
        y = centre(y, tbL, h - bbL, tb, bb, h, sy, clear);
    // Either axis can clear the point. By now x and y have been overwritten even if the answer is
    // false, so a caller must pass variables it can lose.
    return !clear;
}

int NonNegativeModulo(int64_t value, int64_t period) {
    // The remainder takes the sign of the value, so frame -1 of 4 gives -1 and then 3. The period
    // must be positive; GetMaskData checks its counts first.
    const int64_t m = value % period;
    return int(m < 0 ? m + period : m);
}

}  // namespace

void CSprite::FreeMask() {
    // Masks the sprite does not own stay in place, and a second call finds the flag down and does
    // nothing.
    if (!m_ownMasks) return;
    FreeMaskArray(m_pMasks, m_numMasks);
    m_pMasks = nullptr;
    m_numMasks = 0;
    m_ownMasks = false;
}

void CSprite::FreeBitmapData() {
    if (m_ppBitmaps != nullptr) {
        // Only the first m_numBitmaps slots are deleted, which is why GenerateBitmapData raises
        // that count one stored frame at a time.
        for (int i = 0; i < m_numBitmaps; ++i) delete m_ppBitmaps[i];
        delete[] m_ppBitmaps;
    }
    m_ppBitmaps = nullptr;
    m_numBitmaps = 0;
}

void CSprite::TMaskCreate(const CMask* earlier, CMask* out, CBitmap32* bitmap, int kind, uint32_t tolerance) {
    if (out == nullptr || out->pMask == nullptr) return;
    if (kind == 0) {
        FillFromBitmap(*out, m_bbox, bitmap, tolerance);
    } else {
        // The shapes only set bits, so the mask is cleared first; a kind other than 0, 2 or 3
        // leaves it empty.
        std::memset(out->pMask, 0, size_t(out->size));
        if (kind == 2 || kind == 3) FillShape(*out, m_bbox, kind);
    }
    // Merging comes last because the bitmap fill assigns whole bytes and would wipe out earlier
    // bits. Only the shorter of the two sizes is merged.
    if (earlier != nullptr && earlier->pMask != nullptr) {
        const int n = std::min(out->size, earlier->size);
        for (int i = 0; i < n; ++i) out->pMask[i] |= earlier->pMask[i];
    }
}

void CSprite::CreateMask() {
    FreeMask();
    // The old masks are already gone at this point, so a sprite that fails a condition ends
    // without masks of its own.
    if (m_colCheck != 1 || !m_transparent || m_numFrames <= 0 || m_type != 0 || m_numBitmaps <= 0 ||
        m_ppBitmaps == nullptr || (m_ppTPE != nullptr && !m_ownTPE))
        return;
    const int64_t bytes = sprite_mask::Bytes(m_bbox);
    if (bytes > INT32_MAX) return;
    m_pMasks = NewMasks(m_numFrames, bytes);
    m_numMasks = m_numFrames;
    // A frame past the last bitmap is passed as null and so gets a mask with the whole box set.
    for (int j = 0; j < m_numFrames; ++j)
        FillFromBitmap(m_pMasks[j], m_bbox, j < m_numBitmaps ? m_ppBitmaps[j] : nullptr, 0);
    m_ownMasks = true;
}

void CSprite::ComputeMask(bool separate, int bboxMode, const tagVXRECT& box, int kind, uint32_t tolerance) {
    if (m_type != 0) return;
    FreeMask();
    // A sprite whose page entries are not its own stops here: its own masks are freed, but box and
    // box mode stay as they were.
    if (m_ppTPE != nullptr && !m_ownTPE) return;

    // Source bitmaps: the sprite's own, else read back from the pages (none
    // needed for a manual or full-image box without a mask).
    const int frames = std::max(m_numFrames, 0);
    std::vector<std::unique_ptr<CBitmap32>> temporary;  // freed also when a read-back raises an error
    std::vector<CBitmap32*> sources(size_t(frames), nullptr);
    if (m_numBitmaps > 0 && m_ppBitmaps != nullptr) {
        // These pointers are borrowed from the sprite; only read-back bitmaps go into `temporary`,
        // which deletes them on the way out.
        for (int f = 0; f < frames && f < m_numBitmaps; ++f) sources[size_t(f)] = m_ppBitmaps[f];
    } else if (bboxMode == 0 || kind != 1) {
        for (int f = 0; f < frames; ++f) {
            temporary.emplace_back(GenerateBitmapDataForFrame(f));
            sources[size_t(f)] = temporary.back().get();
        }
    }

    // The box has to be settled before any mask is made, since mask size and bit positions are
    // both derived from m_bbox.
    m_bboxMode = bboxMode;
    if (bboxMode == 2) {
        m_bbox = box;
        if (kind == 0 || kind == 1) {
            // Only kinds 0 and 1 are held to the frame; an ellipse or diamond keeps the box it was
            // given. The inner max keeps the upper limit at 0 or more, as std::clamp requires, for
            // a sprite of size 0.
            auto clamp = [](float v, int hi) { return std::clamp(v, 0.0f, float(std::max(hi, 0))); };
            m_bbox.left = clamp(box.left, m_width - 1);
            m_bbox.right = clamp(box.right, m_width - 1);
            m_bbox.top = clamp(box.top, m_height - 1);
            m_bbox.bottom = clamp(box.bottom, m_height - 1);
        }
    } else if (bboxMode == 1) {
        m_bbox = tagVXRECT{0, 0, float(m_width - 1), float(m_height - 1)};
    } else if (bboxMode == 0) {
        // An inside-out box, so the first pixel found sets every edge. The result holds pixel
        // indices, both ends included.
        tagVXRECT found{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (const CBitmap32* bitmap : sources) {
            const uint32_t* pixels = Pixels(bitmap);
            if (pixels == nullptr) {
                // A frame that cannot be read counts as filling the frame.
                found =
                    tagVXRECT{std::min(found.left, 0.0f), std::min(found.top, 0.0f),
                              std::max(found.right, float(m_width - 1)), std::max(found.bottom, float(m_height - 1))};
                continue;
            }
            const int w = bitmap->GetWidth(), h = bitmap->GetHeight();
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (AlphaWord(pixels[int64_t(y) * w + x]) > tolerance) {
                        found.left = std::min(found.left, float(x));
                        found.right = std::max(found.right, float(x));
                        found.top = std::min(found.top, float(y));
                        found.bottom = std::max(found.bottom, float(y));
                    }
        }
        // If no pixel passed the tolerance, the box becomes the single pixel (0, 0), not an empty
        // box.
        m_bbox = found.left == FLT_MAX || frames == 0 ? tagVXRECT{0, 0, 0, 0} : found;
        if (m_ownTPE && m_ppTPE != nullptr && m_numBitmaps > 0) TrimOwnPageEntries(*this);
    }

    if (kind != 1) {
        const int64_t bytes = sprite_mask::Bytes(m_bbox);
        // A box of 0 bytes still gets masks, which read clear. One too large for an int gets none.
        if (frames > 0 && bytes <= INT32_MAX) {
            m_pMasks = NewMasks(frames, bytes);
            m_numMasks = frames;
            m_ownMasks = true;
            // Not separate: each mask is the union of every frame's pixels.
            for (int f = 0; f < frames; ++f)
                TMaskCreate(separate || f == 0 ? nullptr : &m_pMasks[f - 1], &m_pMasks[f], sources[size_t(f)], kind,
                            tolerance);
            // The loop above left mask f holding frames 0 to f, so with three frames only the last
            // has A|B|C. It is copied over the others.
            if (!separate)
                for (int f = 0; f + 1 < frames; ++f)
                    std::memcpy(m_pMasks[f].pMask, m_pMasks[frames - 1].pMask, size_t(bytes));
        }
    }
}

uint8_t* CSprite::GetMaskData(int frame) {
    if (m_numMasks > 0 && m_pMasks != nullptr)
        return m_pMasks[m_maskPerFrame ? NonNegativeModulo(frame, m_numMasks) : 0].pMask;
    // Masks built at run time win over stored ones. With neither, the null result reads as solid
    // everywhere in ColMaskSet.
    if (m_pGameMasks == nullptr || m_numGameMasks <= 0) return nullptr;
    // Stored masks lie back to back, each as long as the current box needs, so m_bbox must still
    // be the box they were made for.
    const int index = m_maskPerFrame ? NonNegativeModulo(frame, m_numGameMasks) : 0;
    // Stored masks are read, never written, through the shared signature.
    return const_cast<uint8_t*>(m_pGameMasks) + int64_t(index) * sprite_mask::Bytes(m_bbox);
}

bool CSprite::ColMaskSet(float x, float y, const uint8_t* mask, float xscale, float yscale, bool floor) {
    if (mask == nullptr) return true;
    // Mapping comes before flooring, because the scaling inside it needs the fraction of the
    // point.
    if (NineSliceEnabled() &&
        !NineSliceSource(NineSlice_Settings(m_pNineSlice), m_width, m_height, x, y, xscale, yscale))
        return false;
    // BitAt truncates toward zero, so an unfloored -0.4 would read pixel 0. Floored to -1, it
    // falls outside a box that starts at 0.
    if (floor) {
        x = std::floor(x);
        y = std::floor(y);
    }
    return sprite_mask::BitAt(mask, m_bbox, sprite_mask::Stride(m_bbox), sprite_mask::Rows(m_bbox), x, y);
}

CBitmap32* CSprite::GenerateBitmapDataForFrame(int frame) {
    if (m_type != 0 || frame < 0 || frame >= m_numFrames || m_ppTPE == nullptr) return nullptr;
    const VXTPageEntry* entry = m_ppTPE[frame];
    if (entry == nullptr) return nullptr;
    RTexture* page = GR_Texture_Get(entry->texturePage, false, false, true, false);
    if (page == nullptr || page->texture == nullptr || page->borrowed) return nullptr;
    if (page->texture->format != 6) {
        VXError("GenerateBitmapDataForFrame() - can't use texture with format %s, must be %s",
                GetSurfaceFormatName(page->texture->format), GetSurfaceFormatName(6));
        return nullptr;
    }
    const int sw = entry->w, sh = entry->h, cw = entry->cropWidth, ch = entry->cropHeight;
    if (sw <= 0 || sh <= 0 || cw <= 0 || ch <= 0) return nullptr;
    // The buffer read here is released with KV_FREE on both paths that follow, and the bitmap
    // returned at the end belongs to the caller.
    uint8_t* read = Graphics::Texture_GrabRect(page->texture, entry->x, entry->y, sw, sh);
    if (read == nullptr) return nullptr;
    const auto* source = reinterpret_cast<const uint32_t*>(read);

    // Page scale, bitmap size and the crop's place in it.
    const float scaleX = float(cw) / float(sw), scaleY = float(ch) / float(sh);
    // The scale is crop size over page size. A crop of 64 stored 32 wide gives scale 2, so an
    // original width of 50 becomes 100 and an offset of 5 becomes 10. The max makes sure the crop
    // fits.
    const int width = std::max(int(float(entry->originalWidth) * scaleX), cw);
    const int height = std::max(int(float(entry->originalHeight) * scaleY), ch);
    const float placeX = float(entry->xOffset) * scaleX, placeY = float(entry->yOffset) * scaleY;
    int px = int(placeX), py = int(placeY);
    // Truncation can leave the crop a little past the far edge, so it is moved back inside before
    // anything is written.
    if (px + cw > width) px = width - cw;
    if (py + ch > height) py = height - ch;

    auto* bitmap = new CBitmap32(width, height, 0);
    int length = 0;
    uint32_t* pixels = nullptr;
    bitmap->GetData(&length, &pixels);
    if (pixels == nullptr || bitmap->GetWidth() != width || bitmap->GetHeight() != height) {
        KV_FREE(read);
        delete bitmap;
        return nullptr;
    }
    // Whatever the crop does not cover must be transparent, or it would count as solid in the
    // masks.
    std::memset(pixels, 0, size_t(length));
    if (cw == sw && ch == sh) {
        for (int r = 0; r < ch; ++r)
            std::memcpy(pixels + int64_t(py + r) * width + px, source + int64_t(r) * sw, size_t(cw) * 4);
    } else {
        // Nearest neighbour, stepping the source by 1 / scale from the
        // fraction of the scaled offset.
        const float stepX = 1 / scaleX, stepY = 1 / scaleY;
        // At scale 2 the step is 0.5, so from 0 the rows read are 0, 0, 1, 1. The min below holds
        // the last steps on the final source row when the starting fraction or rounding runs past
        // it.
        float v = placeY - std::floor(placeY);
        for (int r = 0; r < ch; ++r, v += stepY) {
            const int sy = std::min(int(v), sh - 1);
            float u = placeX - std::floor(placeX);
            for (int c = 0; c < cw; ++c, u += stepX) {
                const int sx = std::min(int(u), sw - 1);
                pixels[int64_t(py + r) * width + px + c] = source[int64_t(sy) * sw + sx];
            }
        }
    }
    KV_FREE(read);
    return bitmap;
}

bool CSprite::GenerateBitmapData() {
    if (m_type != 0) return false;
    FreeBitmapData();
    // A sprite without frames counts as done, with a null array and a count of 0.
    if (m_numFrames <= 0) return true;
    m_ppBitmaps = new CBitmap32*[size_t(m_numFrames)]();
    for (int f = 0; f < m_numFrames; ++f) {
        CBitmap32* bitmap = GenerateBitmapDataForFrame(f);
        // On failure the frames read so far stay stored and counted, and the next FreeBitmapData
        // releases them with the array.
        if (bitmap == nullptr) return false;
        m_ppBitmaps[f] = bitmap;
        m_numBitmaps = f + 1;
    }
    return true;
}
