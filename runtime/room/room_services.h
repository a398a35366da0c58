#pragma once
// What the live room calls of subjects above it, with their signatures: the
// particle systems' services, and the instance destroy command, which
// start-up connects to the game library's
// (g_pCommandDestroy).
#include <cstdint>
#include <vector>

#include "runtime/room/collision_upkeep.h"  // the room's collision calls
#include "runtime/room/rollback_frames.h"   // the rollback frames of the removal

class CInstance;

namespace rooms {

class CRoom;
struct CLayerParticleElement;

// ---- particle systems: the particles layer's, through these services ----
struct SParticleRoomServices {
    bool (*assetExists)(int32_t asset) = nullptr;
    bool (*systemExists)(int32_t id) = nullptr;
    int32_t (*makeInstance)(int32_t asset, int32_t layerID, bool persistent, CLayerParticleElement* element,
                            int32_t id) = nullptr;
    // The asset a running system was made from, -1 for none.
    int32_t (*assetOf)(int32_t id) = nullptr;
};
extern SParticleRoomServices g_ParticleRoomServices;
// Without services no asset exists and no system is made.
bool ParticleSystem_Exists(int32_t asset);
bool ParticleSystem_InstanceExists(int32_t handle);
int32_t ParticleSystem_AssetOf(int32_t handle);
int32_t ParticleSystem_MakeInstance(int32_t asset, int32_t layerID, bool persistent, CLayerParticleElement* element,
                                    int32_t handle);

// ---- destroying instances (the game library's) ----
// Destroys every instance with that id, running destroy events, through
// the game library's destroy (g_pInstanceDestroy, start-up fills it).
void DoInstanceDestroy(int32_t id);
extern void (*g_pInstanceDestroy)(int32_t id);
// Command_Destroy of the rollback removal: the run's destroy command
// through g_pCommandDestroy (start-up fills it); unset, the same mark.
void Command_Destroy(CInstance* inst);
extern void (*g_pCommandDestroy)(CInstance* inst);

}  // namespace rooms
