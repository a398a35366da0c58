// The running room's view and the change queues (see running_room.h).
#include "runtime/game/running_room.h"

#include <algorithm>

#include "runtime/core/seams.h"
#include "runtime/game/instance.h"

SRoomInstances* g_pRunRoom = nullptr;
std::vector<CInstance*> g_InstanceChangeArray;
std::vector<CInstance*> g_InstanceActivateDeactive;
std::vector<CInstance*> g_InstanceChangeDepth;
SRunningRoomServices g_RunningRoomServices;
KV_SEAM(g_RunningRoomServices, removeFromActiveLists);

void SInstanceList::Append(CInstance* inst) {
    // An append keeps an up-to-date array so: creations rebuild nothing.
    if (m_ArrayVersion == m_Version) {
        m_Array.push_back(inst);
        ++m_ArrayVersion;
    }
    ++m_Version;
    inst->m_pNextActive = nullptr;
    inst->m_pPrevActive = m_pLast;
    if (m_pLast)
        m_pLast->m_pNextActive = inst;
    else
        m_pFirst = inst;
    m_pLast = inst;
    ++m_Count;
}

void SInstanceList::Prepend(CInstance* inst) {
    ++m_Version;
    inst->m_pPrevActive = nullptr;
    inst->m_pNextActive = m_pFirst;
    if (m_pFirst)
        m_pFirst->m_pPrevActive = inst;
    else
        m_pLast = inst;
    m_pFirst = inst;
    ++m_Count;
}

void SInstanceList::Unlink(CInstance* inst) {
    ++m_Version;
    if (inst->m_pPrevActive)
        inst->m_pPrevActive->m_pNextActive = inst->m_pNextActive;
    else
        m_pFirst = inst->m_pNextActive;
    if (inst->m_pNextActive)
        inst->m_pNextActive->m_pPrevActive = inst->m_pPrevActive;
    else
        m_pLast = inst->m_pPrevActive;
    inst->m_pNextActive = inst->m_pPrevActive = nullptr;
    --m_Count;
}

const std::vector<CInstance*>& SInstanceList::Array() {
    if (m_ArrayVersion != m_Version) {
        m_Array.clear();
        for (CInstance* i = m_pFirst; i; i = i->m_pNextActive) m_Array.push_back(i);
        m_ArrayVersion = m_Version;
    }
    return m_Array;
}

bool SInstanceList::Contains(const CInstance* inst) const {
    for (const CInstance* i = m_pFirst; i; i = i->m_pNextActive)
        if (i == inst) return true;
    return false;
}

bool SInstanceList::MayContain(const CInstance* inst) const {
    return inst->m_pPrevActive || inst->m_pNextActive || m_pFirst == inst;
}

void Instance_LeaveActiveLists(CInstance* inst) {
    if (g_RunningRoomServices.removeFromActiveLists) {
        g_RunningRoomServices.removeFromActiveLists(inst);
        return;
    }
    for (std::vector<CInstance*>* queue : {&g_InstanceActivateDeactive, &g_InstanceChangeDepth, &g_InstanceChangeArray})
        if (!queue->empty()) queue->erase(std::remove(queue->begin(), queue->end(), inst), queue->end());
}
