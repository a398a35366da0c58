#include "runtime/game/object_iterator.h"

#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/game/running_room.h"
#include "runtime/script/gc/gc_hooks.h"

namespace gamedata {

namespace {
constexpr uint32_t kAboutToActivate = 0x80000;
}

WithObjIterator::WithObjIterator(int target, VXObjectBase* self, VXObjectBase* other, bool includeDeactivated)
    : m_target(target), m_includeDeactivated(includeDeactivated) {
    if (target == -5)
        m_single = g_pGlobal;
    else if (target == -3) {
        m_state = -2;
        m_allCursor = g_pRunRoom ? g_pRunRoom->m_Active.m_pFirst : nullptr;
    } else if (target == -2)
        m_single = other;
    else if (target == -1)
        m_single = self;
    else if (target >= 100000)
        m_single = CInstance::Find(target);
    else {
        m_state = 0;
        m_object = Object_Data(target);
        if (!m_object)
            m_state = 4;  // names no object: nothing
        else if (m_object->m_InstancesRecursive.empty())
            m_state = 1;
    }
}

bool WithObjIterator::Matches(CInstance* inst) const {
    if (!inst) return false;
    if (inst->i_objectindex == m_target) return true;
    CObjectKV* o = Object_Data(inst->i_objectindex);
    return o && o->IsDecendentOf(m_target);
}

VXObjectBase* WithObjIterator::operator*() {
    switch (m_state) {
    case -1:
        return m_single;
    case -2:
        return m_allCursor;
    case 0:
        return m_listPos < m_object->m_InstancesRecursive.size() ? m_object->m_InstancesRecursive[m_listPos] : nullptr;
    default:
        break;
    }
    if (m_state == 1) {
        for (; m_position < g_InstanceChangeArray.size(); ++m_position)
            if (Matches(g_InstanceChangeArray[m_position])) return g_InstanceChangeArray[m_position];
        m_state = 2;
        m_position = 0;
    }
    if (m_state == 2) {
        for (; m_position < g_InstanceActivateDeactive.size(); ++m_position) {
            CInstance* inst = g_InstanceActivateDeactive[m_position];
            if (Matches(inst) && (inst->m_Instflags & kAboutToActivate)) return inst;
        }
        m_state = 3;
        m_position = 0;
    }
    if (m_state == 3 && m_includeDeactivated && g_pRunRoom) {
        if (!m_deactivatedStarted) {
            m_deactivatedStarted = true;
            m_deactivatedCursor = g_pRunRoom->m_Deactive.m_pFirst;
        }
        for (; m_deactivatedCursor; m_deactivatedCursor = m_deactivatedCursor->m_pNextActive)
            if (Matches(m_deactivatedCursor)) return m_deactivatedCursor;
    }
    return nullptr;
}

void WithObjIterator::Next() {
    switch (m_state) {
    case -1:
        m_single = nullptr;
        break;
    case -2:
        if (m_allCursor) m_allCursor = m_allCursor->m_pNextActive;
        break;
    case 0:
        if (++m_listPos >= m_object->m_InstancesRecursive.size()) {
            m_state = 1;
            m_position = 0;
        }
        break;
    case 1:
        if (m_position < g_InstanceChangeArray.size())
            ++m_position;
        else
            m_state = 2, m_position = 0;
        break;
    case 2:
        if (m_position < g_InstanceActivateDeactive.size())
            ++m_position;
        else
            m_state = 3, m_position = 0;
        break;
    case 3:
        if (m_deactivatedCursor) m_deactivatedCursor = m_deactivatedCursor->m_pNextActive;
        break;
    default:
        break;
    }
}

}  // namespace gamedata
