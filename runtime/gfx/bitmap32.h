#pragma once
// CBitmap32: the engine's in-memory 32-bit image, edited before it becomes a
// texture or a file.
//
// Pixel order: every pixel word is 0xAABBGGRR, in memory red, green, blue,
// alpha, the order of decoded images, textures and the PNG writers, so a
// colour survives every path. A colour given in the system's 0xBBGGRR form is
// stored as 0xFF000000 | colour. Platform bitmaps (IBitmap) hold their bytes
// in the same order (red first); conversions keep the byte order.
//
// A pixel is transparent when its word is at most 0x00FFFFFF (alpha 0),
// opaque otherwise. Every operation does nothing on an invalid bitmap.
#include <cstdint>

class IBitmap;

class CBitmap32 {
public:
    // Same validity, size and pixels (none for an invalid source).
    CBitmap32(const CBitmap32& other);
    // The rectangle's rows; valid only when the source is valid and the
    // rectangle (at least 1 x 1) lies inside it.
    CBitmap32(const CBitmap32* source, int x, int y, int width, int height);
    // The same over RGBA pixels of sourceWidth x sourceHeight (rows from the
    // top, no padding) held by the caller; invalid for null pixels.
    CBitmap32(const void* pixels, int sourceWidth, int sourceHeight, int x, int y, int width, int height);
    // Every pixel the colour (0xBBGGRR); sides below 2 become 1.
    CBitmap32(int width, int height, uint32_t colour);
    // A gradient from colour 1 to colour 2 (0xBBGGRR) of max(side, 1) pixels a
    // side, alpha 255. Kinds: 0 left to right, 1 top to bottom, 2 rectangular
    // and 3 elliptical (colour 1 at the border), 4 colour 1 at the left and
    // right edges, 5 at the top and bottom edges; any other kind is black.
    CBitmap32(int width, int height, uint32_t colour1, uint32_t colour2, int kind);
    // From a platform bitmap (null: invalid). Without keepAlpha, formats 6 and
    // 7 convert directly (three bytes a pixel, alpha 255) and others through
    // a copy; with keepAlpha the bitmap must be of format 7 and its words are
    // copied as they are. Then RemoveBackground when asked, and SmoothEdges
    // after it when also asked.
    CBitmap32(IBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha = false);
    virtual ~CBitmap32();
    CBitmap32& operator=(const CBitmap32&) = delete;

    // Frees the pixels; the bitmap becomes invalid.
    void __Free();
    // Takes the other's validity, size and a copy of its pixels.
    void Assign(const CBitmap32& other);

    bool IsValid() const { return m_valid; }
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    // The byte length (width x height x 4, 0 without pixels) and the pixels.
    void GetData(int* byteLength, uint32_t** pixels) const;

    // The colour of the first pixel of the last row becomes transparent, then
    // ImproveBoundary.
    void RemoveBackground();
    // Each transparent pixel takes the colour of its first opaque neighbour
    // (left, right, above, below), keeping alpha 0.
    void ImproveBoundary();
    // Each transparent pixel takes 32 from the alpha of every pixel of its
    // 3 x 3 neighbourhood whose alpha is 32 or more.
    void SmoothEdges();
    // Every alpha byte becomes the low 8 bits of `alpha`.
    void SetAlpha(int alpha);
    // Over the overlap, alpha = min(alpha, grey level of the other's pixel).
    void SetAlphaFromBitmap(const CBitmap32* other);
    // Nearest-neighbour resize; nothing for an unchanged size or a side below 1.
    void Stretch(int width, int height);
    // Left, top, right, bottom of the opaque pixels; zeros when there are none.
    void BoundingBox(float rectangle[4]) const;
    // A new platform bitmap of format 7 with these pixels (the caller owns
    // it); null for an invalid bitmap.
    IBitmap* CreateBitmap32() const;
    // Writes the pixels as an 8-bit RGBA PNG at `path` (not mapped into the
    // save area); false with a message on the debug console on failure.
    bool SaveToFile(const char* path) const;

private:
    void Allocate(int width, int height);
    void CopyRect(const uint32_t* pixels, int sourceWidth, int sourceHeight, int x, int y, int width, int height);
    void ConvertFrom(IBitmap* bitmap);
    void CopyKeepingAlpha(IBitmap* bitmap);

    bool m_valid = false;
    int m_width = 0;                // pixels
    int m_height = 0;               // pixels
    int m_byteLength = 0;           // width x height x 4 while pixels are held, else 0
    uint32_t* m_pPixels = nullptr;  // owned (memory manager); rows without padding
};

namespace Graphics_Bitmap32 {
// Per low byte, the nearest integer (ties to even) to a x (1 - t) + b x t;
// the top byte is 0.
uint32_t Color_Merge(uint32_t a, uint32_t b, double t);
}  // namespace Graphics_Bitmap32
