#pragma once
// Particles: the type table, run-time systems with their emitters and
// particles (addressed through one registry), emission and the per-step
// update, drawing with the built-in shape textures, the particle system
// assets of the game data, and the classic one-shot effects.
//
//  P1. A particle keeps only its type's index and reads the type again in
//      every step and draw; only the colour mode and its parameters are
//      copied at birth. A missing type leaves its particles ageing, unmoved
//      and undrawn.
//  P2. Ids below kParticleIdRoomMin are direct (script) ids; room-scoped ids
//      at and above it come from the rooms' particle elements.
//  P3. Particle records are pooled per emitter: the first `count` pointers
//      are the live particles in birth order; records beyond stay for reuse.
//  P4. Main thread only; the random generator is the runtime's shared one.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/matrix.h"

// A number truncated toward zero into 32 bits: saturated at the ends, 0 for
// not-a-number (data files and scripts may hold any float).
inline int32_t TruncInt(double d) {
    if (!(d == d)) return 0;
    if (d >= 2147483647.0) return INT32_MAX;
    if (d <= -2147483648.0) return INT32_MIN;
    return int32_t(d);
}

namespace rooms {
class CLayer;
struct CLayerParticleElement;
}  // namespace rooms
struct Texture;
struct SEmbeddedImage;

// ---------------------------------------------------------------------------
// Types
// ---------------------------------------------------------------------------

struct RParticleType {
    int32_t sprite = -1, subimage = 0;
    bool animate = true, stretch = false, randomImage = false;
    int32_t shape = 0;
    float sizeXMin = 1, sizeXMax = 1, sizeYMin = 1, sizeYMax = 1;
    float sizeXIncr = 0, sizeYIncr = 0, sizeXWiggle = 0, sizeYWiggle = 0;
    float scaleX = 1, scaleY = 1;
    int32_t lifeMin = 100, lifeMax = 100;
    int32_t deathType = 0, deathNumber = 0, stepType = 0, stepNumber = 0;
    float speedMin = 0, speedMax = 0, speedIncr = 0, speedWiggle = 0;
    float dirMin = 0, dirMax = 0, dirIncr = 0, dirWiggle = 0;
    float gravAmount = 0, gravDir = 270;
    float angMin = 0, angMax = 0, angIncr = 0, angWiggle = 0;
    bool angRelative = false;
    int32_t colourMode = 0;
    int32_t colour[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha[3] = {1, 1, 1};
    bool additive = false;
};

struct RParticle {
    bool alive;
    int32_t type, age, life;
    float x, y, xPrevious, yPrevious;
    float speed, direction, angle;
    int32_t colourMode, colour[6];
    uint32_t currentColour;
    float alpha, sizeX, sizeY;
    int32_t subimage;
    float image;
    int32_t seed;
};

int32_t ParticleType_Create();
bool ParticleType_Exists(int32_t index);
int32_t ParticleType_Number();
void ParticleType_Clear(int32_t index);
void ParticleType_Destroy(int32_t index);
void ParticleType_DestroyAll();
int32_t CountParticleTypes(int32_t& highest, int32_t& size);
// The record of an existing type, or null.
RParticleType* ParticleType_Get(int32_t index);
void Compute_Color(RParticle& p);

void ParticleType_Shape(int32_t i, int32_t shape);
void ParticleType_Sprite(int32_t i, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_Subimage(int32_t i, int32_t subimage);
void ParticleType_Size(int32_t i, float min, float max, float incr, float wiggle);
void ParticleType_Size_X(int32_t i, float min, float max, float incr, float wiggle);
void ParticleType_Size_Y(int32_t i, float min, float max, float incr, float wiggle);
void ParticleType_Scale(int32_t i, float x, float y);
void ParticleType_Life(int32_t i, int32_t min, int32_t max);
void ParticleType_Step(int32_t i, int32_t number, int32_t type);
void ParticleType_Death(int32_t i, int32_t number, int32_t type);
void ParticleType_Speed(int32_t i, float min, float max, float incr, float wiggle);
void ParticleType_Direction(int32_t i, float min, float max, float incr, float wiggle);
void ParticleType_Orientation(int32_t i, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_Gravity(int32_t i, float amount, float direction);
void ParticleType_Color1(int32_t i, uint32_t c1);
void ParticleType_Color2(int32_t i, uint32_t c1, uint32_t c2);
void ParticleType_Color3(int32_t i, uint32_t c1, uint32_t c2, uint32_t c3);
void ParticleType_Color_RGB(int32_t i, int32_t rl, int32_t rh, int32_t gl, int32_t gh, int32_t bl, int32_t bh);
void ParticleType_Color_HSV(int32_t i, int32_t hl, int32_t hh, int32_t sl, int32_t sh, int32_t vl, int32_t vh);
void ParticleType_Color_Mix(int32_t i, uint32_t c1, uint32_t c2);
void ParticleType_Alpha1(int32_t i, float a);
void ParticleType_Alpha2(int32_t i, float a1, float a2);
void ParticleType_Alpha3(int32_t i, float a1, float a2, float a3);
void ParticleType_Blend(int32_t i, bool additive);

// ---------------------------------------------------------------------------
// Systems and emitters
// ---------------------------------------------------------------------------

constexpr int32_t kParticleIdRoomMin = 0x800000;

struct SEmitter {
    // Pooled records (P3): `particles.size()` is the capacity.
    std::vector<RParticle*> particles;
    int32_t count = 0;
    bool created = false, draining = false;
    std::string name;
    bool hasName = false;
    bool enabled = true;
    int32_t mode = -1;
    float number = 0;
    bool relative = false;
    double delayMin = 0, delayMax = 0, delayLeft = 0;
    int32_t delayUnit = 1;
    double intervalMin = 0, intervalMax = 0, intervalLeft = 0;
    int32_t intervalUnit = 1;
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    int32_t distribution = 0, shape = 0;
    int32_t type = 0;
    ~SEmitter();
};

struct RParticleSystem {
    int32_t id = -1;
    int32_t asset = -1;
    std::vector<SEmitter*> emitters;  // owned; the size is the emitter count
    bool oldToNew = true;
    float depth = 0;
    float originX = 0, originY = 0, x = 0, y = 0;
    bool autoUpdate = true, autoDraw = true;
    uint32_t colour = 0xFFFFFF;
    float alpha = 1, angle = 0;
    bool globalSpace = false;
    vxMatrix matrix{};
    int32_t elementId = -1;
    bool destroyAtRoomEnd = false;
};

// The registry of run-time systems (P2): direct ids index a slot array,
// room-scoped ids sit in an array sorted by id, searched by halving, with
// the last system found kept aside. It owns the system records.
class RParticleSystemManager {
public:
    explicit RParticleSystemManager(size_t initialCapacity);
    ~RParticleSystemManager();
    RParticleSystemManager(const RParticleSystemManager&) = delete;
    RParticleSystemManager& operator=(const RParticleSystemManager&) = delete;

    RParticleSystem* Get(int32_t id);
    RParticleSystem* Insert(int32_t id);
    void Remove(int32_t id);
    void RemoveAll();
    bool Find(int32_t id, RParticleSystem** out, size_t* position);
    // Sets the room capacity.
    void Resize(size_t n);
    size_t Count() const { return m_directCount + m_roomCount; }
    RParticleSystem* At(size_t position) const;
    int32_t GetNext();
    size_t RoomCapacity() const { return size_t(m_roomCapacity); }

private:
    // First room position whose id is not below `id`.
    size_t LowerBound(int32_t id) const;

    int32_t m_roomCapacity = 0;
    std::vector<RParticleSystem*> m_roomSystems;  // m_roomCapacity slots, the first m_roomCount in use
    size_t m_roomCount = 0;
    size_t m_initialCapacity;
    RParticleSystem* m_lastHit = nullptr;
    int32_t m_directCapacity = 0;
    std::vector<RParticleSystem*> m_directSystems;  // slot = id; null = free
    size_t m_directCount = 0;
};

// The one registry of the running game.
extern RParticleSystemManager g_particleSystemManager;

int32_t ParticleSystem_Number();
int32_t CountParticleSystems(int32_t& highest, int32_t& size);
extern int32_t activeParticleEmitters;

int32_t ParticleSystem_Create(int32_t layer, bool persistent, int32_t id);
bool ParticleSystem_Exists(int32_t id);
void ParticleSystem_Destroy(int32_t id);
void ParticleSystem_DestroyAll();
void ParticleSystem_Clear(int32_t id, bool replace);
void ParticleSystem_Position(int32_t id, float x, float y);
void ParticleSystem_Angle(int32_t id, float angle);
void ParticleSystem_Color(int32_t id, uint32_t colour, float alpha);
void ParticleSystem_DrawOrder(int32_t id, bool oldToNew);
void ParticleSystem_GlobalSpace(int32_t id, bool on);
void ParticleSystem_AutomaticUpdate(int32_t id, bool on);
void ParticleSystem_AutomaticDraw(int32_t id, bool on);
void ParticleSystem_SetMatrix(int32_t id, const vxMatrix& matrix);
int32_t ParticleSystem_GetLayer(int32_t id);
void ParticleSystem_Layer(int32_t id, int32_t layer);
void ParticleSystem_Depth(int32_t id, float depth);
void ParticleSystem_ChangeDepth(int32_t id);
// Applies and empties the list of systems whose depth changed.
void ParticleSystem_ApplyDepthChanges();
void ParticleSystem_AddAllToLayers();
void ParticleSystem_RemoveAllFromLayers();
void INITIALIZE_Particle_Main();
void FINALIZE_Particle_Main();

int32_t ParticleSystem_Emitter_Create(int32_t id);
void ParticleSystem_Emitter_Clear(int32_t id, int32_t index);
void ParticleSystem_Emitter_Destroy(int32_t id, int32_t index);
void ParticleSystem_Emitter_DestroyAll(int32_t id);
bool ParticleSystem_Emitter_Exists(int32_t id, int32_t index);
void ParticleSystem_Emitter_Enable(int32_t id, int32_t index, bool on);
void ParticleSystem_Emitter_Relative(int32_t id, int32_t index, bool on);
void ParticleSystem_Emitter_Region(int32_t id, int32_t index, float xmin, float xmax, float ymin, float ymax,
                                   int32_t shape, int32_t distribution);
void ParticleSystem_Emitter_Burst(int32_t id, int32_t index, int32_t type, float number);
void ParticleSystem_Emitter_Stream(int32_t id, int32_t index, int32_t type, float number);
void ParticleSystem_Emitter_Delay(int32_t id, int32_t index, float min, float max, int32_t unit);
void ParticleSystem_Emitter_Interval(int32_t id, int32_t index, float min, float max, int32_t unit);
// The emitter record of a created emitter, or of any emitter with `any`.
SEmitter* ParticleSystem_Emitter_Get(int32_t id, int32_t index, bool any);

// ---------------------------------------------------------------------------
// Emission and update
// ---------------------------------------------------------------------------

void EmitParticles(RParticleSystem& system, SEmitter& emitter, int32_t shape, int32_t distribution, int32_t type,
                   float x, float y, float width, float height, float number);
void CreateParticle(RParticleSystem& system, float x, float y, int32_t type, RParticle& p);
void ParticleSystem_Particles_Create(int32_t id, float x, float y, int32_t type, int32_t number);
void ParticleSystem_Particles_Create_Color(int32_t id, float x, float y, int32_t type, uint32_t colour, int32_t number);
void ParticleSystem_Particles_Burst(int32_t id, float x, float y, int32_t asset);
void ParticleSystem_Particles_Clear(int32_t id);
int32_t ParticleSystem_Particles_Count(int32_t id);
void ParticleSystem_Update(int32_t id);
void ParticleSystem_UpdateAll();
float MyRandom(float min, float max, int32_t distribution);
void Vector_To_Direction(float x, float y, float* direction, float* length);
void Direction_To_Vector(float direction, float length, float* x, float* y);

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

constexpr int kParticleShapes = 14;
extern Texture* g_ParticleTextures[kParticleShapes + 1];
extern Texture* g_pFlatTexture;
extern Texture* g_MouseCursor;
constexpr int g_ParticleImages_Count = kParticleShapes;
extern const SEmbeddedImage* g_ParticleImages[g_ParticleImages_Count];
void Part_CreateTextures();
void Part_SetupEmbeddedImages();
void ParticleSystem_Draw(int32_t id, uint32_t colour, float alpha);
// A room's particle element: the system drawn at its matrix when its
// automatic draw is on (the room drawing's layer hook).
void ParticleSystem_DrawElement(const rooms::CLayerParticleElement* element);
// part_system_drawit: at the system's matrix times the world matrix.
void ParticleSystem_DrawIt(int32_t id);
// Depth order over the systems whose automatic draw is on: the largest
// depth, the largest below d (-1e9 when none), drawing those within 0.01 of
// d, and one system when its automatic draw is on (colour 0xFFFFFF, alpha 1).
// The room drawing draws particles through their layers instead.
float ParticleSystem_LargestDepth();
float ParticleSystem_NextDepth(float d);
void ParticleSystem_DrawDepth(float d);
void ParticleSystem_AutoDraw(int32_t id);

// ---------------------------------------------------------------------------
// Assets
// ---------------------------------------------------------------------------

class CParticleSystem {
public:
    static std::vector<CParticleSystem*> instances;
    static CParticleSystem* Create();  // appended, empty
    static void CreateNull();
    // One asset from a PSYS record (its name an offset from the data file's
    // start, `base`); the record and its emitter list are checked by the
    // chunk reader first.
    static CParticleSystem* CreateFromWAD(const uint8_t* record, const uint8_t* base, size_t imageLength);
    static CParticleSystem* Get(int32_t index);
    // Every asset and template, and the types made for them (the data file's
    // go with its data; systems already made keep their emitters).
    static void DestroyAll();
    // The first asset of that name (case-sensitive), -1 when none; an
    // asset's name, null when it has none or is gone; every asset's index.
    static int Find(const char* name);
    static const char* Name(int index);
    static void List(std::vector<int>& out);
    ~CParticleSystem();
    int32_t MakeInstance(int32_t layer, bool persistent, rooms::CLayerParticleElement* element, int32_t id);

    std::string name;
    bool hasName = false;
    int32_t originX = 0, originY = 0, drawOrder = 0;
    bool globalSpace = false;
    std::vector<int32_t> ownedEmitters, ownedTypes;
    int32_t index = -1;
    std::vector<int32_t> emitters;
};
extern std::vector<SEmitter*> g_PSEmitters;
// The chunk bodies with the whole image (offsets count from `base`). False,
// with *fault saying why, for a chunk whose counts, offsets or texts do not
// fit the chunk and the image; nothing of such a chunk is kept.
bool ParticleSystem_Emitters_Load(const uint8_t* body, size_t size, const uint8_t* base, size_t imageLength,
                                  const char** fault = nullptr);
bool ParticleSystems_Load(const uint8_t* body, size_t size, const uint8_t* base, size_t imageLength,
                          const char** fault = nullptr);
bool ParticleSystemAsset_Exists(int32_t index);

// ---------------------------------------------------------------------------
// Classic effects
// ---------------------------------------------------------------------------

extern int32_t ps_below, ps_above;
void Effect_Create(int32_t system, int32_t kind, float x, float y, int32_t size, uint32_t colour);
void Eff_Check_Systems();
void Effect_Clear();
// Forgets the shared types (after every type is destroyed).
void Effect_TypesDestroyed();
// The system of a layer for effect_create_layer / _depth, made when needed
// and kept on the layer.
int32_t Effect_LayerSystem(rooms::CLayer* layer);

// ---------------------------------------------------------------------------
// Built-ins and services
// ---------------------------------------------------------------------------

// Registers the 80 particle built-ins in their fixed order.
void InitParticlesFunctions();
// Sets the hooks through which rooms, handles, the game data loader and the
// debug statistics reach particles (called by the start-up).
void InstallParticleServices();
