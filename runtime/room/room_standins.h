#pragma once
// STAND-IN(sequence): what the live room calls of subjects before they
// exist, with their signatures: sequences; the particle systems' services; and the
// instance destroy command, which start-up connects to the game library's
// (g_pCommandDestroy). Each subject replaces its part of this file.
#include <cstdint>
#include <vector>

#include "runtime/room/collision_upkeep.h"  // the room's collision calls
#include "runtime/room/rollback_frames.h"   // the rollback frames of the removal

class CInstance;

namespace rooms {

class CRoom;
struct CLayerParticleElement;

// ---- sequences (STAND-IN(sequence): instance ids only, nothing plays) ----
// Builds a template's sequence elements; nothing for a null or empty part.
void BuildRoomSequences(CRoom* room, const void* part, uint32_t count);
// A new sequence instance id, or -1 when none is available.
int32_t Sequence_GetNewInstance();
void Sequence_FreeInstance(int32_t id);

// ---- particle systems: the particles layer's, through these services ----
struct SParticleRoomServices {
    bool (*assetExists)(int32_t asset) = nullptr;
    bool (*systemExists)(int32_t id) = nullptr;
    int32_t (*makeInstance)(int32_t asset, int32_t layerID, bool persistent, CLayerParticleElement* element,
                            int32_t id) = nullptr;
};
extern SParticleRoomServices g_ParticleRoomServices;
// Without services no asset exists and no system is made.
bool ParticleSystem_Exists(int32_t asset);
bool ParticleSystem_InstanceExists(int32_t handle);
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
