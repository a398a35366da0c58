#pragma once
// Bitmap-kind sprites for mask and collision tests: frames drawn by Pillow
// (random ellipses, triangles and rectangles of several alphas) or given as
// pixels, held by a sprite that frees what the tests gave it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/draw/sprite/sprite.h"
#include "runtime/gfx/bitmap32.h"
#include "tests/support/python_oracle.h"

namespace kvtest {

// Pixels of one frame, 0xAABBGGRR words, rows top first.
using Frame = std::vector<uint32_t>;

// Python that defines frames(seed, w, h, n): the images Pillow draws for a
// seed. Oracles append their own code to it.
inline const char* kPillowShapes = R"(
import sys, random
from PIL import Image, ImageDraw
def frames(seed, w, h, n):
    rnd = random.Random(seed)
    result = []
    for f in range(n):
        im = Image.new('RGBA', (w, h), (0, 0, 0, 0))
        d = ImageDraw.Draw(im)
        for _ in range(rnd.randint(1, 4)):
            col = (rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), rnd.choice([255, 200, 90, 1]))
            x0, x1 = sorted(rnd.randrange(w) for _ in range(2))
            y0, y1 = sorted(rnd.randrange(h) for _ in range(2))
            k = rnd.randrange(3)
            if k == 0:
                d.ellipse([x0, y0, x1, y1], fill=col)
            elif k == 1:
                d.polygon([(rnd.randrange(w), rnd.randrange(h)) for _ in range(3)], fill=col)
            else:
                d.rectangle([x0, y0, x1, y1], fill=col)
        result.append(im)
    return result
)";

// The frames Pillow draws for `seed`.
inline std::vector<Frame> PillowFrames(int seed, int w, int h, int frames) {
    const std::string out =
        Python(std::string(kPillowShapes) + R"(
seed, w, h, n = map(int, sys.argv[1:5])
print(''.join(im.tobytes().hex() for im in frames(seed, w, h, n)))
)",
               "", {std::to_string(seed), std::to_string(w), std::to_string(h), std::to_string(frames)});
    std::vector<Frame> result;
    const size_t bytes = size_t(w) * size_t(h) * 4;
    if (out.size() != 2 * bytes * size_t(frames)) {
        ADD_FAILURE() << "Pillow gave " << out.size() / 2 << " bytes";
        return result;
    }
    size_t at = 0;
    for (int f = 0; f < frames; ++f) {
        Frame frame(size_t(w) * size_t(h));
        auto* p = reinterpret_cast<uint8_t*>(frame.data());
        for (size_t i = 0; i < bytes; ++i, at += 2) p[i] = uint8_t(std::stoi(out.substr(at, 2), nullptr, 16));
        result.push_back(std::move(frame));
    }
    return result;
}

inline CBitmap32* NewBitmap(int w, int h, const Frame& pixels) {
    auto* bitmap = new CBitmap32(w, h, 0);
    int length = 0;
    uint32_t* data = nullptr;
    bitmap->GetData(&length, &data);
    std::memcpy(data, pixels.data(), size_t(length));
    return bitmap;
}

// A bitmap-kind sprite with its frames as bitmaps (no textures or page
// entries), precise, transparent, the whole frame as its box.
class MaskSprite {
public:
    MaskSprite(int w, int h, const std::vector<Frame>& frames, int xOrigin = 0, int yOrigin = 0)
        : m_sprite(new CSprite) {
        CSprite& s = *m_sprite;
        s.m_width = w, s.m_height = h;
        s.m_xOrigin = xOrigin, s.m_yOrigin = yOrigin;
        s.m_numFrames = int(frames.size());
        s.m_bbox = tagVXRECT{0, 0, float(w - 1), float(h - 1)};
        s.m_bboxMode = SPRITE_BBOX_FULL;
        s.m_colCheck = SPRITE_MASK_PRECISE;
        if (!frames.empty()) {
            s.m_ppBitmaps = new CBitmap32*[frames.size()];
            for (size_t i = 0; i < frames.size(); ++i) s.m_ppBitmaps[i] = NewBitmap(w, h, frames[i]);
            s.m_numBitmaps = int(frames.size());
        }
    }
    ~MaskSprite() {
        m_sprite->FreeMask();
        m_sprite->FreeBitmapData();
        if (m_sprite->m_pNineSlice) NineSlice_Delete(m_sprite->m_pNineSlice);
        m_sprite->m_pNineSlice = nullptr;
        m_sprite->m_pGameMasks = nullptr;
        delete m_sprite;
    }
    MaskSprite(const MaskSprite&) = delete;
    MaskSprite& operator=(const MaskSprite&) = delete;

    CSprite* operator->() { return m_sprite; }
    CSprite& operator*() { return *m_sprite; }
    CSprite* get() { return m_sprite; }

private:
    CSprite* m_sprite;
};

// Frame of w x h with the listed pixels opaque (alpha 255), the rest clear.
inline Frame Solid(int w, int h, const std::vector<std::pair<int, int>>& opaque) {
    Frame frame(size_t(w) * size_t(h), 0);
    for (auto [x, y] : opaque) frame[size_t(y) * size_t(w) + size_t(x)] = 0xFF0000FFu;
    return frame;
}

// Every pixel opaque.
inline Frame Filled(int w, int h) { return Frame(size_t(w) * size_t(h), 0xFF00FF00u); }

}  // namespace kvtest
