#pragma once
// With-statement iteration: the targets of `with (target)` as a snapshot list
// of objects, visited from the last to the first with the target as self and
// the previous self as other.
//
//  W1. The list is a snapshot taken when the statement starts: instances
//      created during the loop are not visited; instances destroyed or
//      deactivated during the loop still are (the collector does not run
//      within a step).
//  W2. Entry 0 of a list is always null; the cursor moves backwards from
//      just past the last entry, and reaching the null entry ends the loop.
//  W3. The handled-instance container holds an instance at most once; an
//      append of an instance already in it moves it to the end. It is empty
//      between statements.
#include <cstdint>

#include "runtime/script/call/game_services.h"
#include "runtime/script/value/value.h"

class CInstance;
namespace gamedata {
class CObjectKV;
}
using gamedata::CObjectKV;
class VXObjectBase;
class VXRValue;

// Starts the statement: the number of targets (the body runs when above 0),
// 0 or -1 when there is nothing to run. On return *self is the first target
// and *other the previous self. An unusable target kind raises "invalid with
// reference" (and returns -1 when errors are suppressed).
int VXKVL_NewWithIterator(SWithIterator* it, VXObjectBase** self, VXObjectBase** other, const VXRValue& target);
// The object case: the instances of objectIndex and its descendants.
int VXKVL_NewWithIteratorEx(SWithIterator* it, VXObjectBase** self, VXObjectBase** other, int objectIndex);
// Moves to the next target and makes it self; false at the end.
bool VXKVL_WithIteratorNext(SWithIterator* it, VXObjectBase** self, VXObjectBase** other);
// Frees the list and restores the saved self and other.
void VXKVL_DeleteWithIterator(SWithIterator* it, VXObjectBase** self, VXObjectBase** other);

// ---- The handled-instance container (W3) -----------------------------------

void InitialiseHandledContainer();
void ClearHandledContainer();
void HandleInstance(CInstance* inst);
// HandleInstance, returning whether the instance was already in.
bool InstanceHandled(CInstance* inst);
int CountInstances();
// Debugging aid: prints "CheckInstances %d is okay\n", or "... is bad!!\n"
// and stops the program when the count differs from `expected`.
void CheckInstances(int expected);
// The interpreter's with-block: walks the container from its head, storing
// each instance before the last at *out (advancing out) and unlinking it;
// the last one is left in *self. Returns the advanced out.
VXObjectBase** IterateInstances(VXObjectBase** out, VXObjectBase** self);
// Append the taking-part instances of the object and its descendants, of the
// pending object changes, and of the pending (de)activations.
void AddActiveInstances(CObjectKV* object);
void AddChangingInstances(CObjectKV* object);
void AddDeactivatingInstances(CObjectKV* object);
