#pragma once
// WithObjIterator: the instances (or the global object) a target selects.
// Order for an object target: the object's instances and its descendants' in
// the order they joined its list; then matching instances whose object
// change is pending, then those about to be activated (flag 0x80000); then,
// when asked, matching deactivated instances of the room.
//
// Reads the live lists without copying them: callers that create or destroy
// instances while walking gather their targets first.
#include <cstddef>
#include <cstdint>
#include <vector>

class CInstance;
class VXObjectBase;

namespace gamedata {

class CObjectKV;

class WithObjIterator {
public:
    WithObjIterator(int target, VXObjectBase* self, VXObjectBase* other, bool includeDeactivated);
    VXObjectBase* operator*();
    void Next();

private:
    bool Matches(CInstance* inst) const;

    size_t m_listPos = 0;
    CInstance* m_allCursor = nullptr;
    CInstance* m_deactivatedCursor = nullptr;  // the room's deactivated list
    bool m_deactivatedStarted = false;
    CObjectKV* m_object = nullptr;
    VXObjectBase* m_single = nullptr;
    int m_target;
    int m_state = -1;  // -1 single, -2 all, 0 object list, 1 change array, 2 activation set, 3 deactivated
    size_t m_position = 0;
    bool m_includeDeactivated;
};

}  // namespace gamedata
