/*
 * Builds, edits and exports 32-bit images held as one packed block of pixel words. The
 * constructors check sizes first and then go through Allocate, so a rejected source leaves the
 * members at their defaults and m_valid false. The editing operations test m_valid and then work
 * in place, except Stretch, which swaps in a new block. Removing a background is a chain:
 * RemoveBackground clears the colour, ImproveBoundary recolours the cleared rim, and SmoothEdges
 * may then fade the opaque side of it. CreateBitmap32 and SaveToFile hand the result on without
 * changing it.
 */
#include "runtime/gfx/bitmap32.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "runtime/core/bitmap.h"
#include "runtime/core/memory_manager.h"
#include "runtime/gfx/image_write.h"

namespace {

// Alpha 255 in the top byte, ready to be combined with a 24-bit colour.
constexpr uint32_t kOpaque = 0xFF000000u;

// Only alpha 0 passes: 0x00FFFFFF is transparent, while 0x01000000 already counts as opaque.
bool Transparent(uint32_t word) { return word <= 0x00FFFFFFu; }

// Index 0 is the lowest byte, red; the cast drops the higher bytes, so Channel(0xFF302010, 1) is
// 0x20.
uint8_t Channel(uint32_t colour, int index) { return uint8_t(colour >> (8 * index)); }

// Under the default rounding mode ties go to the even integer: 255 and 0 at t = 0.5 give 127.5,
// stored as 128. The clamp keeps a t outside 0 to 1 from wrapping the byte.
uint8_t Blend(uint8_t a, uint8_t b, double t) {
    return uint8_t(std::clamp(std::nearbyint(a * (1.0 - t) + b * t), 0.0, 255.0));
}

// Draws the gradient into a 24-bit platform bitmap (bytes red, green, blue).
void DrawGradient(IBitmap* bitmap, int width, int height, uint32_t c1, uint32_t c2, int kind) {
    // Rows are addressed through the stride the lock reports, because a 24-bit row may be padded
    // beyond width x 3 bytes.
    int stride = 0;
    auto* bits = static_cast<uint8_t*>(bitmap->LockBits(0, nullptr, &stride));
    if (bits == nullptr) return;
    auto put = [&](int x, int y, double u) {
        uint8_t* p = bits + int64_t(y) * stride + int64_t(x) * 3;
        for (int c = 0; c < 3; ++c) p[c] = Blend(Channel(c1, c), Channel(c2, c), u);
    };
    // Half the shorter side. The caller passes sides of at least 1, so this is at least 0.5 and
    // can be divided by.
    const double shorter = std::min(width, height) * 0.5;
    // The ellipses do not reach the corners, so the whole area first gets colour 1. Filled
    // ellipses are then drawn from the outside in, each overwriting the middle of the one before.
    if (kind == 3) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) put(x, y, 0.0);
        // With 8 x 8 pixels shorter is 4, so j runs from 0 to 3 and u takes 0, 0.25, 0.5 and 0.75.
        // Since j stays below shorter, both radii stay above 0.
        for (int j = 0; j < shorter; ++j) {
            const double u = j / shorter, rx = (width - 2 * j) * 0.5, ry = (height - 2 * j) * 0.5;
            for (int y = j; y < height - j; ++y) {
                for (int x = j; x < width - j; ++x) {
                    const double dx = x - width * 0.5, dy = y - height * 0.5;
                    if (dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1.0) put(x, y, u);
                }
            }
        }
    } else if (kind >= 0 && kind <= 5) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Distance in pixels to the nearer vertical and horizontal edge, 0 on the edge
                // itself, which makes the kinds below symmetrical.
                const int fromX = std::min(x, width - 1 - x), fromY = std::min(y, height - 1 - y);
                double u = 0.0;
                switch (kind) {
                case 0:
                    // The divisor is the width, not width - 1, so the last column stops short of
                    // colour 2: a width of 4 gives 0, 0.25, 0.5 and 0.75.
                    u = double(x) / width;
                    break;
                case 1:
                    u = double(y) / height;
                    break;
                case 2:
                    // The nearer of all four edges decides, which gives nested rectangles of equal
                    // colour.
                    u = std::min(fromX, fromY) / shorter;
                    break;
                case 4:
                    u = fromX / (width * 0.5);
                    break;
                case 5:
                    u = fromY / (height * 0.5);
                    break;
                }
                put(x, y, u);
            }
        }
    }
    bitmap->UnlockBits(bits);
}

}  // namespace

// ---- Construction ---------------------------------------------------------------

void CBitmap32::Allocate(int width, int height) {
    // Marks the bitmap valid before any pixel is written, so the caller must fill the whole block.
    // It does not free an earlier block either: it is reached only from constructors, where
    // m_pPixels is still null.
    m_width = width;
    m_height = height;
    m_byteLength = width * height * 4;  // callers keep this within int
    m_pPixels = static_cast<uint32_t*>(KV_ALLOC_NOCLEAR(size_t(m_byteLength)));
    m_valid = true;
}

CBitmap32::CBitmap32(const CBitmap32& other) { Assign(other); }

CBitmap32::CBitmap32(const CBitmap32* source, int x, int y, int width, int height) {
    if (source != nullptr && source->m_valid)
        CopyRect(source->m_pPixels, source->m_width, source->m_height, x, y, width, height);
}

CBitmap32::CBitmap32(const void* pixels, int sourceWidth, int sourceHeight, int x, int y, int width, int height) {
    if (pixels != nullptr)
        CopyRect(static_cast<const uint32_t*>(pixels), sourceWidth, sourceHeight, x, y, width, height);
}

void CBitmap32::CopyRect(const uint32_t* pixels, int sourceWidth, int sourceHeight, int x, int y, int width,
                         int height) {
    // The sums and the product are taken in 64 bits so that large arguments cannot wrap and pass
    // the test. Returning before Allocate leaves the bitmap invalid.
    if (x < 0 || y < 0 || width < 1 || height < 1 || int64_t(x) + width > sourceWidth ||
        int64_t(y) + height > sourceHeight || int64_t(width) * height * 4 > INT_MAX) {
        return;
    }
    Allocate(width, height);
    for (int row = 0; row < height; ++row) {
        // Source rows are sourceWidth apart and the copy's rows are width apart, so each row is
        // copied separately.
        std::memcpy(m_pPixels + int64_t(row) * width, pixels + int64_t(y + row) * sourceWidth + x, size_t(width) * 4);
    }
}

CBitmap32::CBitmap32(int width, int height, uint32_t colour) {
    width = width < 2 ? 1 : width;
    height = height < 2 ? 1 : height;
    // The byte length must fit an int: 23170 x 23170 needs 2147395600 bytes and passes, 23171 x
    // 23171 needs 2147580964 and leaves the bitmap invalid.
    if (int64_t(width) * height * 4 > INT_MAX) return;
    Allocate(width, height);
    std::fill(m_pPixels, m_pPixels + int64_t(m_width) * m_height, kOpaque | (colour & 0xFFFFFFu));
}

CBitmap32::CBitmap32(int width, int height, uint32_t colour1, uint32_t colour2, int kind) {
    IBitmap* bitmap = IBitmap::Create();
    width = std::max(width, 1);
    height = std::max(height, 1);
    bitmap->SetPixelFormat(ePF_24Bit);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    // The gradient is drawn in the platform bitmap and then read back by ConvertFrom, which adds
    // alpha 255; the platform bitmap is only a temporary.
    DrawGradient(bitmap, width, height, colour1, colour2, kind);
    ConvertFrom(bitmap);
    delete bitmap;
}

CBitmap32::CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    if (bitmap == nullptr) return;
    if (keepAlpha) {
        CopyKeepingAlpha(bitmap);
    } else if (bitmap->GetPixelFormat() == ePF_24Bit || bitmap->GetPixelFormat() == ePF_32Bit) {
        ConvertFrom(bitmap);
    } else {
        // The caller's bitmap is left in its own format. ConvertFrom tests the format of the copy
        // again, so a copy in neither accepted format gives an invalid bitmap.
        IBitmap* copy = IBitmap::Create();
        copy->FromBitmap(bitmap);
        ConvertFrom(copy);
        delete copy;
    }
    if (removeBackground) {
        // SmoothEdges looks for transparent pixels, so it has to follow the removal that creates
        // them. Both do nothing when the conversion above failed.
        RemoveBackground();
        if (smooth) SmoothEdges();
    }
}

// Three bytes of each pixel (format 6 or 7) as the word's low bytes, alpha 255.
void CBitmap32::ConvertFrom(IBitmap* bitmap) {
    const TPixelFormat format = bitmap->GetPixelFormat();
    const int64_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    if ((format != ePF_24Bit && format != ePF_32Bit) || width < 1 || height < 1 || width * height * 4 > INT_MAX) {
        return;
    }
    int stride = 0;
    // Locked before Allocate, so a failed lock leaves the bitmap invalid instead of valid with
    // unwritten pixels.
    auto* bits = static_cast<const uint8_t*>(bitmap->LockBits(0, nullptr, &stride));
    if (bits == nullptr) return;
    // For the 32-bit format the fourth byte is stepped over and its alpha is lost.
    const int step = format == ePF_24Bit ? 3 : 4;
    Allocate(int(width), int(height));
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* p = bits + y * stride;
        uint32_t* out = m_pPixels + y * width;
        for (int64_t x = 0; x < width; ++x, p += step) {
            // Bytes 0x10, 0x20, 0x30 become the word 0xFF302010.
            out[x] = kOpaque | p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
        }
    }
    bitmap->UnlockBits(const_cast<uint8_t*>(bits));
}

void CBitmap32::CopyKeepingAlpha(IBitmap* bitmap) {
    if (bitmap->GetNative() != nullptr) bitmap->FromBitmap(bitmap);
    const int64_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    if (bitmap->GetPixelFormat() != ePF_32Bit || width < 1 || height < 1 || width * height * 4 > INT_MAX) return;
    int stride = 0;
    auto* bits = static_cast<const uint8_t*>(bitmap->LockBits(0, nullptr, &stride));
    if (bits == nullptr) return;
    Allocate(int(width), int(height));
    // Copied row by row because the platform rows may be padded, while the rows here are packed.
    for (int64_t y = 0; y < height; ++y) std::memcpy(m_pPixels + y * width, bits + y * stride, size_t(width) * 4);
    bitmap->UnlockBits(const_cast<uint8_t*>(bits));
}

CBitmap32::~CBitmap32() { KV_FREE(m_pPixels); }

// Width and height keep their old values, so m_valid, not the size, tells whether there are
// pixels.
void CBitmap32::__Free() {
    KV_FREE(m_pPixels);
    m_pPixels = nullptr;
    m_byteLength = 0;
    m_valid = false;
}

void CBitmap32::Assign(const CBitmap32& other) {
    // Without this test, assigning a bitmap to itself would free the pixels before copying them.
    if (&other == this) return;
    __Free();
    m_valid = other.m_valid;
    m_width = other.m_width;
    m_height = other.m_height;
    // A source without pixels has length 0; m_pPixels then stays null from __Free.
    if (other.m_byteLength > 0) {
        m_byteLength = other.m_byteLength;
        m_pPixels = static_cast<uint32_t*>(KV_ALLOC_NOCLEAR(size_t(m_byteLength)));
        std::memcpy(m_pPixels, other.m_pPixels, size_t(m_byteLength));
    }
}

void CBitmap32::GetData(int* byteLength, uint32_t** pixels) const {
    *byteLength = m_byteLength;
    *pixels = m_pPixels;
}

// ---- Operations ------------------------------------------------------------------

void CBitmap32::RemoveBackground() {
    if (!m_valid || m_width == 0 || m_height == 0) return;
    const int64_t count = int64_t(m_width) * m_height;
    // Taken from the bottom left pixel with its alpha masked off.
    const uint32_t background = m_pPixels[int64_t(m_width) * (m_height - 1)] & 0xFFFFFFu;
    for (int64_t i = 0; i < count; ++i) {
        // Alpha is ignored in the comparison, and storing the bare colour sets it to 0: with
        // background 0x00FF00FF, a pixel 0xFFFF00FF becomes 0x00FF00FF.
        if ((m_pPixels[i] & 0xFFFFFFu) == background) m_pPixels[i] = background;
    }
    ImproveBoundary();
}

void CBitmap32::ImproveBoundary() {
    if (!m_valid) return;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            uint32_t& pixel = m_pPixels[int64_t(y) * m_width + x];
            if (!Transparent(pixel)) continue;
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& n : neighbours) {
                if (n[0] < 0 || n[0] >= m_width || n[1] < 0 || n[1] >= m_height) continue;
                const uint32_t other = m_pPixels[int64_t(n[1]) * m_width + n[0]];
                if (Transparent(other)) continue;
                // Alpha stays 0, so a recoloured pixel is still transparent and cannot serve as a
                // neighbour later in the scan. Colour therefore spreads by just one pixel,
                // although the edit is in place.
                pixel = other & 0xFFFFFFu;
                break;
            }
        }
    }
}

void CBitmap32::SmoothEdges() {
    if (!m_valid) return;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (!Transparent(m_pPixels[int64_t(y) * m_width + x])) continue;
            for (int ny = std::max(0, y - 1); ny <= std::min(m_height - 1, y + 1); ++ny) {
                for (int nx = std::max(0, x - 1); nx <= std::min(m_width - 1, x + 1); ++nx) {
                    uint32_t& p = m_pPixels[int64_t(ny) * m_width + nx];
                    // Each transparent neighbour takes its own 32. A pixel starting at 255 drops
                    // to 31 after seven of them and then stays there, so it never turns
                    // transparent during the scan.
                    if ((p >> 24) >= 32) p -= 32u << 24;
                }
            }
        }
    }
}

void CBitmap32::SetAlpha(int alpha) {
    if (!m_valid) return;
    // The mask wraps values outside a byte: 256 gives alpha 0 and -1 gives 255.
    const uint32_t top = uint32_t(alpha & 0xFF) << 24;
    const int64_t count = int64_t(m_width) * m_height;
    for (int64_t i = 0; i < count; ++i) m_pPixels[i] = (m_pPixels[i] & 0xFFFFFFu) | top;
}

void CBitmap32::SetAlphaFromBitmap(const CBitmap32* other) {
    if (!m_valid || other == nullptr || !other->m_valid) return;
    // Both bitmaps are aligned at their top left corners; pixels outside the shared area keep
    // their alpha.
    const int width = std::min(m_width, other->m_width), height = std::min(m_height, other->m_height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t& p = m_pPixels[int64_t(y) * m_width + x];
            const uint32_t mask = other->m_pPixels[int64_t(y) * other->m_width + x];
            // Plain average of the three colour bytes; the mask's own alpha plays no part. A pure
            // red mask pixel gives 85, so an alpha of 200 falls to 85 and one of 50 stays.
            const uint32_t grey = (Channel(mask, 0) + Channel(mask, 1) + Channel(mask, 2)) / 3;
            const uint32_t alpha = std::min(p >> 24, grey);
            p = (p & 0xFFFFFFu) | (alpha << 24);
        }
    }
}

void CBitmap32::Stretch(int width, int height) {
    if (!m_valid || (width == m_width && height == m_height) || width < 1 || height < 1 ||
        int64_t(width) * height * 4 > INT_MAX) {
        return;
    }
    auto* pixels = static_cast<uint32_t*>(KV_ALLOC_NOCLEAR(size_t(width) * size_t(height) * 4));
    for (int y = 0; y < height; ++y) {
        // Integer division rounds down, which keeps the index inside the source: stretching 2 rows
        // to 4 reads rows 0, 0, 1, 1, and shrinking 4 to 2 reads rows 0 and 2.
        const int64_t sy = int64_t(m_height) * y / height;
        for (int x = 0; x < width; ++x) {
            pixels[int64_t(y) * width + x] = m_pPixels[sy * m_width + int64_t(m_width) * x / width];
        }
    }
    // Freed only now, since the loop above still reads the old pixels and size.
    KV_FREE(m_pPixels);
    m_pPixels = pixels;
    m_width = width;
    m_height = height;
    m_byteLength = width * height * 4;
}

void CBitmap32::BoundingBox(float rectangle[4]) const {
    rectangle[0] = rectangle[1] = rectangle[2] = rectangle[3] = 0.0f;
    if (!m_valid || m_width == 0 || m_height == 0) return;
    // Starts inverted, so that the first opaque pixel sets all four sides. The right and bottom
    // found are inclusive pixel positions.
    int left = m_width - 1, top = m_height - 1, right = 0, bottom = 0;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (Transparent(m_pPixels[int64_t(y) * m_width + x])) continue;
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x);
            bottom = std::max(bottom, y);
        }
    }
    if (right < left) return;
    rectangle[0] = float(left);
    rectangle[1] = float(top);
    rectangle[2] = float(right);
    rectangle[3] = float(bottom);
}

IBitmap* CBitmap32::CreateBitmap32() const {
    if (!m_valid) return nullptr;
    IBitmap* bitmap = IBitmap::Create();
    bitmap->SetPixelFormat(ePF_32Bit);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    int stride = 0;
    auto* bits = static_cast<uint8_t*>(bitmap->LockBits(0, nullptr, &stride));
    // If the lock gives no bits, the new bitmap is still returned, just without these pixels.
    if (bits != nullptr) {
        for (int y = 0; y < m_height; ++y) {
            std::memcpy(bits + int64_t(y) * stride, m_pPixels + int64_t(y) * m_width, size_t(m_width) * 4);
        }
        bitmap->UnlockBits(bits);
    }
    return bitmap;
}

bool CBitmap32::SaveToFile(const char* path) const {
    if (!m_valid) return false;
    return WritePNGFile(path, m_pPixels, m_width, m_height);
}

uint32_t Graphics_Bitmap32::Color_Merge(uint32_t a, uint32_t b, double t) {
    uint32_t result = 0;
    // Blend returns one byte, so shifting it into place cannot disturb the other channels.
    for (int c = 0; c < 3; ++c) result |= uint32_t(Blend(Channel(a, c), Channel(b, c), t)) << (8 * c);
    return result;
}
