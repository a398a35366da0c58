#pragma once
// Running an object's handler on an instance: the handler comes from the
// object's event table (own or inherited, game_objects.h O1), nesting is
// limited to 32 calls, and the current-event values name the running handler
// while it runs and are restored after it.
#include <cstdint>
#include <vector>

class CInstance;

namespace gamedata {

extern int Current_Object;      // owner of the running handler (or the timeline)
extern int Current_Event_Type;  // 100000 for a timeline moment
extern int Current_Event_Number;

extern bool g_RuntimeErrorOccurred;  // a script error is pending (no clean-up events)

void Perform_Event_Object_ASync(CInstance* self, CInstance* other, int objectIndex, int type, int subtype);
bool Perform_Event(CInstance* self, CInstance* other, int type, int subtype);
// Perform_Event(self, self, ...) for an instance read from the instance list
// of object `objectIndex` (every member is an instance of that object or has
// an object change pending: neither the header's kind nor, without a pending
// change, the object index is read again).
bool Perform_Event_Listed(CInstance* self, int objectIndex, int type, int subtype);
// Perform_Event_Listed on every member of that list taking part in dispatch
// pass `pass` (ForEachPassMember, instance_list_walk.h).
void Perform_Event_ListedPass(int objectIndex, const std::vector<CInstance*>& members, int64_t pass, int type,
                              int subtype);
bool Perform_Event_Object(CInstance* self, CInstance* other, int objectIndex, int type, int subtype, bool force);
void Perform_Event_All(int type, int subtype);
void Perform_Event_TimeLine(CInstance* self, CInstance* other, int timeline, int moment);
class CEvent;
CEvent* Find_Event(int objectIndex, int type, int subtype, int* owner);

const char* Get_Event_Name(int type, int subtype);
const char* KeyToStr(int key);
const char* MouseToStr(int subtype);
const char* OtherToStr(int subtype);
const char* WebToStr(int subtype);
const char* StepToStr(int subtype);

}  // namespace gamedata
