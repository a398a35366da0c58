#pragma once
// Asset tables read from the data file besides objects and scripts: paths
// (PATH), tilesets (BGND), timelines (TMLN) and asset tags (TAGS). Their
// run-time operations (path positions, tile drawing, timeline edits, tag
// queries) come with the subjects that use them; here they are loaded and
// looked up by index and name.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/game/game_image.h"

namespace gamedata {

class CEvent;
struct STexturePageEntry;

// ---- Paths --------------------------------------------------------------------
struct SPathPoint { float x, y, speed; };
struct SInternalPoint { float x, y, speed, length; };

class CPath {
public:
    void LoadFromChunk(const ImageView& image, uint32_t entry);
    void SetKind(int kind);
    void SetClosed(bool closed);
    void SetPrecision(int precision);
    void AddPoint(float x, float y, float speed);
    // Transforms of the defining points; all but Reverse and Append keep the
    // speeds, and every one recomputes the internal points.
    void Shift(float dx, float dy);
    void Mirror();                      // x about the bounding box's centre
    void Flip();                        // y likewise
    void Rotate(float degrees);         // counter-clockwise on the screen, about the centre
    void Scale(float sx, float sy);     // about the centre
    void Reverse();
    void Append(const CPath* other);
    // Centre of the points' bounding box, (0, 0) for none.
    void Center(float& cx, float& cy) const;
    // Position at fraction t of the length (x, y, speed).
    void GetPosition(float t, float& x, float& y, float& speed) const;
    float GetPathLength() const { return m_length; }
    const std::vector<SInternalPoint>& Internal() const { return m_internal; }
    const std::vector<SPathPoint>& Points() const { return m_points; }
    int GetKind() const { return m_kind; }
    bool GetClosed() const { return m_closed; }
    int GetPrecision() const { return m_precision; }

private:
    void Compute();
    void HandlePiece(int depth, SPathPoint a, SPathPoint b, SPathPoint c);

    std::vector<SPathPoint> m_points;
    std::vector<SInternalPoint> m_internal;
    int m_kind = 0;
    bool m_closed = true;
    int m_precision = 4;
    float m_length = 0;
};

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
bool Path_Delete(int index);

// ---- Tilesets -------------------------------------------------------------------
struct CTileset {
    int32_t width = 0, height = 0;
    bool transparent = false, smooth = false, preload = false;
    int32_t textureId = -1;
    STexturePageEntry* pageEntry = nullptr;   // into the image
    int32_t tileWidth = 0, tileHeight = 0, sepX = 0, sepY = 0, borderX = 0, borderY = 0, columns = 0;
    int32_t framesPerTile = 0, tileCount = 0, spriteIndex = -1;
    int64_t frameLength = 0;                 // microseconds
    const uint32_t* frames = nullptr;        // into the image: tileCount * framesPerTile ids
};

void Tileset_Init();
bool Tileset_Load(const ImageView& image, uint32_t payload, uint32_t length);
int Tileset_Number();
CTileset* Tileset_Data(int index);
const char* Tileset_Name(int index);
int Tileset_Find(const char* name);
bool Tileset_Exists(int index);
void Tileset_List(std::vector<int>& out);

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

// ---- Asset tags ------------------------------------------------------------------
// Tag texts point into the image; an asset's key is type << 24 | index.
struct STagList { std::vector<const char*> tags; };
bool Tags_Load(const ImageView& image, uint32_t payload, uint32_t length);
void Tags_Clean();
// The asset's tags, or null when it has none (or no TAGS chunk was read).
const STagList* Tags_Get(int assetIndex, int assetType);
// Every asset of the type (-1 all) carrying the tag, in key order.
std::vector<int> Tags_FindAssets(const char* tag, int assetType);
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
