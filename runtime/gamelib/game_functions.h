#pragma once
// The game built-ins: creating, finding, counting, destroying, changing and
// (de)activating instances, room and game requests, collision and position
// queries (instances and tilemaps), movement, motion planning and the
// geometry tests; registered by InitGameFunctions in their fixed order.
// The compiled-code twins (VXKVL_*, declared in kvl.h) run the same
// bodies. Main thread only.
//
//  G1. A live instance has none of the flags 0x1, 0x2, 0x100000; queries,
//      counts and targets skip the others.
//  G2. Instance results are references with tag 0x4000001; noone is index -4.
//  G3. A built-in that needs self to be an instance raises its error and
//      does nothing else when it is not.
//  G4. Optional arguments are read only when passed.
#include <cstdint>
#include <vector>

#include "runtime/core/triangle.h"
#include "runtime/script/value/value.h"

class CInstance;
class CDS_List;

inline constexpr int kInstanceRefTag = 0x4000001;
inline constexpr int kObjectRefTag = 0x1000000;
inline constexpr int kTilemapRefTag = 0x100000C;
inline constexpr int kRoomRefTag = 0x1000003;
inline constexpr int kPathRefTag = 0x1000004;
inline constexpr int kNoone = -4;

void InitGameFunctions();

// G1.
bool IsLive(const CInstance* inst);

// ---- Instances -----------------------------------------------------------------

// Destroys one instance by the destroy rule (run_destroy_event: the destroy
// and clean-up events, else only clean-up); marked or deactivated instances
// are left alone.
void DoDestroy(CInstance* inst, bool runDestroyEvent, bool immediate);
// DoDestroy for every instance the target yields.
void DoInstanceDestroy(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent, bool immediate);

// The lists of the activation built-ins for a collision domain (3 any):
// live instances, and instances deactivated (exactly 0x2 of 0x100003).
// `callback`, when given, is called on each instance as it joins the list.
const std::vector<CInstance*>& GetActiveList(int domain, void (*callback)(CInstance*) = nullptr);
const std::vector<CInstance*>& GetDeactiveList(int domain, void (*callback)(CInstance*) = nullptr);

// ---- Tilemap collision (the tilemap element with that id in the target
// room; on a hit the tilemap reference is appended to `hits` when given) ----

bool Tilemap_PointPlace(float x, float y, int tilemap, CDS_List* hits);
bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, int tilemap, CDS_List* hits, bool precise);
bool Tilemap_CollisionEllipse(float x1, float y1, float x2, float y2, int tilemap, CDS_List* hits, bool precise);
bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, int tilemap, CDS_List* hits, bool precise);
bool Tilemap_InstancePlace(CInstance* inst, float x, float y, int tilemap, CDS_List* hits, bool precise);
// UV quad (u, v pairs: top-left, top-right, bottom-right, bottom-left) of a
// tile of the image with `columns` tiles a row; mirrored, flipped, rotated
// applied in that order.
void GenerateTileMapUVs(float uv[8], int shownTile, int columns, int tileWidth, int tileHeight, int sepX, int sepY,
                        uint32_t word);

// ---- Queries and movement ----------------------------------------------------------

// Self at (x, y) against a target value (number, reference or array): the
// hit as a reference value (kind 15), or false with `hit` untouched.
bool PerformColTest(CInstance* self, CInstance* other, float x, float y, const RValue& target, RValue* hit);
// The gap between the boxes of self and the instance; 1000000 for none,
// self, or an instance that is not live.
float FindDist(CInstance* inst, CInstance* self);

// ---- Geometry -----------------------------------------------------------------------

int Rectangle_In_Rectangle(float sx1, float sy1, float sx2, float sy2, float dx1, float dy1, float dx2, float dy2);
int Rectangle_In_Triangle(double sx1, double sy1, double sx2, double sy2, double x1, double y1, double x2, double y2,
                          double x3, double y3);
int Rectangle_In_Circle(float sx1, float sy1, float sx2, float sy2, float cx, float cy, float r);
