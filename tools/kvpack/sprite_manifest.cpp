// Reads the manifest's sprites: frames from PNG files, strips or generated
// art; boxes, masks, trimmed entries and the packed page.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "runtime/skeleton/skeleton_scramble.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest_json.h"
#include "tools/kvpack/png_encode.h"
#include "tools/kvpack/sequence_manifest.h"
#include "tools/kvpack/shape_art.h"
#include "tools/kvpack/sprite_model.h"
#include "tools/kvpack/vector_manifest.h"

namespace kvpack {

namespace {

// Rows are packed without gaps, four bytes a pixel. Alpha does no bounds check: in a frame 4 wide,
// pixel (1, 2) reads byte (2 * 4 + 1) * 4 + 3 = 39.
struct Frame {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;  // width x height x 4
    uint8_t Alpha(int x, int y) const { return rgba[(size_t(y) * width + x) * 4 + 3]; }
};

// Since the edges are inclusive, a width is right - left + 1: the default box gives 0, while {0,
// 0, 0, 0} is one pixel and not empty.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    bool Empty() const { return right < left; }
};

// Pixels with alpha above `tolerance`.
Box OpaqueBox(const Frame& f, int tolerance) {
    // Starts inside out, so the first matching pixel sets all four edges. If none matches, right
    // is still -1 and the default empty box is returned.
    Box b{f.width, f.height, -1, -1};
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            if (f.Alpha(x, y) > tolerance) {
                b.left = std::min(b.left, x);
                b.top = std::min(b.top, y);
                b.right = std::max(b.right, x);
                b.bottom = std::max(b.bottom, y);
            }
    if (b.right < 0) return Box{};
    return b;
}

// Sets `problem` only on failure and never clears it. Callers must test `problem`, not the result,
// because an empty file also gives an empty string.
std::string ReadBytes(const std::string& path, std::string& problem) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        problem = "cannot read " + path;
        return {};
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Decodes through libpng's simplified interface into 8-bit RGBA, whatever the file's own pixel
// format. The struct must be zeroed and given its version before the first call.
bool DecodePNG(const std::string& bytes, Frame& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    image.format = PNG_FORMAT_RGBA;
    // Checked before the buffer is allocated: at the limit a frame takes 16384 * 16384 * 4 bytes,
    // which is 1 GiB. Leaving between begin and finish means freeing libpng's state by hand.
    if (image.width > 16384 || image.height > 16384) {
        png_image_free(&image);
        return false;
    }
    out.width = int(image.width);
    out.height = int(image.height);
    out.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    // A row stride of 0 asks for tightly packed rows, the layout Frame::Alpha and the row copies
    // rely on.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

// Generated art: a filled box, a filled circle (a disc inside the frame) or
// nothing; each frame's colour differs.
Frame Generate(int width, int height, const std::string& shape, int frame) {
    Frame f{width, height, std::vector<uint8_t>(size_t(width) * height * 4, 0)};
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    const double rx = width / 2.0, ry = height / 2.0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            bool on = shape == "box";
            if (shape == "circle") {
                // Distances are measured from pixel centres and scaled by the half sides, so
                // unequal sides give an ellipse. At 16 x 16, pixel (0, 7) gives 0.879 + 0.004 and
                // is drawn; the corner gives 1.758 and is not.
                const double dx = (x - cx) / rx, dy = (y - cy) / ry;
                on = dx * dx + dy * dy < 1;
            }
            if (!on) continue;
            uint8_t* p = &f.rgba[(size_t(y) * width + x) * 4];
            // The red value wraps at 256: frame 4 gets 220, frame 5 gets 4. Green and blue rise
            // from 0 to 255 across and down, and the max calls avoid dividing by zero when a side
            // is one pixel.
            p[0] = uint8_t(40 * frame + 60);
            p[1] = uint8_t(x * 255 / std::max(width - 1, 1));
            p[2] = uint8_t(y * 255 / std::max(height - 1, 1));
            p[3] = 255;
        }
    return f;
}

// A view of one JSON object whose getters fall back to a default for a missing key, and also
// report a problem for a wrong type. `where` and `problems` are references, so both must outlive
// the view; a temporary `where` lasts only for the call it is built in.
struct Json {
    json_object* root;
    const std::string& where;
    std::vector<std::string>& problems;

    json_object* Get(const char* key) const { return Field(root, key); }
    int64_t Int(const char* key, int64_t fallback) const {
        json_object* v = Get(key);
        if (!v) return fallback;
        // Lets flags be written as true or false as well as 1 or 0; Real has no such case and
        // reports a boolean as a problem.
        if (json_object_is_type(v, json_type_boolean)) return json_object_get_boolean(v) ? 1 : 0;
        if (!json_object_is_type(v, json_type_int) && !json_object_is_type(v, json_type_double)) {
            problems.push_back(where + ": \"" + key + "\" is not a number");
            return fallback;
        }
        return json_object_get_int64(v);
    }
    double Real(const char* key, double fallback) const {
        json_object* v = Get(key);
        if (!v) return fallback;
        if (!json_object_is_type(v, json_type_int) && !json_object_is_type(v, json_type_double)) {
            problems.push_back(where + ": \"" + key + "\" is not a number");
            return fallback;
        }
        return json_object_get_double(v);
    }
    std::string Text(const char* key, const std::string& fallback) const {
        json_object* v = Get(key);
        if (!v) return fallback;
        if (!json_object_is_type(v, json_type_string)) {
            problems.push_back(where + ": \"" + key + "\" is not a text");
            return fallback;
        }
        return json_object_get_string(v);
    }
    // n numbers under key, or nothing (a problem when present but not so).
    std::vector<int32_t> Ints(const char* key, size_t n) const {
        json_object* v = Get(key);
        if (!v) return {};
        // The length must match exactly, so a caller that gets a non-empty result may index all n
        // values without a further check.
        if (!json_object_is_type(v, json_type_array) || json_object_array_length(v) != n) {
            problems.push_back(where + ": \"" + key + "\" needs " + std::to_string(n) + " numbers");
            return {};
        }
        std::vector<int32_t> out;
        for (size_t i = 0; i < n; ++i) out.push_back(json_object_get_int(json_object_array_get_idx(v, i)));
        return out;
    }
};

// One trimmed frame waiting for its place on the page.
struct Piece {
    // Indexes into the frames table as frames[sprite][frame]; `sprite` is also the place in
    // game.sprites.
    size_t sprite, frame;
    Box trim;
    int x = 0, y = 0;  // place on the page
};

// The frames of one sprite entry; empty with a problem on failure.
std::vector<Frame> ReadFrames(const Json& j, const std::string& folder) {
    std::vector<Frame> frames;
    std::string problem;
    auto load = [&](const std::string& file, Frame& out) {
        const std::string bytes = ReadBytes(file[0] == '/' ? file : folder + "/" + file, problem);
        if (!problem.empty()) return false;
        if (!DecodePNG(bytes, out)) {
            problem = file + " is not a PNG image";
            return false;
        }
        return true;
    };
    if (json_object* list = j.Get("frames")) {
        for (size_t i = 0; json_object_is_type(list, json_type_array) && i < json_object_array_length(list); ++i) {
            Frame f;
            json_object* item = json_object_array_get_idx(list, i);
            if (!json_object_is_type(item, json_type_string) || !load(json_object_get_string(item), f)) break;
            // The sprite has a single width and height, taken from frame 0, so every later frame
            // has to match it.
            if (!frames.empty() && (f.width != frames[0].width || f.height != frames[0].height)) {
                problem = "frame " + std::to_string(i) + " differs in size from frame 0";
                break;
            }
            frames.push_back(std::move(f));
        }
    } else if (json_object* strip = j.Get("strip")) {
        const Json s{strip, j.where, j.problems};
        Frame whole;
        if (load(s.Text("file", ""), whole)) {
            const int n = std::max<int>(1, int(s.Int("frames", 1)));
            // Frames lie side by side at the full height. A strip 64 wide with 4 frames gives w =
            // 16, and frame 2 copies its rows from column 32 on.
            const int w = whole.width / n;
            for (int i = 0; i < n && w > 0; ++i) {
                Frame f{w, whole.height, std::vector<uint8_t>(size_t(w) * whole.height * 4)};
                for (int y = 0; y < whole.height; ++y)
                    std::memcpy(&f.rgba[size_t(y) * w * 4], &whole.rgba[(size_t(y) * whole.width + size_t(i) * w) * 4],
                                size_t(w) * 4);
                frames.push_back(std::move(f));
            }
        }
    } else if (json_object* art = j.Get("generate")) {
        const Json g{art, j.where, j.problems};
        const int w = int(g.Int("width", 16)), h = int(g.Int("height", 16)), n = int(g.Int("frames", 1));
        if (w < 1 || h < 1 || w > 4096 || h > 4096 || n < 0 || n > 256)
            problem = "generated art needs sides of 1 to 4096 and 0 to 256 frames";
        else if (json_object* shapes = g.Get("shapes"))
            for (int i = 0; i < n && problem.empty(); ++i) {
                // Each frame starts fully transparent, and DrawShapes lays the shapes over it. A
                // refused shape sets `problem`, which also ends the loop.
                Frame f{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 4, 0)};
                if (DrawShapes(shapes, i, w, h, f.rgba, &problem)) frames.push_back(std::move(f));
            }
        else
            for (int i = 0; i < n; ++i) frames.push_back(Generate(w, h, g.Text("shape", "box"), i));
    }
    if (!problem.empty()) {
        j.problems.push_back(j.where + ": " + problem);
        frames.clear();
    }
    return frames;
}

// The mask over `box` of the pixels above `tolerance` in the frames given.
std::vector<uint8_t> MakeMask(const std::vector<const Frame*>& frames, const Sprite& s, int tolerance) {
    // Reads the box from the sprite, so left, top, right and bottom must be set before this is
    // called.
    const int w = s.right - s.left + 1, h = s.bottom - s.top + 1;
    if (w <= 0 || h <= 0) return {};
    // Rows are padded to whole bytes, the leftmost pixel in the highest bit. A box 10 wide takes 2
    // bytes a row, and x = 9 sets 0x80 >> 1 = 0x40 in the second.
    const int stride = (w + 7) / 8;
    std::vector<uint8_t> mask(size_t(stride) * h, 0);
    for (const Frame* f : frames)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int fx = s.left + x, fy = s.top + y;
                // A manual box may reach beyond the frame; those pixels stay clear instead of
                // being read out of bounds. Bits are only ever set, so several frames give the
                // union of their shapes.
                if (fx < 0 || fy < 0 || fx >= f->width || fy >= f->height || f->Alpha(fx, fy) <= tolerance) continue;
                mask[size_t(y) * stride + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            }
    return mask;
}

// Shelf packing with one clear pixel around each piece; the page side is the
// smallest power of two (at least 64) that holds them all.
Frame Pack(std::vector<Piece>& pieces, const std::vector<std::vector<Frame>>& frames) {
    // Sorts pointers and leaves `pieces` in its own order, which ReadSprites needs later. Tallest
    // first keeps the pieces on a shelf close in height, and the stable sort keeps equal heights
    // in manifest order, so the same input gives the same page.
    std::vector<Piece*> order;
    for (Piece& p : pieces) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(), [](const Piece* a, const Piece* b) {
        return a->trim.bottom - a->trim.top > b->trim.bottom - b->trim.top;
    });
    for (int side = 64;; side *= 2) {
        // Each side is tried from scratch, overwriting the places of the try before. At side 64,
        // three pieces of 30 x 20 go to (1, 1), (32, 1) and, since 63 + 30 + 1 exceeds 64, to (1,
        // 22).
        int x = 1, y = 1, shelf = 0;
        bool fits = true;
        for (Piece* p : order) {
            const int w = p->trim.right - p->trim.left + 1, h = p->trim.bottom - p->trim.top + 1;
            if (x + w + 1 > side) {
                x = 1;
                y += shelf + 1;
                shelf = 0;
            }
            if (w + 2 > side || y + h + 1 > side) {
                fits = false;
                break;
            }
            p->x = x;
            p->y = y;
            x += w + 1;
            shelf = std::max(shelf, h);
        }
        if (!fits && side < 8192) continue;
        // The page starts as zeros and only the trimmed rows are copied in, so the gaps between
        // pieces stay transparent.
        Frame page{side, side, std::vector<uint8_t>(size_t(side) * side * 4, 0)};
        for (const Piece& p : pieces) {
            const Frame& f = frames[p.sprite][p.frame];
            const int w = p.trim.right - p.trim.left + 1, h = p.trim.bottom - p.trim.top + 1;
            for (int row = 0; row < h; ++row)
                if (p.trim.left < f.width && p.trim.top + row < f.height)
                    std::memcpy(&page.rgba[(size_t(p.y + row) * side + p.x) * 4],
                                &f.rgba[(size_t(p.trim.top + row) * f.width + p.trim.left) * 4], size_t(w) * 4);
        }
        return page;
    }
}

}  // namespace

namespace {

// Appends the low byte first: 0x01020304 is stored as 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// A skeleton sprite: the JSON and atlas texts scrambled into its block, each
// page image its own texture with one entry over the whole of it.
void ReadSkeletonSprite(const Json& j, const std::string& folder, Sprite& s, Game& game) {
    auto path = [&](const std::string& file) { return file[0] == '/' ? file : folder + "/" + file; };
    std::string problem;
    std::string json = ReadBytes(path(j.Text("json", "")), problem);
    std::string atlas = problem.empty() ? ReadBytes(path(j.Text("atlas", "")), problem) : std::string();
    const int version = int(j.Int("version", 3));
    if (version != 2 && version != 3) problem = "\"version\" is 2 or 3";
    // One record a page: width, height and the size of its decoded pixels, so 256 x 128 gives
    // 131072.
    std::vector<std::array<uint32_t, 3>> records;
    json_object* pages = j.Get("pages");
    for (size_t i = 0;
         problem.empty() && pages && json_object_is_type(pages, json_type_array) && i < json_object_array_length(pages);
         ++i) {
        json_object* item = json_object_array_get_idx(pages, i);
        if (!json_object_is_type(item, json_type_string)) {
            problem = "pages are file names";
            break;
        }
        const std::string bytes = ReadBytes(path(json_object_get_string(item)), problem);
        Frame f;
        if (!problem.empty()) break;
        if (!DecodePNG(bytes, f)) {
            problem = std::string(json_object_get_string(item)) + " is not a PNG image";
            break;
        }
        Texture texture;
        texture.width = f.width;
        texture.height = f.height;
        // The file's own PNG bytes are stored as they are; decoding served only to check the image
        // and learn its size.
        texture.data.assign(bytes.begin(), bytes.end());
        const auto pageIndex = uint16_t(game.textures.size());
        game.textures.push_back(std::move(texture));
        game.writeTextures = true;
        PageEntry e;
        // The same field order as for packed frames in ReadSprites: place and size on the texture,
        // offset and size in the frame, full size, texture index. Here nothing is trimmed, so both
        // offsets are 0 and all sizes are the page's.
        const int fields[11] = {0, 0, f.width, f.height, 0, 0, f.width, f.height, f.width, f.height, pageIndex};
        for (int k = 0; k < 11; ++k) e.f[k] = uint16_t(fields[k]);
        // Taken before the push, so the size is the index the new entry is about to get.
        s.frames.push_back(int32_t(game.pages.size()));
        game.pages.push_back(e);
        records.push_back({uint32_t(f.width), uint32_t(f.height), uint32_t(f.width) * uint32_t(f.height) * 4});
    }
    if (!problem.empty()) {
        j.problems.push_back(j.where + ": " + problem);
        return;
    }
    // Reached only without a problem. It overrides the "kind" the sprite entry gave, while a
    // positive "layout" from there is kept.
    s.kind = 2;
    if (s.layout <= 0) s.layout = 1;
    // Works in place on the two texts, so the lengths written below hold for the scrambled bytes
    // too.
    SkeletonScramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
    SkeletonScramble(reinterpret_cast<uint8_t*>(atlas.data()), atlas.size());
    std::vector<uint8_t>& b = s.skeletonBlock;
    // Five words, then both texts without padding, then 12 bytes a page. A JSON text of 100 bytes,
    // an atlas of 50 and one page make 20 + 150 + 12 = 182 bytes.
    Put32(b, uint32_t(version));
    Put32(b, 0);
    Put32(b, uint32_t(json.size()));
    Put32(b, uint32_t(atlas.size()));
    Put32(b, uint32_t(records.size()));
    b.insert(b.end(), json.begin(), json.end());
    b.insert(b.end(), atlas.begin(), atlas.end());
    for (const auto& r : records)
        for (uint32_t v : r) Put32(b, v);
}

}  // namespace

// Works in two passes: the first reads every entry and gathers its trimmed frames as pieces, the
// second packs them all on one shared page and hands out the page entries. Pieces refer to sprites
// by manifest index, so game.sprites must be empty on entry, and each entry, null or faulty, must
// add exactly one element.
void ReadSprites(json_object* root, const std::string& folder, Game& game, std::vector<std::string>& problems) {
    json_object* list = Field(root, "sprites");
    if (!list) return;
    if (!json_object_is_type(list, json_type_array)) {
        problems.push_back("sprites: not a list");
        return;
    }
    std::vector<std::vector<Frame>> frames;
    std::vector<Piece> pieces;
    std::set<std::string> names;
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* item = json_object_array_get_idx(list, i);
        // Added for nulls too, which keeps frames[i] and game.sprites[i] in step.
        frames.emplace_back();
        if (!item || json_object_is_type(item, json_type_null)) {
            game.sprites.push_back(std::nullopt);
            continue;
        }
        const std::string where = "sprites[" + std::to_string(i) + "]";
        const Json j{item, where, problems};
        Sprite s;
        s.name = j.Text("name", "");
        // An entry with a bad name is still read to the end, so its other problems are reported as
        // well and later indexes do not shift.
        if (s.name.empty() || !names.insert(s.name).second) problems.push_back(where + ": needs a name of its own");
        json_object* art = j.Get("vector");
        if (!art) frames.back() = ReadFrames(j, folder);
        const std::vector<Frame>& fr = frames.back();
        // Frames decide the size when there are any. The "width" and "height" keys count only
        // without them, as for vector art or a skeleton.
        s.width = fr.empty() ? int(j.Int("width", 1)) : fr[0].width;
        s.height = fr.empty() ? int(j.Int("height", 1)) : fr[0].height;
        if (auto o = j.Ints("origin", 2); !o.empty()) {
            s.xOrigin = o[0];
            s.yOrigin = o[1];
        }
        s.bboxMode = int32_t(j.Int("bbox_mode", 0));
        s.collision = int32_t(j.Int("collision", 1));
        s.transparent = int32_t(j.Int("transparent", 1));
        s.smooth = int32_t(j.Int("smooth", 0));
        s.preload = int32_t(j.Int("preload", 1));
        s.layout = int32_t(j.Int("layout", 0));
        s.legacyZeroCount = j.Int("legacy_zero_count", 0) != 0;
        s.kind = int32_t(j.Int("kind", 0));
        s.speed = float(j.Real("speed", 30));
        s.speedType = int32_t(j.Int("speed_type", 0));
        const int tolerance = int(j.Int("tolerance", 0));
        if (art) {
            ReadVectorSprite(art, where, s, problems);
            game.sprites.push_back(std::move(s));
            continue;
        }
        if (json_object* skeleton = j.Get("skeleton")) {
            ReadSkeletonSprite(Json{skeleton, where + ".skeleton", problems}, folder, s, game);
            game.sprites.push_back(std::move(s));
            continue;
        }
        // The box: manual, full, or the pixels above the tolerance.
        Box box{0, 0, s.width - 1, s.height - 1};
        // Mode 2 takes the four numbers as given, mode 0 joins the opaque boxes of all frames, and
        // any other mode keeps the full frame. Frames opaque over columns 2 to 5 and 4 to 9 give 2
        // to 9.
        if (s.bboxMode == 2) {
            auto b = j.Ints("bbox", 4);
            if (b.empty())
                problems.push_back(where + ": manual box mode needs \"bbox\"");
            else
                box = Box{b[0], b[1], b[2], b[3]};
        } else if (s.bboxMode == 0) {
            Box u{s.width, s.height, -1, -1};
            for (const Frame& f : fr) {
                const Box b = OpaqueBox(f, tolerance);
                if (b.Empty()) continue;
                u = Box{std::min(u.left, b.left), std::min(u.top, b.top), std::max(u.right, b.right),
                        std::max(u.bottom, b.bottom)};
            }
            // With nothing opaque in any frame, the box becomes the single pixel at the top left
            // instead of the inside-out start value.
            box = u.right < 0 ? Box{0, 0, 0, 0} : u;
        }
        s.left = box.left;
        s.top = box.top;
        s.right = box.right;
        s.bottom = box.bottom;
        // Unless the entry says otherwise, only "collision" 1 gets masks, one for each frame;
        // "shared" stores a single mask joined from all of them.
        const std::string masks = j.Text("masks", s.collision == 1 ? "frame" : "none");
        if (masks == "frame") {
            for (const Frame& f : fr) s.masks.push_back(MakeMask({&f}, s, tolerance));
        } else if (masks == "shared") {
            std::vector<const Frame*> all;
            for (const Frame& f : fr) all.push_back(&f);
            s.masks.push_back(MakeMask(all, s, tolerance));
        } else if (masks != "none") {
            problems.push_back(where + ": \"masks\" is \"frame\", \"shared\" or \"none\"");
        }
        if (json_object* n = j.Get("nine_slice")) {
            const Json ns{n, where, problems};
            std::array<int32_t, 10> v{int32_t(ns.Int("left", 0)),
                                      int32_t(ns.Int("top", 0)),
                                      int32_t(ns.Int("right", 0)),
                                      int32_t(ns.Int("bottom", 0)),
                                      int32_t(ns.Int("enabled", 1)),
                                      0,
                                      0,
                                      0,
                                      0,
                                      0};
            const auto modes = ns.Ints("tile_modes", 5);
            // Slots 0 to 4 hold the edges and the enabled flag, 5 to 9 the tile modes, which stay
            // 0 when the list is absent or refused.
            for (size_t m = 0; m < modes.size(); ++m) v[5 + m] = modes[m];
            s.nineSlice = v;
        }
        if (json_object* q = j.Get("sequence")) {
            SequenceRecord seq;
            // The sprite's own name, frame count and size go in before ReadSequence is handed the
            // record.
            seq.name = s.name;
            seq.length = float(fr.size());
            seq.width = float(s.width);
            seq.height = float(s.height);
            ReadSequence(q, where + ".sequence", seq, problems);
            s.sequence = std::move(seq);
        }
        for (size_t f = 0; f < fr.size(); ++f) {
            // Trims at 0 and not at the sprite's tolerance, so faint pixels that the box and masks
            // leave out are still drawn.
            Box trim = OpaqueBox(fr[f], 0);
            if (trim.Empty()) trim = Box{0, 0, 0, 0};  // one clear pixel
            pieces.push_back(Piece{i, f, trim});
        }
        game.sprites.push_back(std::move(s));
    }
    if (pieces.empty()) return;
    const Frame page = Pack(pieces, frames);
    Texture texture;
    texture.width = page.width;
    texture.height = page.height;
    if (!EncodePngRGBA(page.rgba.data(), page.width, page.height, texture.data)) texture.data.clear();
    // Read only now because skeleton sprites may already have added textures of their own.
    const auto pageIndex = uint16_t(game.textures.size());
    game.textures.push_back(std::move(texture));
    game.writeTextures = true;
    // `pieces` is still in reading order, so each sprite's entries are appended in frame order.
    // The dereference holds because null entries made no pieces.
    for (const Piece& p : pieces) {
        Sprite& s = *game.sprites[p.sprite];
        const int w = p.trim.right - p.trim.left + 1, h = p.trim.bottom - p.trim.top + 1;
        PageEntry e;
        // A 32 x 32 frame opaque over columns 5 to 14 and rows 8 to 27 is stored as 10 x 20 at
        // offset (5, 8), with 32 x 32 as its full size, so the cut margins can be restored.
        const int fields[11] = {p.x, p.y, w, h, p.trim.left, p.trim.top, w, h, s.width, s.height, pageIndex};
        for (int k = 0; k < 11; ++k) e.f[k] = uint16_t(fields[k]);
        s.frames.push_back(int32_t(game.pages.size()));
        game.pages.push_back(e);
    }
}

}  // namespace kvpack
