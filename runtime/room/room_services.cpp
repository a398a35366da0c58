// The live room's calls of subjects above it (see room_services.h).
#include "runtime/room/room_services.h"

#include "runtime/core/seams.h"
#include "runtime/game/instance.h"
#include "runtime/room/layers.h"

namespace rooms {

SParticleRoomServices g_ParticleRoomServices;
KV_SEAM(rooms::g_ParticleRoomServices, assetExists, systemExists, makeInstance, assetOf);

// The pointer is tested first, so until the service is filled the answer is false for every asset.
bool ParticleSystem_Exists(int32_t asset) {
    return g_ParticleRoomServices.assetExists && g_ParticleRoomServices.assetExists(asset);
}
bool ParticleSystem_InstanceExists(int32_t handle) {
    return g_ParticleRoomServices.systemExists && g_ParticleRoomServices.systemExists(handle);
}
int32_t ParticleSystem_AssetOf(int32_t handle) {
    // A caller cannot tell a missing service from a system without an asset: both give -1.
    return g_ParticleRoomServices.assetOf ? g_ParticleRoomServices.assetOf(handle) : -1;
}
int32_t ParticleSystem_MakeInstance(int32_t asset, int32_t layerID, bool persistent, CLayerParticleElement* element,
                                    int32_t handle) {
    if (!g_ParticleRoomServices.makeInstance) return -1;
    return g_ParticleRoomServices.makeInstance(asset, layerID, persistent, element, handle);
}

void (*g_pInstanceDestroy)(int32_t id) = nullptr;
KV_SEAM_POINTER(rooms::g_pInstanceDestroy);

// With the pointer unset this does nothing at all, not even the marking that Command_Destroy falls
// back on.
void DoInstanceDestroy(int32_t id) {
    if (g_pInstanceDestroy) g_pInstanceDestroy(id);
}

void (*g_pCommandDestroy)(CInstance* inst) = nullptr;
KV_SEAM_POINTER(rooms::g_pCommandDestroy);

void Command_Destroy(CInstance* inst) {
    // A connected command takes over completely; the marking below is not done on top of it.
    if (g_pCommandDestroy) {
        g_pCommandDestroy(inst);
        return;
    }
    // An instance already marked is left alone, so ms_markedCount goes up once per instance
    // however often it is destroyed.
    if (inst->m_Instflags & INSTANCE_FLAG_MARKED) return;
    inst->m_Instflags |= INSTANCE_FLAG_MARKED;
    ++CInstance::ms_markedCount;
}

}  // namespace rooms
