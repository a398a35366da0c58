/*
 * Holds the paths, tilesets, timelines and asset tags of the running game, filled from the data
 * file's image and changed later by scripts. The first three live in tables indexed by slot; a
 * deleted asset leaves an empty slot, so the other indices stay good. Names, page entries and tile
 * frames from the file are pointers into the image, which therefore has to outlive the tables.
 * Paths and timelines are edited in place, while tilesets from the file are kept aside so they can
 * be restored. Tags are compared by pointer, so each text is first swapped for its registered one.
 */
#include "runtime/game/game_assets.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <utility>

#include "runtime/core/bitmap.h"
#include "runtime/core/console.h"
#include "runtime/core/hash_map.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/gfx/texture_page_draw.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/handles.h"

namespace gamedata {

namespace {

// A table of assets by slot. Names of assets from the file point into the
// image; names of assets added at run time are owned by the table.
template <class T>
struct Table {
    // The three vectors run in parallel: one index means the same asset in each, and whatever
    // grows or clears one has to do so to all. A null slot is an asset that is absent from the
    // file or has been deleted.
    std::vector<T*> slots;
    std::vector<const char*> names;
    std::vector<std::unique_ptr<std::string>> owned;  // per slot, null for file names
    void Clear() {
        for (auto it = slots.rbegin(); it != slots.rend(); ++it) delete *it;  // newest code blocks first
        slots.clear();
        names.clear();
        owned.clear();
    }
    T* Data(int i) const { return i >= 0 && i < int(slots.size()) ? slots[size_t(i)] : nullptr; }
    // Never gives null: an empty slot, a bad index and a slot without a name all read
    // "<undefined>".
    const char* Name(int i) const { return Data(i) && names[size_t(i)] ? names[size_t(i)] : "<undefined>"; }
    // A linear, case-sensitive search in which the lowest slot wins; a null name finds nothing.
    int Find(const char* name) const {
        for (size_t i = 0; name && i < slots.size(); ++i)
            if (slots[i] && names[i] && std::strcmp(names[i], name) == 0) return int(i);
        return -1;
    }
    void List(std::vector<int>& out) const {
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i]) out.push_back(int(i));
    }
    int Count() const {
        return int(std::count_if(slots.begin(), slots.end(), [](T* t) { return t != nullptr; }));
    }
    // A new asset at the end, named `prefix` and its index.
    int Add(T* t, const char* prefix) {
        // Assets are appended and empty slots are not reused, so an old index cannot come to mean
        // a new asset. With 12 slots in the table, a new path gets index 12 and the name
        // "__newpath12".
        const int index = int(slots.size());
        slots.push_back(t);
        // The string sits behind a unique_ptr because names keeps its c_str(): if the strings lay
        // in the vector itself, growing it would move short texts and leave that pointer dangling.
        owned.push_back(std::make_unique<std::string>(prefix + std::to_string(index)));
        names.push_back(owned.back()->c_str());
        return index;
    }
    bool Delete(int i) {
        if (!Data(i)) return false;
        delete slots[size_t(i)];
        // The slot is emptied, not erased, so the assets after it keep their indices.
        slots[size_t(i)] = nullptr;
        names[size_t(i)] = nullptr;
        owned[size_t(i)].reset();
        return true;
    }
    // Reads an asset list, `load` filling each record of at least minSize bytes.
    template <class F>
    void Load(const ImageView& im, uint32_t p, uint32_t minSize, F load) {
        Clear();
        const uint32_t n = im.Count(p, 4);
        slots.assign(n, nullptr);
        names.assign(n, nullptr);
        owned.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t r = im.Slot(p, i, minSize);
            // A zero offset marks an absent record. Its slot stays null, so the file's numbering
            // holds for the records after it.
            if (!r) continue;
            slots[i] = new T;
            // The name points into the image and owned stays null for it. Each record begins with
            // its name, so the loaders read their own fields from offset 4.
            names[i] = im.Text(r);
            load(*slots[i], r);
        }
    }
};

Table<CPath> g_paths;
Table<CTileset> g_tilesets;
Table<CTimeLine> g_timelines;
// Asset key -> its tags (owned), made with 8 slots when the TAGS chunk is
// read or the first tag is added; queries walk it in slot order.
using AssetTagTable = CHashMap<int32_t, STagList*, 3>;
AssetTagTable* g_assetTags = nullptr;
// Registered tag texts: text -> the one pointer that names it (into the
// image, or into g_tagCopies for texts added at run time).
std::map<std::string, const char*> g_tagNames;
// A deque because g_tagNames holds pointers to these texts: adding at the end of a deque leaves
// the existing strings where they are.
std::deque<std::string> g_tagCopies;

int32_t TagKey(int assetIndex, int assetType) {
    // The type takes the top 8 bits and the index the low 24, so type 5 with index 3 is
    // 0x05000003. An index of -1 would turn into 0xFFFFFF, which is why adding and removing refuse
    // negative indices first.
    return int32_t(uint32_t(assetType) << 24 | (uint32_t(assetIndex) & 0xFFFFFF));
}

// The asset's list, or null when it has none.
STagList* FindTags(int32_t key) {
    STagList* list = nullptr;
    // Before the table has been made, every asset simply has no tags.
    return g_assetTags != nullptr && g_assetTags->Find(key, list) ? list : nullptr;
}

// The asset's list, made empty when it has none.
STagList* TagsOf(int32_t key) {
    if (g_assetTags == nullptr) g_assetTags = new AssetTagTable();
    STagList* list = FindTags(key);
    if (list == nullptr) {
        list = new STagList();
        g_assetTags->Insert(key, list);
    }
    return list;
}

// One strip shared by all paths: it holds what the latest CPath::Draw produced.
SPathStrip g_lastStrip;
// The tilesets the file put in each slot, with their names.
std::vector<CTileset*> g_originalTilesets;
// Kept beside the tilesets because Tileset_Delete clears the name in the table, and a reset has to
// put it back.
std::vector<const char*> g_originalTilesetNames;

SPathPoint Mid(SPathPoint a, SPathPoint b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, (a.speed + b.speed) / 2}; }

}  // namespace

// ---- Paths --------------------------------------------------------------------

void CPath::LoadFromChunk(const ImageView& im, uint32_t e) {
    // After the name the record holds kind, closed flag and precision at 4, 8 and 12, the point
    // count at 16, and 12 bytes per point from 20: the x of point 2 is at 20 + 24 = 44.
    m_kind = im.I32(e + 4);
    m_closed = im.I32(e + 8) != 0;
    m_precision = im.I32(e + 12);
    const uint32_t n = im.Count(e + 16, 12);
    m_points.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        m_points[i] = {im.F32(e + 20 + 12 * i), im.F32(e + 24 + 12 * i), im.F32(e + 28 + 12 * i)};
    // GetPosition works from the internal points and the length, not from the control points, so
    // each change to the path ends with Compute().
    Compute();
}

void CPath::SetKind(int kind) {
    // Kinds other than 0 and 1 fall back to 0, the straight form.
    m_kind = kind == 0 || kind == 1 ? kind : 0;
    Compute();
}

void CPath::SetClosed(bool closed) {
    m_closed = closed;
    Compute();
}

void CPath::SetPrecision(int precision) {
    // The precision is the recursion depth of curved pieces and is held to 0..8: -3 becomes 0 and
    // 12 becomes 8.
    m_precision = precision < 1 ? 0 : precision > 8 ? 8 : precision;
    Compute();
}

void CPath::Assign(const CPath& other) {
    m_kind = other.m_kind;
    m_closed = other.m_closed;
    m_precision = other.m_precision;
    m_points = other.m_points;
    m_points.shrink_to_fit();
    Compute();
}

void CPath::Clear() {
    // Only the points go; kind, closed flag and precision stay for the points added next.
    m_points = {};
    Compute();
}

// What GetPoint gives for an index outside the path: the origin with speed 1.
const SPathPoint g_wayPoint{0, 0, 1};

SPathPoint CPath::GetPoint(int i) const { return i >= 0 && i < GetCount() ? m_points[size_t(i)] : g_wayPoint; }

void CPath::AddPoint(float x, float y, float speed) { InsertPoint(GetCount(), x, y, speed); }

void CPath::SetPoints(std::vector<SPathPoint> points) {
    m_points = std::move(points);
    Compute();
}

void CPath::InsertPoint(int i, float x, float y, float speed) {
    // An index equal to the count is allowed and appends, which is how AddPoint works. ChangePoint
    // and DeletePoint need an existing point and refuse it.
    if (i < 0 || i > GetCount()) return;
    m_points.insert(m_points.begin() + i, {x, y, speed});
    Compute();
}

void CPath::ChangePoint(int i, float x, float y, float speed) {
    if (i < 0 || i >= GetCount()) return;
    m_points[size_t(i)] = {x, y, speed};
    Compute();
}

void CPath::DeletePoint(int i) {
    if (i < 0 || i >= GetCount()) return;
    m_points.erase(m_points.begin() + i);
    Compute();
}

void CPath::Draw(float x, float y, bool absolute) const {
    g_lastStrip.vertices.clear();
    // One vertex for each 4 units of length: a length of 100 gives 25, and a length of 10 gives
    // 2.5, rounded to 2. A path of length 2 or less draws nothing and leaves the strip empty.
    const int n = int(std::nearbyint(m_length / 4));  // half to even
    if (n <= 0) return;
    const int v = n + (m_closed ? 1 : 0);
    float ox = x, oy = y, px, py, speed;
    // A relative path is moved so that its start falls on (x, y). With the start at (10, 20) and a
    // target of (100, 50) the offset is (90, 30). For an absolute path x and y are added to its
    // own coordinates as they are.
    if (!absolute) {
        GetPosition(0, px, py, speed);
        ox -= px, oy -= py;
    }
    for (int k = 0; k < v; ++k) {
        // Dividing by v keeps the position below 1: with 25 vertices the last one is taken at 24 /
        // 25 = 0.96.
        GetPosition(float(k) / float(v), px, py, speed);
        g_lastStrip.vertices.push_back({px + ox, py + oy, 0});
    }
}

// The centre is the middle of the box around the control points, not their average: x values 0, 0
// and 10 give 5. Mirror, Flip, Rotate and Scale all work about it. A path without points gives (0,
// 0).
void CPath::Center(float& cx, float& cy) const {
    cx = cy = 0;
    if (m_points.empty()) return;
    float minX = m_points[0].x, maxX = minX, minY = m_points[0].y, maxY = minY;
    for (const SPathPoint& p : m_points) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    cx = (minX + maxX) / 2;
    cy = (minY + maxY) / 2;
}

void CPath::Shift(float dx, float dy) {
    for (SPathPoint& p : m_points) p.x += dx, p.y += dy;
    Compute();
}

void CPath::Mirror() {
    float cx, cy;
    Center(cx, cy);
    // Reflects about the centre line: with cx = 5 a point at x = 2 moves to 8. The box is
    // unchanged, so doing it twice restores the path up to rounding.
    for (SPathPoint& p : m_points) p.x = 2 * cx - p.x;
    Compute();
}

void CPath::Flip() {
    float cx, cy;
    Center(cx, cy);
    for (SPathPoint& p : m_points) p.y = 2 * cy - p.y;
    Compute();
}

void CPath::Rotate(float degrees) {
    float cx, cy;
    Center(cx, cy);
    // The y term has its sign turned, so a positive angle moves a point on the right towards
    // smaller y: at 90 degrees an offset of (1, 0) becomes (0, -1). The sums are done in double
    // and narrowed once at the end.
    const double a = double(degrees) * 3.14159265358979323846 / 180.0, c = std::cos(a), s = std::sin(a);
    for (SPathPoint& p : m_points) {
        const double dx = p.x - cx, dy = p.y - cy;
        p.x = float(cx + dx * c + dy * s);
        p.y = float(cy + dy * c - dx * s);
    }
    Compute();
}

void CPath::Scale(float sx, float sy) {
    float cx, cy;
    Center(cx, cy);
    // Offsets from the centre are multiplied, so the centre stays put and a negative factor also
    // mirrors the path.
    for (SPathPoint& p : m_points) p.x = cx + (p.x - cx) * sx, p.y = cy + (p.y - cy) * sy;
    Compute();
}

void CPath::Reverse() {
    std::reverse(m_points.begin(), m_points.end());
    Compute();
}

void CPath::Append(const CPath* other) {
    if (!other || other->m_points.empty()) return;
    const std::vector<SPathPoint> copy = other->m_points;  // other may be this path
    m_points.insert(m_points.end(), copy.begin(), copy.end());
    Compute();
}

// Halves the quadratic curve from a to c with control point b, and adds only the points in
// between, never a or c. The first half is handled before m is added and the second after it,
// which keeps the points in path order. At most 2^depth - 1 points come from one piece, 255 at
// depth 8.
void CPath::HandlePiece(int depth, SPathPoint a, SPathPoint b, SPathPoint c) {
    if (depth == 0) return;
    // The curve's point halfway, speed included: a = (0, 0), b = (8, 0), c = (8, 8) give m = (6,
    // 2).
    const SPathPoint m{(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4, (a.speed + 2 * b.speed + c.speed) / 4};
    // A half is split further only while its outer leg is longer than 4 units (16 squared). In
    // that example a to b is 8 long, so the first half is split once; its own first leg is exactly
    // 4 and goes no deeper.
    if ((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) > 16) HandlePiece(depth - 1, a, Mid(a, b), m);
    AddInternalPoint(m.x, m.y, m.speed);
    if ((b.x - c.x) * (b.x - c.x) + (b.y - c.y) * (b.y - c.y) > 16) HandlePiece(depth - 1, m, Mid(b, c), c);
}

void CPath::ComputeInternal() {
    m_internal.clear();
    if (m_points.empty()) return;
    // Kind comes from the file as it is, so any value but 1 is taken as straight.
    if (m_kind == 1)
        ComputeCurved();
    else
        ComputeLinear();
}

void CPath::ComputeLinear() {
    m_internal.clear();
    for (const SPathPoint& p : m_points) AddInternalPoint(p.x, p.y, p.speed);
    // A closed path repeats its first point at the end, which makes the closing side an ordinary
    // segment for the length and the position search.
    if (m_closed && !m_internal.empty()) m_internal.push_back(m_internal[0]);
}

void CPath::ComputeCurved() {
    m_internal.clear();
    const size_t n = m_points.size();
    if (n == 0) return;
    // An open curve begins and ends exactly on its first and last control point; the pieces alone
    // run only between midpoints.
    if (!m_closed) AddInternalPoint(m_points[0].x, m_points[0].y, m_points[0].speed);
    // An open path of 5 points has 3 pieces, one around each inner point; with 2 points there are
    // none and the path is a straight line. A closed path has one piece per point, and the modulo
    // below wraps the last ones round to the start.
    const size_t pieces = m_closed ? n : (n >= 2 ? n - 2 : 0);
    // Depth is bounded by SetPrecision; a file may hold any value.
    const int depth = m_precision < 0 ? 0 : m_precision > 8 ? 8 : m_precision;
    for (size_t i = 0; i < pieces; ++i) {
        const SPathPoint& p0 = m_points[i % n];
        const SPathPoint& p1 = m_points[(i + 1) % n];
        const SPathPoint& p2 = m_points[(i + 2) % n];
        // Each piece runs from midpoint to midpoint with p1 as its control point. The next piece
        // starts at the same midpoint in the same direction, so the joints have no corner.
        // HandlePiece adds neither end.
        HandlePiece(depth, Mid(p0, p1), p1, Mid(p1, p2));
    }
    // Closed with no piece points (precision 0): nothing to close; the
    // path stays empty rather than copying a point that is not there.
    if (m_closed) {
        if (!m_internal.empty()) m_internal.push_back(m_internal[0]);
    } else {
        AddInternalPoint(m_points[n - 1].x, m_points[n - 1].y, m_points[n - 1].speed);
    }
}

void CPath::ComputeLength() {
    m_length = 0;
    for (size_t i = 1; i < m_internal.size(); ++i) {
        const float dx = m_internal[i].x - m_internal[i - 1].x, dy = m_internal[i].y - m_internal[i - 1].y;
        m_internal[i].length = m_internal[i - 1].length + std::sqrt(dx * dx + dy * dy);
    }
    if (!m_internal.empty()) {
        m_internal[0].length = 0;
        m_length = m_internal.size() >= 2 ? m_internal.back().length : 0;
    }
}

void CPath::GetPosition(float t, float& x, float& y, float& speed) const {
    // A path without internal points answers (0, 0) with speed 100; the other cases below
    // overwrite all three values.
    x = 0;
    y = 0;
    speed = 100;
    if (m_internal.empty()) return;
    const SInternalPoint* p = &m_internal[0];
    // A single point, a path of no length and positions at or before the start give the first
    // point. This also keeps a zero length out of the search below.
    if (m_internal.size() == 1 || m_length == 0 || t <= 0) {
        x = p->x, y = p->y, speed = p->speed;
        return;
    }
    // The end is taken directly, so it is exact and not the result of an interpolation.
    if (t >= 1) {
        p = &m_internal.back();
        x = p->x, y = p->y, speed = p->speed;
        return;
    }
    const float d = t * m_length;
    // Finds the segment that holds distance d. With internal lengths 0, 5 and 11 and t = 0.5, d is
    // 5.5 and j stops at 1. The search stops at the second to last point, so j + 1 is valid.
    size_t j = 0;
    while (j + 2 < m_internal.size() && !(d < m_internal[j + 1].length)) ++j;
    const SInternalPoint& a = m_internal[j];
    const SInternalPoint& b = m_internal[j + 1];
    // Two internal points on the same spot make a segment of no length, and the fraction below
    // would divide by zero.
    if (b.length - a.length == 0) {
        x = a.x, y = a.y, speed = a.speed;
        return;
    }
    // In the example above f is (5.5 - 5) / 6, about 0.083 of the second segment. Speed is blended
    // by the same fraction as x and y.
    const float f = (d - a.length) / (b.length - a.length);
    x = a.x + (b.x - a.x) * f;
    y = a.y + (b.y - a.y) * f;
    speed = a.speed + (b.speed - a.speed) * f;
}

void INITIALIZE_Path() { g_paths.Clear(); }
void Path_Init() { g_paths.Clear(); }
void Path_Quit() { g_paths.Clear(); }

bool Path_Load(const ImageView& im, uint32_t p, uint32_t) {
    // 20 bytes is the fixed part of a record, up to and including the point count; LoadFromChunk
    // checks the points through Count.
    g_paths.Load(im, p, 20, [&](CPath& path, uint32_t r) { path.LoadFromChunk(im, r); });
    return true;
}

// The number of slots, empty ones included, and so the bound for indices. CountPaths counts only
// the paths that exist.
int Path_Number() { return int(g_paths.slots.size()); }
CPath* Path_Data(int index) { return g_paths.Data(index); }
const char* Path_Name(int index) { return g_paths.Name(index); }

int Path_Find(const char* name) { return g_paths.Find(name); }
bool Path_Exists(int index) { return g_paths.Data(index) != nullptr; }
void Path_List(std::vector<int>& out) { g_paths.List(out); }
int CountPaths() { return g_paths.Count(); }
int Path_Add() { return g_paths.Add(new CPath, "__newpath"); }
bool Path_Delete(int index) { return g_paths.Delete(index); }
const SPathStrip& Path_LastStrip() { return g_lastStrip; }

int Path_Duplicate(int index) {
    const CPath* source = g_paths.Data(index);
    if (!source) return -1;
    auto* copy = new CPath;
    // Assign recomputes the copy from the control points. The copy goes to a new slot under a
    // generated name, not the source's.
    copy->Assign(*source);
    return g_paths.Add(copy, "__newpath");
}

bool Path_Assign(int dst, int src) {
    const CPath* source = g_paths.Data(src);
    if (!source || dst < 0 || dst >= Path_Number()) return false;
    // A missing source or a bad target has already failed quietly above; only copying a path onto
    // itself raises an error.
    if (dst == src) {
        VXError("ERROR: Can not assign a path to itself!");
        return false;
    }
    CPath*& slot = g_paths.slots[size_t(dst)];
    // A deleted target gets a new path in its old slot, so the index becomes usable again, but no
    // name is set here.
    if (!slot) slot = new CPath;
    slot->Assign(*source);
    return true;
}

// ---- Tilesets -------------------------------------------------------------------

void CTileset::Clear() {
    // The bitmap belongs to the tileset. The page entry does so only when ownsPageEntry is set; an
    // entry from the file lies in the image and must not be deleted.
    delete image;
    image = nullptr;
    width = height = 0;
    transparent = smooth = preload = false;
    if (ownsPageEntry) delete pageEntry;
    pageEntry = nullptr;
    ownsPageEntry = false;
    FreeTexture();
    tileWidth = tileHeight = sepX = sepY = borderX = borderY = columns = framesPerTile = tileCount = 0;
    spriteIndex = -1;
    frameLength = 0;
    frames = nullptr;
}

void CTileset::Assign(const CTileset& other) {
    // Without this test Clear would wipe the source before it is copied.
    if (&other == this) return;
    Clear();
    width = other.width;
    height = other.height;
    transparent = other.transparent;
    smooth = other.smooth;
    preload = other.preload;
    // An entry in the image is shared by pointer. One that the other tileset owns is not, since
    // both would delete it; a new one is made below instead.
    if (!other.ownsPageEntry) pageEntry = other.pageEntry;
    if (other.image) {
        image = IBitmap::Create();
        image->FromBitmap(other.image);
    }
    // The texture comes before the local entry, because InitLocalTPE stores the texture id in it.
    InitTexture();
    if (!other.pageEntry || other.ownsPageEntry) InitLocalTPE();
}

void CTileset::InitTexture() {
    // Any earlier texture is freed first, so repeated calls hold no more than one. Without a
    // bitmap the id stays -1.
    FreeTexture();
    if (!image) return;
    textureId = GR_Texture_Create_Bitmap(image, false, smooth);
    if (textureId >= 0 && preload) GR_Texture_Preload(textureId);
}

void CTileset::FreeTexture() {
    if (textureId >= 0) GR_Texture_Free(textureId);
    // -1 marks that there is no texture, which makes a second call harmless.
    textureId = -1;
}

void CTileset::InitLocalTPE() {
    // An entry from the file takes precedence and is left alone; an owned one is rebuilt, since
    // the texture id in it may be out of date.
    if (pageEntry && !ownsPageEntry) return;
    if (ownsPageEntry) delete pageEntry;
    pageEntry = nullptr;
    ownsPageEntry = false;
    if (!image) return;  // nothing to measure
    const auto w = int16_t(image->GetWidth()), h = int16_t(image->GetHeight());
    // The entry covers the whole bitmap, from (0, 0) over its full width and height, and ends with
    // the id of this tileset's own texture.
    pageEntry = new STexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, int16_t(textureId)};
    ownsPageEntry = true;
}

namespace {

// Deletes the file's tilesets no slot holds any more (the originals list
// owns those).
void DeleteDetachedOriginals() {
    // A tileset still in its slot is left for the table to delete; only originals that were
    // deleted or replaced by a script are deleted here.
    for (size_t i = 0; i < g_originalTilesets.size(); ++i)
        if (i >= g_tilesets.slots.size() || g_tilesets.slots[i] != g_originalTilesets[i]) delete g_originalTilesets[i];
    g_originalTilesets.clear();
    g_originalTilesetNames.clear();
}

}  // namespace

void Tileset_Init() {
    // This has to come before the table is cleared. Afterwards no slot would match, and originals
    // the table had already deleted would be deleted again.
    DeleteDetachedOriginals();
    g_tilesets.Clear();
}

bool Tileset_Load(const ImageView& im, uint32_t p, uint32_t) {
    Tileset_Init();
    // The first 24 bytes exist in each record; the tile fields from offset 24 are read only when
    // the number at offset 20 is 2 or more.
    g_tilesets.Load(im, p, 24, [&](CTileset& t, uint32_t r) {
        t.transparent = im.U32(r + 4) != 0;
        t.smooth = im.U32(r + 8) != 0;
        t.preload = im.U32(r + 12) != 0;
        const uint32_t page = im.U32(r + 16);
        if (page) {
            // The entry is used in place as a structure of 16-bit fields, so it has to lie on an
            // even offset.
            if (page & 1) im.Fail(r + 16, "page entry not on a 2-byte boundary");
            t.pageEntry = reinterpret_cast<STexturePageEntry*>(im.At(page, sizeof(STexturePageEntry)));
            t.width = int16_t(im.U16(page + 16));
            t.height = int16_t(im.U16(page + 18));
        }
        if (im.I32(r + 20) < 2) return;
        t.tileWidth = im.I32(r + 24);
        t.tileHeight = im.I32(r + 28);
        t.sepX = im.I32(r + 32);
        t.sepY = im.I32(r + 36);
        t.borderX = im.I32(r + 40);
        t.borderY = im.I32(r + 44);
        t.columns = im.I32(r + 48);
        t.framesPerTile = im.I32(r + 52);
        t.tileCount = im.I32(r + 56);
        t.spriteIndex = im.I32(r + 60);
        t.frameLength = int64_t(im.U64(r + 64));
        // The counts are widened to unsigned below, where a negative one would turn into a huge
        // size.
        if (t.tileCount < 0 || t.framesPerTile < 0) im.Fail(r + 52, "negative tile or frame count");
        // The frames are read in place as 32-bit numbers at r + 72, so the record itself has to be
        // aligned to 4 bytes.
        if (r & 3) im.Fail(r, "tileset record not on a 4-byte boundary");
        // One 32-bit entry for each frame of each tile: 100 tiles of 4 frames take 1600 bytes. The
        // table stays in the image and is not owned.
        t.frames =
            reinterpret_cast<const uint32_t*>(im.At(r + 72, uint64_t(t.tileCount) * uint64_t(t.framesPerTile) * 4));
    });
    // A second list of the same pointers, not copies. As long as a tileset is in both, the table
    // is the one that deletes it.
    g_originalTilesets = g_tilesets.slots;
    g_originalTilesetNames = g_tilesets.names;
    return true;
}

int Tileset_Original_Number() { return int(g_originalTilesets.size()); }

bool Tileset_Delete(int index) {
    CTileset* t = g_tilesets.Data(index);
    if (!t) return false;
    // An original is only taken out of its slot, so that Tileset_Reset_to_Original can put it
    // back. A tileset that replaced it, or one added past the file's range, is really deleted.
    if (index < Tileset_Original_Number() && g_originalTilesets[size_t(index)] == t) {
        g_tilesets.slots[size_t(index)] = nullptr;
        g_tilesets.names[size_t(index)] = nullptr;
        return true;
    }
    return g_tilesets.Delete(index);
}

void Tileset_Reset_to_Original(int index) {
    if (index < 0 || index >= Tileset_Original_Number()) return;
    CTileset* original = g_originalTilesets[size_t(index)];
    // Whatever replaced the original is deleted first, or it would be lost when the slot is
    // overwritten. If the slot is empty, Tileset_Delete does nothing.
    if (g_tilesets.slots[size_t(index)] != original) Tileset_Delete(index);
    g_tilesets.slots[size_t(index)] = original;
    g_tilesets.names[size_t(index)] = g_originalTilesetNames[size_t(index)];
}

bool CTileset::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                           float alpha) const {
    // With neither a page entry nor a texture there is nothing to draw from. When both exist the
    // page entry is used.
    if (!pageEntry && textureId < 0) return false;
    // Callers give degrees and the drawing layer takes radians: 90 becomes about 1.571.
    const float radians = angle * float(M_PI / 180.0);
    if (pageEntry)
        return GR_Texture_Draw_Part_Color(pageEntry, left, top, w, h, x, y, xscale, yscale, radians, colour1, colour2,
                                          colour3, colour4, alpha);
    return GR_Texture_Draw_Part_Color(textureId, left, top, w, h, x, y, xscale, yscale, radians, colour1, colour2,
                                      colour3, colour4, alpha);
}

void Tileset_Free() {
    // The table keeps one name per slot, so the names go with the slots.
    Tileset_Init();
}

void FINALIZE_Tileset() {
    // Textures are released while the slots still hold their tilesets; after Tileset_Init there is
    // nothing left to walk.
    Tileset_FreeTextures();
    Tileset_Init();
}

void Tileset_InitTextures() {
    // The order within the pair matters: the local entry records the texture id that InitTexture
    // has just set.
    for (CTileset* t : g_tilesets.slots)
        if (t) t->InitTexture(), t->InitLocalTPE();
}

void Tileset_FreeTextures() {
    for (CTileset* t : g_tilesets.slots)
        if (t) t->FreeTexture();
}

int Tileset_Number() { return int(g_tilesets.slots.size()); }
CTileset* Tileset_Data(int index) { return g_tilesets.Data(index); }
const char* Tileset_Name(int index) { return g_tilesets.Name(index); }
int Tileset_Find(const char* name) { return g_tilesets.Find(name); }
bool Tileset_Exists(int index) { return g_tilesets.Data(index) != nullptr; }
void Tileset_List(std::vector<int>& out) { g_tilesets.List(out); }

// ---- Timelines -------------------------------------------------------------------

CTimeLine::~CTimeLine() { Clear(); }

void CTimeLine::Clear() {
    // An entry of m_events is one of three things: 0 for none, an odd number for a script stored
    // as 2 * index + 1 (script 7 is 15), or an even number that is a pointer to an owned CEvent.
    // Allocated events lie on even addresses, so the lowest bit tells them apart, and only real
    // pointers may be deleted.
    for (uintptr_t e : m_events)
        if (e && !(e & 1)) delete reinterpret_cast<CEvent*>(e);
    m_events.clear();
    m_steps.clear();
}

void CTimeLine::LoadFromChunk(const ImageView& im, uint32_t r) {
    Clear();
    // Pairs of 8 bytes follow the count, a step and the offset of its event: pair 1 has its step
    // at r + 16 and the offset at r + 20. They are kept in file order, without sorting.
    const uint32_t m = im.Count(r + 4, 8);
    for (uint32_t i = 0; i < m; ++i) {
        m_steps.push_back(im.I32(r + 8 + 8 * i));
        auto* e = new CEvent;
        // The event is in the list before it is loaded, so from then on the timeline owns it.
        m_events.push_back(reinterpret_cast<uintptr_t>(e));
        e->LoadFromChunk(im, im.U32(r + 12 + 8 * i));
    }
}

int CTimeLine::Find(int step) const {
    for (int i = 0; i < GetCount(); ++i)
        if (m_steps[size_t(i)] == step) return i;
    return -1;
}

// An equal step counts as larger, and the count is the answer when no moment is left. With steps
// 0, 10 and 30, position 10 gives 1 and position 31 gives 3. The steps have to be in ascending
// order.
int CTimeLine::FindLarger(double position) const {
    for (int i = 0; i < GetCount(); ++i)
        if (double(m_steps[size_t(i)]) >= position) return i;
    return GetCount();
}

// The mirror of FindLarger: an equal step counts as smaller, and -1 means that no moment lies at
// or before the position. With steps 0, 10 and 30, position 9.5 gives 0.
int CTimeLine::FindSmaller(double position) const {
    for (int i = GetCount() - 1; i >= 0; --i)
        if (double(m_steps[size_t(i)]) <= position) return i;
    return -1;
}

void CTimeLine::AddMomentScript(int step, int script) {
    // Searches from the end for the last step not above the new one, so the list stays ascending:
    // step 20 added to 0, 10 and 30 stops at index 1 and goes in at 2.
    int i = GetCount() - 1;
    while (i >= 0 && m_steps[size_t(i)] > step) --i;
    // A step that already exists keeps its event; MakeMomentScript is the call that replaces it.
    if (i >= 0 && m_steps[size_t(i)] == step) return;
    m_steps.insert(m_steps.begin() + (i + 1), step);
    m_events.insert(m_events.begin() + (i + 1), uintptr_t(2 * uintptr_t(script) + 1));
}

void TimeLine_Init() { g_timelines.Clear(); }
void TimeLine_Quit() { g_timelines.Clear(); }
void FINALIZE_Timeline_Main() { g_timelines.Clear(); }

bool TimeLine_Load(const ImageView& im, uint32_t p, uint32_t) {
    g_timelines.Load(im, p, 8, [&](CTimeLine& t, uint32_t r) { t.LoadFromChunk(im, r); });
    return true;
}

bool TimeLine_Prepare() {
    // Compiling overwrites these three globals, so they are saved here and put back afterwards,
    // also when a timeline fails.
    const int object = Current_Object, type = Current_Event_Type, number = Current_Event_Number;
    bool ok = true;
    for (size_t i = 0; ok && i < g_timelines.slots.size(); ++i) {
        if (!g_timelines.slots[i]) continue;
        // While a timeline is compiled, Current_Object holds its index, not that of an object.
        Current_Object = int(i);
        ok = g_timelines.slots[i]->Compile();
    }
    Current_Object = object;
    Current_Event_Type = type;
    Current_Event_Number = number;
    return ok;
}

bool CTimeLine::Compile() {
    Current_Event_Type = 100000;
    for (int i = 0; i < GetCount(); ++i) {
        // The step serves as the event number while its event is compiled.
        Current_Event_Number = m_steps[size_t(i)];
        const uintptr_t e = m_events[size_t(i)];
        // Script moments and empty ones have nothing to compile. The first event that fails ends
        // the loop, and TimeLine_Prepare then skips the remaining timelines.
        if (e && !(e & 1) && !reinterpret_cast<CEvent*>(e)->Compile()) return false;
    }
    return true;
}

void CTimeLine::MakeMomentScript(int step, int script) {
    const int i = Find(step);
    if (i < 0) return;
    uintptr_t& e = m_events[size_t(i)];
    // An owned event is deleted before the entry is overwritten; an odd entry is just a number. A
    // step without a moment was ignored above, so no moment is added here.
    if (e && !(e & 1)) delete reinterpret_cast<CEvent*>(e);
    e = uintptr_t(2 * uintptr_t(script) + 1);
}

void CTimeLine::DeleteMoment(int step) {
    const int i = Find(step);
    if (i < 0) return;
    const uintptr_t e = m_events[size_t(i)];
    if (e && !(e & 1)) delete reinterpret_cast<CEvent*>(e);
    // Steps and events are matched by index, so both lists lose the same position.
    m_events.erase(m_events.begin() + i);
    m_steps.erase(m_steps.begin() + i);
}

bool TimeLine_Exists(int index) { return g_timelines.Data(index) != nullptr; }
int TimeLine_Find(const char* name) { return g_timelines.Find(name); }
void TimeLine_List(std::vector<int>& out) { g_timelines.List(out); }
int CountTimelines() { return g_timelines.Count(); }
int TimeLine_Add() { return g_timelines.Add(new CTimeLine, "__newtimeline"); }
bool TimeLine_Delete(int index) { return g_timelines.Delete(index); }
int TimeLine_Number() { return int(g_timelines.slots.size()); }
CTimeLine* TimeLine_Data(int index) { return g_timelines.Data(index); }
const char* TimeLine_Name(int index) { return g_timelines.Name(index); }

// ---- Asset tags ------------------------------------------------------------------

bool Tags_Load(const ImageView& im, uint32_t p, uint32_t) { return CTagManager::LoadFromChunk(im, p); }

void FINALIZE_TagManager() { CTagManager::Clean(); }

bool CTagManager::LoadFromChunk(const ImageView& im, uint32_t p) {
    Clean();
    g_assetTags = new AssetTagTable();
    const uint32_t version = im.U32(p);
    // With another version the method fails and leaves an empty table, so later queries find no
    // tags.
    if (version != 1) {
        rel_csol->Output("unknown TAGS_VERSION:%d expected:%d\n", int(version), 1);
        return false;
    }
    const uint32_t names = im.Count(p + 4, 4);
    // The pointer into the image becomes the one that stands for this text. If a text occurs
    // twice, emplace keeps the first pointer.
    for (uint32_t i = 0; i < names; ++i)
        if (const char* name = im.Text(p + 8 + 4 * i)) g_tagNames.emplace(name, name);
    // The asset list starts right behind the name offsets: with 3 names it is at p + 20.
    const uint32_t list = p + 8 + 4 * names;
    const uint32_t assets = im.Count(list, 4);
    for (uint32_t i = 0; i < assets; ++i) {
        const uint32_t r = im.Slot(list, i, 8);
        if (!r) continue;
        // The file stores the key ready-made, in the form TagKey builds. A second record with the
        // same key replaces the first, since the list is cleared before it is filled.
        STagList* tags = TagsOf(int32_t(im.U32(r)));
        const uint32_t k = im.Count(r + 4, 4);
        tags->tags.clear();
        // These pointers are not looked up in g_tagNames, yet queries compare pointers. That works
        // when a record points to the same text in the image as the name list does.
        for (uint32_t t = 0; t < k; ++t) tags->tags.push_back(im.Text(r + 8 + 4 * t));
    }
    return true;
}

void CTagManager::Clean() {
    // The table holds plain pointers to the lists, so they are deleted before the table is.
    if (g_assetTags != nullptr)
        for (auto& e : *g_assetTags) delete e.v;
    delete g_assetTags;
    g_assetTags = nullptr;
    g_tagNames.clear();
    g_tagCopies.clear();
}

const STagList* CTagManager::GetTags(int assetIndex, int assetType) { return FindTags(TagKey(assetIndex, assetType)); }

// Replaces each text by its registered pointer and closes the gaps in place, returning how many
// are left. With only "enemy" registered and add false, the list "enemy", null, "boss" shrinks to
// "enemy" and the result is 1.
int CTagManager::GetTagPtrs2(std::vector<const char*>& texts, bool add) {
    size_t kept = 0;
    for (const char* t : texts) {
        if (!t) continue;
        auto it = g_tagNames.find(t);
        if (it == g_tagNames.end()) {
            // An unknown text is dropped when only asking; an empty one is dropped even when
            // adding, so it cannot become registered here.
            if (!add || !*t) continue;
            // The text is copied because the caller's may not last as long as the tag; map and
            // lists then use the copy's pointer.
            g_tagCopies.emplace_back(t);
            it = g_tagNames.emplace(g_tagCopies.back(), g_tagCopies.back().c_str()).first;
        }
        texts[kept++] = it->second;
    }
    texts.resize(kept);
    return int(kept);
}

bool CTagManager::AssetHasTags(int assetIndex, int assetType, std::vector<const char*> texts, bool all) {
    const STagList* entry = FindTags(TagKey(assetIndex, assetType));
    if (entry == nullptr) return false;
    const size_t asked = texts.size();
    CTagManager::GetTagPtrs2(texts, false);
    // A text that is not registered is on no asset, so asking for all of them has already failed.
    if (all && texts.size() < asked) return false;
    // Past the line above, an empty list with all set means that nothing was asked for, which
    // counts as met; any of nothing is false.
    if (texts.empty()) return all;
    const std::vector<const char*>& tags = entry->tags;
    if (tags.empty()) return false;
    for (const char* t : texts) {
        const bool has = std::find(tags.begin(), tags.end(), t) != tags.end();
        // The first missing tag decides when all are wanted, the first match when any will do; the
        // end of the loop means the opposite in both cases.
        if (all && !has) return false;
        if (!all && has) return true;
    }
    return all;
}

bool CTagManager::AddTags(int assetIndex, int assetType, std::vector<const char*> texts) {
    if (assetIndex < 0) return false;
    STagList& list = *TagsOf(TagKey(assetIndex, assetType));
    // Registering comes first, because the list's AddTags spots duplicates by pointer.
    GetTagPtrs2(texts, true);
    return list.AddTags(texts);
}

bool STagList::AddTags(const std::vector<const char*>& texts) {
    const size_t before = tags.size();
    for (const char* t : texts)
        if (t && std::find(tags.begin(), tags.end(), t) == tags.end()) tags.push_back(t);
    // True when at least one tag was new; tags the list already had do not count.
    return tags.size() > before;
}

bool CTagManager::RemoveTags(int assetIndex, int assetType, std::vector<const char*> texts) {
    STagList* entry = assetIndex < 0 ? nullptr : FindTags(TagKey(assetIndex, assetType));
    if (entry == nullptr || CTagManager::GetTagPtrs2(texts, false) == 0) return false;
    std::vector<const char*>& tags = entry->tags;
    bool removed = false;
    for (const char* t : texts) {
        auto it = std::find(tags.begin(), tags.end(), t);
        if (it == tags.end()) continue;
        *it = tags.back();
        // The last tag has just been moved into the gap, so removal does not keep the order: a, b,
        // c without a becomes c, b.
        tags.pop_back();
        removed = true;
    }
    return removed;
}

bool CTagManager::RemoveAllTags(int assetIndex, int assetType) {
    STagList* entry = assetIndex < 0 ? nullptr : FindTags(TagKey(assetIndex, assetType));
    if (entry == nullptr) return false;
    // The emptied list stays in the table, so a later call gives true again; false means the asset
    // never had a list.
    entry->tags.clear();
    return true;
}

namespace {

// Calls `found` with the key of every asset carrying any of the registered
// texts, in the asset table's slot order.
template <class F>
void ForTagged(std::vector<const char*>& texts, F found) {
    // Asking never registers texts, and when none of them is known the table is not walked at all.
    if (CTagManager::GetTagPtrs2(texts, false) == 0 || g_assetTags == nullptr) return;
    for (const auto& e : *g_assetTags)
        for (const char* t : texts)
            if (std::find(e.v->tags.begin(), e.v->tags.end(), t) != e.v->tags.end()) {
                // One match is enough; the break keeps an asset with several of the tags from
                // being reported more than once.
                found(uint32_t(e.k));
                break;
            }
}

}  // namespace

namespace {

// The file's script index as the run-time one of that name.
int ScriptRunTimeIndex(int position) {
    const char* name = Script_Id_Name(position);
    // The installed service is preferred; without one the name is looked up among the scripts
    // directly.
    return g_HandleServices.resourceTypeIndex ? g_HandleServices.resourceTypeIndex(name) : Script_Find_Id(name);
}

}  // namespace

std::vector<int> CTagManager::FindAssetsIds(std::vector<const char*> texts, int assetType) {
    std::vector<int> ids;
    ForTagged(texts, [&](uint32_t key) {
        // A negative type accepts any. The key arrives unsigned, so the shift gives the plain
        // type: 0x05000003 is type 5, index 3.
        if (assetType >= 0 && int(key >> 24) != assetType) return;
        const int index = int(key & 0xFFFFFF);
        ids.push_back(assetType == 5 ? ScriptRunTimeIndex(index) : index);
    });
    return ids;
}

std::vector<std::pair<int, int>> CTagManager::FindTypedAssets(std::vector<const char*> texts, int assetType) {
    std::vector<std::pair<int, int>> found;
    ForTagged(texts, [&](uint32_t key) {
        const int type = int(key >> 24), index = int(key & 0xFFFFFF);
        if (assetType >= 0 && type != assetType) return;
        // The pair is type first, then index, and each key's own type decides whether the index
        // has to be translated.
        found.emplace_back(type, type == 5 ? ScriptRunTimeIndex(index) : index);
    });
    return found;
}

std::vector<const char*> CTagManager::FindAssetNames(std::vector<const char*> texts) {
    std::vector<const char*> names;
    ForTagged(texts, [&](uint32_t key) {
        const int type = int(key >> 24);
        int index = int(key & 0xFFFFFF);
        // Script tags are keyed by position; the name lookup takes the id
        // (below 100000 it would name a built-in).
        if (type == 5) index += VX_SCRIPT_INDEX_BASE;
        // Without the name service nothing can be named and the result is empty; assets for which
        // it gives null are left out, so there may be fewer names than tagged assets.
        const char* name = g_ConversionServices.resourceName ? g_ConversionServices.resourceName(type, index) : nullptr;
        if (name) names.push_back(name);
    });
    return names;
}

std::string CTagManager::ConcatStrings(const STagList& list) {
    std::string joined;
    for (size_t i = 0; i < list.tags.size(); ++i) {
        if (i) joined += ',';
        joined += list.tags[i] ? list.tags[i] : "";
    }
    // The joined text is cut at 2047 characters, which can fall in the middle of a tag.
    if (joined.size() > 2047) joined.resize(2047);
    return joined;
}

void CTagManager::Debug_ShowAllTags() {
    dbg_csol->Output("--- all tag names ----\n");
    // Prints each registered pointer beside its text, and then each asset key in hexadecimal with
    // its joined tags.
    for (const auto& [text, name] : g_tagNames)
        dbg_csol->Output("%lx: %s\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(name)), name);
    dbg_csol->Output("--- all asset tags ----\n");
    if (g_assetTags != nullptr)
        for (const auto& e : *g_assetTags)
            dbg_csol->Output("%x:%s\n", uint32_t(e.k), CTagManager::ConcatStrings(*e.v).c_str());
}

}  // namespace gamedata
