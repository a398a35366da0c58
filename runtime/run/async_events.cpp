#include "runtime/run/async_events.h"

#include <vector>

#include "runtime/async/async_request.h"
#include "runtime/game/game_events.h"
#include "runtime/json/json.h"
#include "runtime/room/live_room.h"
#include "runtime/run/event_dispatch.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/vxrvalue.h"
#include "runtime/sequence/play/playback.h"

namespace {

// The queue keeps its values in the cells of one struct, a collector root
// while anything is queued: node n holds slots 2n (method) and 2n + 1
// (argument). The end of a game frees every object: a queue made under
// another global object than the current one is gone with its game.
VXObjectBase* g_pQueueHolder = nullptr;
VXObjectBase* g_pQueueGlobal = nullptr;
int g_queued = 0;

void ForgetQueueOfAnotherGame() {
    if (g_pQueueHolder && g_pQueueGlobal == g_pGlobal) return;
    g_pQueueHolder = nullptr;
    g_queued = 0;
}

VXObjectBase* QueueHolder() {
    ForgetQueueOfAnotherGame();
    if (g_pQueueHolder == nullptr) {
        RValue v{};
        VXSetInstance(&v);
        g_pQueueHolder = v.pObj;
        g_pQueueGlobal = g_pGlobal;
        AddGlobalObject(g_pQueueHolder);
    }
    return g_pQueueHolder;
}

void DropQueue() {
    if (g_pQueueHolder != nullptr) {
        VXObjectBase::FreeVars(g_pQueueHolder, true, nullptr);
        RemoveGlobalObject(g_pQueueHolder);
    }
    g_pQueueHolder = nullptr;
    g_queued = 0;
}

void Read(int slot, VXRValue& out) {
    if (RValue* cell = g_pQueueHolder->InternalReadVXVar(slot)) COPY_RValue(&out, cell);
}

// Every queued call in order, those queued by the calls included.
void CallQueuedMethods() {
    ForgetQueueOfAnotherGame();
    if (g_queued == 0) return;
    auto* global = reinterpret_cast<CInstance*>(g_pGlobal);
    for (int n = 0; n < g_queued; ++n) {
        VXRValue method, argument, result;
        Read(2 * n, method);
        Read(2 * n + 1, argument);
        VXRValue* args[1] = {&argument};
        try {
            VXKVL_CallMethod(global, global, result, 1, method, args);
        } catch (const VXKVLException& e) {
            VXCatchKVLException(e);
        }
    }
    DropQueue();
}

bool Delivered(int subtype) {
    return (subtype >= 60 && subtype <= 64) || (subtype >= 67 && subtype <= 75) || subtype == 80;
}

}  // namespace

void AddAsyncMethod(const RValue& method, const char* jsonText) {
    RValue argument;
    SetUndefined(&argument);
    // A text that does not parse leaves undefined too.
    if (jsonText != nullptr && !JsonParse(&argument, jsonText)) FREE_RValue(&argument);
    VXObjectBase* holder = QueueHolder();
    holder->Add(2 * g_queued, method, 0);
    holder->Add(2 * g_queued + 1, argument, 0);
    FREE_RValue(&argument);
    ++g_queued;
}

int AsyncMethodsQueued() {
    ForgetQueueOfAnotherGame();
    return g_queued;
}

void HandleWebEvent(int subtype) {
    if (!Delivered(subtype)) return;
    // The room's sequences hear it first.
    try {
        sequences::PerformInstanceEvents(rooms::Run_Room, 7, subtype);
    } catch (const VXKVLException& e) {
        VXCatchKVLException(e);
    }
    ForEachEventInstance(7, subtype, kDispatchExcluded, [subtype](CInstance* inst) {
        try {
            gamedata::Perform_Event_Object_ASync(inst, inst, inst->i_objectindex, 7, subtype);
        } catch (const VXKVLException& e) {
            VXCatchKVLException(e);
        }
    });
}

void AsyncEvents_RaiseHook(int subtype, int) { HandleWebEvent(subtype); }

void HandleAsyncEvents() {
    // Nothing to call: the delivery pass locks for itself, when it has a
    // list to walk.
    if (AsyncMethodsQueued() == 0) {
        ProcessAsyncRequests();
        return;
    }
    HTTP_AutoMutex lock;
    CallQueuedMethods();
    // The walk takes the (recursive) lock again inside.
    ProcessAsyncRequests();
}
