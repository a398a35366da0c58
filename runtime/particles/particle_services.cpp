// What the layers below reach of particles: handle validation, the debug
// statistics, the rooms' particle elements and the data file's chunks.
#include "runtime/game/game_data.h"
#include "runtime/particles/particles.h"
#include "runtime/room/debug_event.h"
#include "runtime/room/room_services.h"
#include "runtime/script/value/handles.h"

namespace {

// Gives the layers below their way into the particle code through tables of function pointers.
// InstallParticleServices fills the tables for handles, debug counts, rooms and game data, partly
// with particle functions directly and partly with the small adapters above it. Calls then run
// from a table through an adapter to the asset or system registry.
int ActiveEmitters() { return activeParticleEmitters; }
int Systems(int& highest, int& allocated) { return CountParticleSystems(highest, allocated); }
int Types(int& highest, int& allocated) { return CountParticleTypes(highest, allocated); }
bool AssetExists(int32_t asset) { return ParticleSystemAsset_Exists(asset); }
int32_t MakeInstance(int32_t asset, int32_t layer, bool persistent, rooms::CLayerParticleElement* element,
                     int32_t id) {
    // An asset that can't be found gives -1, the same value a caller gets for "no system".
    CParticleSystem* a = CParticleSystem::Get(asset);
    return a ? a->MakeInstance(layer, persistent, element, id) : -1;
}

int32_t AssetOf(int32_t id) {
    // The lookup takes a system id, not an asset id; an id without a system gives -1.
    const RParticleSystem* s = g_particleSystemManager.Get(id);
    return s ? s->asset : -1;
}

}  // namespace

// Plain assignments, so a second call just stores the same pointers again.
void InstallParticleServices() {
    g_HandleServices.particleSystemCount = ParticleSystem_Number;
    g_HandleServices.particleTypeCount = ParticleType_Number;
    g_DebugEventCounts.particleEmitters = ActiveEmitters;
    g_DebugEventCounts.particleSystems = Systems;
    g_DebugEventCounts.particleTypes = Types;
    rooms::g_ParticleRoomServices.assetExists = AssetExists;
    rooms::g_ParticleRoomServices.systemExists = ParticleSystem_Exists;
    rooms::g_ParticleRoomServices.makeInstance = MakeInstance;
    rooms::g_ParticleRoomServices.assetOf = AssetOf;
    gamedata::g_ParticleDataServices.emitters = ParticleSystem_Emitters_Load;
    gamedata::g_ParticleDataServices.systems = ParticleSystems_Load;
    gamedata::g_ParticleDataServices.embeddedImages = Part_SetupEmbeddedImages;
    gamedata::g_ParticleDataServices.free = CParticleSystem::DestroyAll;
}
