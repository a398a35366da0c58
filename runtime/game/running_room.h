#pragma once
// The running room as the game layer sees it, and the queues of instance
// changes that wait for the next safe point of the step. The room itself
// (rooms::CRoom) lives in the room layer above, which derives it from
// SRoomInstances and keeps g_pRunRoom pointing at the running one; the frame
// loop empties the queues (UpdateActiveLists) and fills the hooks at
// start-up. Main thread only.
//
//  W1. Every instance of a live room sits in exactly one of its two lists:
//      active, or deactivated (flag 0x80000), linked through m_pNextActive /
//      m_pPrevActive.
//  W2. A queue holds an instance at most once, in the order first queued.
#include <cstdint>
#include <vector>

class CInstance;

// A room's instance list (W1). Beside the links it keeps its members in an
// array, so that a walk of many instances need not wait on each link
// (instance_list_walk.h).
struct SInstanceList {
    CInstance* m_pFirst = nullptr;
    CInstance* m_pLast = nullptr;
    int32_t m_Count = 0;
    uint64_t m_Version = 0;  // moves on at every change of the list

    void Append(CInstance* inst);
    void Prepend(CInstance* inst);
    void Unlink(CInstance* inst);
    // The members in list order; rebuilt from the links after a change that
    // was not an append. Valid until the list next changes.
    const std::vector<CInstance*>& Array();
    bool Contains(const CInstance* inst) const;
    // Whether the instance is linked here or in another list (O(1) guess:
    // linked somewhere, or this list's only member).
    bool MayContain(const CInstance* inst) const;

private:
    std::vector<CInstance*> m_Array;
    uint64_t m_ArrayVersion = ~uint64_t(0);  // m_Version the array matches
};

// The part of a live room that the game layer reads.
struct SRoomInstances {
    SInstanceList m_Active;
    SInstanceList m_Deactive;
    bool m_persistent = false;
};

// The running room; null while none runs.
extern SRoomInstances* g_pRunRoom;

// Instances whose change to another object waits for the safe point.
extern std::vector<CInstance*> g_InstanceChangeArray;
// Instances whose activation or deactivation waits (a set, W2).
extern std::vector<CInstance*> g_InstanceActivateDeactive;
// Instances whose depth change waits.
extern std::vector<CInstance*> g_InstanceChangeDepth;

// What the frame loop provides (runtime_services.cpp fills it).
struct SRunningRoomServices {
    // A destroyed or disconnected instance leaves every queue and the
    // running room's lists.
    void (*removeFromActiveLists)(CInstance* inst) = nullptr;
};
extern SRunningRoomServices g_RunningRoomServices;

// Through the hook; without it only the queues forget the instance.
void Instance_LeaveActiveLists(CInstance* inst);
