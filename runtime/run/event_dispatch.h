#pragma once
// One dispatch pass of an event over the instances that handle it: the
// objects of the per-event list in its order, each object's instances in
// the order they joined it. Instances created during the pass (an id above
// the highest id issued when it began) and instances with any flag of
// `exclude` are skipped. Main thread only.
#include <cstddef>
#include <cstdint>

#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/room/room_table.h"

// Marked for removal, deactivated, destruction deferred: out of every pass.
inline constexpr uint32_t kDispatchExcluded = 0x100003;

template <class Visit>
void ForEachEventInstance(int type, int subtype, uint32_t exclude, Visit&& visit) {
    if (type < 0 || type > gamedata::MAX_EVENT_TYPE || subtype < 0 || subtype > 255) return;
    const int key = type * 256 + subtype;
    if (gamedata::obj_numb_event[key] <= 0) return;
    const int32_t lastId = rooms::Room_Get_maxid();
    // A handler may add objects' instances (the lists grow): indices, re-read each time.
    const std::vector<int>& objects = gamedata::obj_has_event[key];
    for (size_t k = 0; k < objects.size() && k < size_t(gamedata::obj_numb_event[key]); ++k) {
        gamedata::CObjectKV* object = gamedata::Object_Data(objects[k]);
        if (!object) continue;
        for (size_t i = 0; i < object->m_Instances.size(); ++i) {
            CInstance* inst = object->m_Instances[i];
            if (!inst || (inst->m_Instflags & exclude) || inst->i_id > lastId) continue;
            visit(inst);
        }
    }
}
