#pragma once
// Asset tables read from the data file besides objects and scripts: paths
// (PATH), tilesets (BGND), timelines (TMLN) and asset tags (TAGS), with the
// run-time edits scripts make to them.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/game/game_image.h"

class IBitmap;
struct VXTPageEntry;

namespace gamedata {

class CEvent;
using STexturePageEntry = ::VXTPageEntry;

// ---- Paths --------------------------------------------------------------------
struct SPathPoint {
    float x, y, speed;
};
struct SInternalPoint {
    float x, y, speed, length;
};

// The line strip a path draw produces (primitive kind 3), kept until there is
// a frame to draw it into.
struct SPathStrip {
    int kind = 3;
    std::vector<SPathPoint> vertices;  // speed unused
};

class CPath {
public:
    void LoadFromChunk(const ImageView& image, uint32_t entry);
    // Kind, closed flag, precision and points of `other`.
    void Assign(const CPath& other);
    void Clear();
    int GetCount() const { return int(m_points.size()); }
    // The point, or (0, 0, 1) for an index outside the path.
    SPathPoint GetPoint(int i) const;
    // Nothing for i outside 0..count (insert) or 0..count-1 (change, delete).
    void InsertPoint(int i, float x, float y, float speed);
    void ChangePoint(int i, float x, float y, float speed);
    void DeletePoint(int i);
    void SetKind(int kind);
    void SetClosed(bool closed);
    void SetPrecision(int precision);
    void AddPoint(float x, float y, float speed);
    // Replaces the points at once (one recomputation for a long path).
    void SetPoints(std::vector<SPathPoint> points);
    // Transforms of the defining points; all but Reverse and Append keep the
    // speeds, and every one recomputes the internal points.
    void Shift(float dx, float dy);
    void Mirror();                   // x about the bounding box's centre
    void Flip();                     // y likewise
    void Rotate(float degrees);      // counter-clockwise on the screen, about the centre
    void Scale(float sx, float sy);  // about the centre
    void Reverse();
    void Append(const CPath* other);
    // Centre of the points' bounding box, (0, 0) for none.
    void Center(float& cx, float& cy) const;
    // Position at fraction t of the length (x, y, speed).
    void GetPosition(float t, float& x, float& y, float& speed) const;
    float XPosition(float t) const { return PositionPart(t, 0); }
    float YPosition(float t) const { return PositionPart(t, 1); }
    float Speed(float t) const { return PositionPart(t, 2); }
    float GetPathLength() const { return m_length; }
    // Absolute: offset (x, y); relative: the path's start lies at (x, y).
    // Records the strip in Path_LastStrip().
    void Draw(float x, float y, bool absolute) const;
    const std::vector<SInternalPoint>& Internal() const { return m_internal; }
    const std::vector<SPathPoint>& Points() const { return m_points; }
    int GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int GetPrecision() const { return m_precision; }

private:
    // x (0), y (1) or speed (2) at fraction t.
    float PositionPart(float t, int part) const {
        float at[3] = {};
        GetPosition(t, at[0], at[1], at[2]);
        return at[part];
    }
    void Compute();
    void HandlePiece(int depth, SPathPoint a, SPathPoint b, SPathPoint c);

    std::vector<SPathPoint> m_points;
    std::vector<SInternalPoint> m_internal;
    int m_kind = 0;
    bool m_closed = true;
    int m_precision = 4;
    float m_length = 0;
};

void INITIALIZE_Path();  // start-up: the empty table
void Path_Init();
void Path_Quit();
bool Path_Load(const ImageView& image, uint32_t payload, uint32_t length);
int Path_Number();
CPath* Path_Data(int index);
const char* Path_Name(int index);
int Path_Find(const char* name);
bool Path_Exists(int index);
void Path_List(std::vector<int>& out);
int CountPaths();
// A new empty path at the end, named "__newpath" and its index.
int Path_Add();
// A copy of path `index` at the end, named like Path_Add; -1 for none.
int Path_Duplicate(int index);
// Path `dst` (below Path_Number, made when empty) becomes a copy of `src`.
bool Path_Assign(int dst, int src);
bool Path_Delete(int index);
const SPathStrip& Path_LastStrip();

// ---- Tilesets -------------------------------------------------------------------
// A tileset's image: its page entry when it has one, else its texture id.
struct STilesetTexture {
    STexturePageEntry* pageEntry;
    int textureId;
};

struct CTileset {
    CTileset() = default;
    CTileset(const CTileset&) = delete;
    CTileset& operator=(const CTileset&) = delete;
    ~CTileset() { Clear(); }
    void Clear();
    // Size, flags and image of `other`; shares its page entry unless that is
    // its own; tile fields are not copied.
    void Assign(const CTileset& other);
    // A graphics texture from the image (-1 without one), preloaded with
    // `preload`.
    void InitTexture();
    void FreeTexture();
    // A page entry of its own covering the image, unless it has one from the
    // file; nothing without an image.
    void InitLocalTPE();
    STilesetTexture GetTexture() const { return {pageEntry, textureId}; }
    // Draws the part (left, top, width, height) of the image at (x, y),
    // scaled, turned by `angle` degrees, with the four corner colours and
    // alpha, through the page entry when there is one, else the texture.
    // False when nothing was drawn: neither page entry nor texture, or the
    // back end refused the draw.
    bool DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                     float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                     float alpha) const;

    int32_t width = 0, height = 0;
    bool transparent = false, smooth = false, preload = false;
    int32_t textureId = -1;
    IBitmap* image = nullptr;                // owned; run-time images only
    STexturePageEntry* pageEntry = nullptr;  // into the image, or owned
    bool ownsPageEntry = false;
    int32_t tileWidth = 0, tileHeight = 0, sepX = 0, sepY = 0, borderX = 0, borderY = 0, columns = 0;
    int32_t framesPerTile = 0, tileCount = 0, spriteIndex = -1;
    int64_t frameLength = 0;           // microseconds
    const uint32_t* frames = nullptr;  // into the image: tileCount * framesPerTile ids
};

void Tileset_Init();
bool Tileset_Load(const ImageView& image, uint32_t payload, uint32_t length);
int Tileset_Number();
CTileset* Tileset_Data(int index);
const char* Tileset_Name(int index);
int Tileset_Find(const char* name);
bool Tileset_Exists(int index);
void Tileset_List(std::vector<int>& out);
int Tileset_Original_Number();
// Tilesets of the file are kept for Reset_to_Original: deleting one only
// empties its slot.
bool Tileset_Delete(int index);
// Slot `index` (below the file's count) gets the file's tileset back.
void Tileset_Reset_to_Original(int index);
void Tileset_InitTextures();
void Tileset_FreeTextures();
// Frees every tileset (those of the file too) and empties the table.
void Tileset_Free();
// Shutdown: every tileset's texture, every tileset and name, the table.
void FINALIZE_Tileset();

// ---- Timelines -------------------------------------------------------------------
class CTimeLine {
public:
    ~CTimeLine();
    void LoadFromChunk(const ImageView& image, uint32_t record);
    int GetCount() const { return int(m_steps.size()); }
    int GetStep(int i) const { return i >= 0 && i < GetCount() ? m_steps[size_t(i)] : 0; }
    // A CEvent*, or 2 * script index + 1 for a script call (low bit set).
    uintptr_t GetEvent(int i) const { return i >= 0 && i < GetCount() ? m_events[size_t(i)] : 0; }
    int Find(int step) const;
    int FindLarger(double position) const;
    int FindSmaller(double position) const;
    void AddMomentScript(int step, int script);
    // The moment of that step calls the script (its code block is freed).
    void MakeMomentScript(int step, int script);
    void DeleteMoment(int step);
    bool Compile();
    void Clear();

private:
    std::vector<uintptr_t> m_events;
    std::vector<int32_t> m_steps;
};

void TimeLine_Init();
void TimeLine_Quit();
bool TimeLine_Load(const ImageView& image, uint32_t payload, uint32_t length);
bool TimeLine_Prepare();
int TimeLine_Number();
CTimeLine* TimeLine_Data(int index);
const char* TimeLine_Name(int index);
bool TimeLine_Exists(int index);
int TimeLine_Find(const char* name);
void TimeLine_List(std::vector<int>& out);
int CountTimelines();
// A new empty timeline at the end, named "__newtimeline" and its index.
int TimeLine_Add();
bool TimeLine_Delete(int index);
void FINALIZE_Timeline_Main();

// ---- Asset tags ------------------------------------------------------------------
// Tag texts point into the image; an asset's key is type << 24 | index.
struct STagList {
    std::vector<const char*> tags;
};
bool Tags_Load(const ImageView& image, uint32_t payload, uint32_t length);
void Tags_Clean();
// The asset's tags, or null when it has none (or no TAGS chunk was read).
const STagList* Tags_Get(int assetIndex, int assetType);
// Every asset of the type (-1 all: bare indices) carrying any of the
// registered texts, in the asset table's slot order; scripts give their run-time
// index.
std::vector<int> Tags_FindAssetsIds(std::vector<const char*> texts, int assetType);
// The same assets as (type, index) pairs, each with its own type also for
// -1 (all), scripts by their run-time index.
std::vector<std::pair<int, int>> Tags_FindTypedAssets(std::vector<const char*> texts, int assetType);
// Names of every named asset carrying any of the registered texts.
std::vector<const char*> Tags_FindAssetNames(std::vector<const char*> texts);
// The list's texts joined with "," (at most 2047 characters).
std::string Tags_Concat(const STagList& list);
// Every registered name and every asset's tags, to the debug console.
void Tags_Debug_ShowAll();
// Replaces each text by its registered pointer, dropping unregistered ones
// (with `add`, a non-empty new text is registered); returns how many remain.
int Tags_Intern(std::vector<const char*>& texts, bool add);
// Whether the asset carries any (all: every) of the texts; false for an
// asset without an entry; an empty request answers `all`.
bool Tags_AssetHas(int assetIndex, int assetType, std::vector<const char*> texts, bool all);
// Adds the texts (registering new ones); true when the list grew.
bool Tags_Add(int assetIndex, int assetType, std::vector<const char*> texts);
// Removes the texts, the list's last tag moving into each freed place.
bool Tags_Remove(int assetIndex, int assetType, std::vector<const char*> texts);
bool Tags_RemoveAll(int assetIndex, int assetType);

}  // namespace gamedata
