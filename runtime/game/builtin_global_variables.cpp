// The global built-in variables (self is ignored): arguments, constants, the
// room and its views, game identity and folders, input, score, lives and
// health, captions, time, the event being run, the last error, graphics and
// audio handles. Registered from id g_nStartGlobalVariables in this order.
#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <utility>

#include "runtime/async/async_request.h"
#include "runtime/core/console.h"
#include "runtime/core/file_support.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/core/utf8.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/builtin_rows.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_events.h"
#include "runtime/io/file_layer.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/game_services.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/array.h"
#include "runtime/stdlib/date_time.h"

using namespace builtin_rows;

// ---------------------------------------------------------------------------
// State
// ---------------------------------------------------------------------------

namespace {
// The kind is set explicitly because the captions start from this value: while a caption is not
// VALUE_STRING, GV_Caption answers the empty text.
RValue Undefined() {
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    return v;
}
}  // namespace

int Score = 0;
int Lives = 0;
double Health = 0;
// Score_ShowCaptionSet turns true on a script write of show_score, even a write of false, and no
// setter here turns it back. The lives and health flags have no such companion.
bool Score_ShowCaption = false, Score_ShowCaptionSet = false, Lives_ShowCaption = false, Health_ShowCaption = false;
RValue Score_Caption = Undefined(), Lives_Caption = Undefined(), Health_Caption = Undefined();
int Cursor_Sprite = -1;
int Transition_Kind = 0;
int Current_Room = -1;
int Current_View = 0;
int Fps = 0;

int64_t g_KVL_DeltaTime = 0;
CTimingSource g_GameTimer;
int32_t g_EventDataMapIndex = -1;
SVXBuiltinOwnerHooks g_BuiltinOwnerHooks;
// The list names every hook the struct declares, in the same order; keep the two in step when a
// hook is added.
KV_SEAM(g_BuiltinOwnerHooks, getSetting, setSetting, caption, setCaption, roomFirst, roomLast, gotoRoom, findLayer,
        removeFromLayer, addToLayer, mouseRoomX, mouseRoomY, mouseGuiX, mouseGuiY, buttonCurrent, buttonLast,
        setButtonCurrent, setButtonLast, keyCurrent, keyLast, setKeyCurrent, setKeyLast, charLast, setCharLast,
        typedString, setTypedString, applicationSurface, multisampleLevels, mainAudioBus);

namespace {

// AddArguments indexes its names table with every K below this value, so a larger count needs as
// many more names there.
constexpr int kArgumentSlots = 16;

// ---------------------------------------------------------------------------
// Arguments and constants
// ---------------------------------------------------------------------------

// The running call's argument k, or null when it has fewer (compiled calls
// keep their arguments to themselves: Argument is null there).
RValue* ArgumentCell(int k) { return Argument != nullptr && k >= 0 && k < g_ArgumentCount ? &Argument[k] : nullptr; }

bool GV_ArgumentRelative(CInstance*, int, RValue* v) { return Flag(v, g_ArgumentRelative); }

// Reads argument[index]. A negative index or one past the call's arguments finds no cell and
// raises a script error, whereas the argument0 to argument15 rows read undefined in the same case.
bool GV_Argument(CInstance*, int index, RValue* v) {
    RValue* cell = ArgumentCell(index);
    if (cell == nullptr) {
        VXError("illegal access of argument, argument is not provided to script");
        return false;
    }
    COPY_RValue(v, cell);
    return true;
}

bool SV_Argument(CInstance*, int index, RValue* v) {
    // An index outside 0 to 15 is taken as slot 0, so 20 addresses argument0. An index inside that
    // range is kept: 5 in a call with three arguments has no cell, and the write fails.
    RValue* cell = ArgumentCell(index >= 0 && index < kArgumentSlots ? index : 0);
    if (cell == nullptr) return false;
    // The index has already picked the argument, so the whole cell is written; passing it on would
    // make it an element index inside that argument.
    SET_RValue(cell, v, nullptr, ARRAY_INDEX_NO_INDEX);
    return true;
}

// Here K picks the argument and index is the array index on it, so argument0[2] reads element 2 of
// the first argument. That is why GET_RValue gets the index instead of a plain copy being made.
template <int K>
bool GV_ArgumentK(CInstance*, int index, RValue* v) {
    RValue* cell = ArgumentCell(K);
    if (cell == nullptr) {
        VXSetUndefined(v);
        return true;
    }
    return GET_RValue(v, cell, nullptr, index);
}

// Writes the argument or, through index, an element of it. Unlike the getter, a missing argument
// makes this fail, since there is no cell to hold the value.
template <int K>
bool SV_ArgumentK(CInstance*, int index, RValue* v) {
    RValue* cell = ArgumentCell(K);
    if (cell == nullptr) return false;
    SET_RValue(cell, v, nullptr, index);
    return true;
}

bool GV_ArgumentCount(CInstance*, int, RValue* v) { return Real(v, g_ArgumentCount); }
// Bit 0 of debugOff is inverted and the other bits do not count: 0 and 2 read true, 1 and 3 read
// false.
bool GV_DebugMode(CInstance*, int, RValue* v) { return Flag(v, (gamedata::g_GameData.debugOff & 1) == 0); }
bool GV_PointerInvalid(CInstance*, int, RValue* v) {
    // Going through intptr_t widens -1 to the pointer's full width, so every bit of the address is
    // set and it differs from pointer_null.
    VXSetPtr(v, reinterpret_cast<void*>(intptr_t(-1)));
    return true;
}
bool GV_PointerNull(CInstance*, int, RValue* v) {
    VXSetPtr(v, nullptr);
    return true;
}
bool GV_Undefined(CInstance*, int, RValue* v) {
    VXSetUndefined(v);
    return true;
}
bool GV_NaN(CInstance*, int, RValue* v) { return Real(v, std::numeric_limits<double>::quiet_NaN()); }
bool GV_Infinity(CInstance*, int, RValue* v) { return Real(v, std::numeric_limits<double>::infinity()); }

// ---------------------------------------------------------------------------
// Room, game and folders
// ---------------------------------------------------------------------------

bool GV_Room(CInstance*, int, RValue* v) { return Ref(v, kRefRoom, Current_Room); }
bool SV_Room(CInstance*, int, RValue* v) {
    const int room = VXGetInt32(v, 0);
    // Current_Room is not written here. The owner makes the move at the end of the step, so until
    // then a script that reads room back still sees the old index.
    if (g_BuiltinOwnerHooks.gotoRoom != nullptr) g_BuiltinOwnerHooks.gotoRoom(room, Transition_Kind);
    return true;
}
bool GV_RoomFirst(CInstance*, int, RValue* v) {
    // A missing hook and an empty room order look the same to a script: a room reference holding
    // -1.
    return Ref(v, kRefRoom, g_BuiltinOwnerHooks.roomFirst ? g_BuiltinOwnerHooks.roomFirst() : -1);
}
bool GV_RoomLast(CInstance*, int, RValue* v) {
    return Ref(v, kRefRoom, g_BuiltinOwnerHooks.roomLast ? g_BuiltinOwnerHooks.roomLast() : -1);
}

bool GV_TransitionKind(CInstance*, int, RValue* v) { return Real(v, Transition_Kind); }
bool SV_TransitionKind(CInstance*, int, RValue* v) {
    Transition_Kind = Rounded(v);
    dbg_csol->Output(
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() "
        ".\n");
    Transition_Kind = 0;
    return true;
}
bool GV_TransitionSteps(CInstance*, int, RValue* v) { return Real(v, 0); }
// Answers true so that a script's assignment counts as done although nothing is stored; the
// matching getter keeps reading 0.
bool SV_Ignored(CInstance*, int, RValue*) { return true; }

bool GV_Score(CInstance*, int, RValue* v) { return Real(v, Score); }
bool SV_Score(CInstance*, int, RValue* v) {
    Score = Rounded(v);
    return true;
}
bool GV_Lives(CInstance*, int, RValue* v) { return Real(v, Lives); }
// Stores the rounded count, then runs an event for all instances when the count crosses from above
// zero to zero or below. Going from 3 to 0 runs it; going from 0 to -1 does not, so it fires once
// per crossing.
bool SV_Lives(CInstance*, int, RValue* v) {
    const int before = Lives;
    Lives = Rounded(v);
    // Lives is already stored at this point, so code run by the event reads the new count. If that
    // code raises lives and drops them again, the setter is entered a second time and the event
    // runs nested.
    if (before > 0 && Lives <= 0) gamedata::Perform_Event_All(7, 6);
    return true;
}
bool GV_Health(CInstance*, int, RValue* v) { return Real(v, Health); }
// Works like SV_Lives but without rounding: health going from 1 to 0.4 is still above zero and
// runs nothing, and a later write of 0 runs the event.
bool SV_Health(CInstance*, int, RValue* v) {
    const double before = Health;
    Health = Real(v);
    if (before > 0 && Health <= 0) gamedata::Perform_Event_All(7, 9);
    return true;
}

bool GV_GameId(CInstance*, int, RValue* v) { return Real(v, gamedata::g_GameData.gameId); }
bool GV_GameDisplayName(CInstance*, int, RValue* v) {
    const gamedata::SGameData& g = gamedata::g_GameData;
    // The header offset decides, not the name: once there is a header, displayName is shown
    // whatever it holds.
    return Text(v, g.headerOffset == 0 ? "Made with Kelvane" : g.displayName.c_str());
}
bool GV_GameProjectName(CInstance*, int, RValue* v) { return Text(v, gamedata::g_GameData.projectName.c_str()); }

// The folder with a "/" after it unless it ends in "/" or "\"; an empty or
// missing folder stays empty (it must not turn into the root).
std::string CreateDirectoryWithTrailingSlash(const char* folder) {
    std::string text = folder != nullptr ? folder : "";
    // The empty test has to come first because back() on an empty string is undefined. "saves"
    // becomes "saves/", while "saves/" stays as it is.
    if (!text.empty() && text.back() != '/' && text.back() != '\\') text += '/';
    return text;
}
// The joined string is a temporary that dies when this statement ends, so Text has to have taken
// its own copy by the time it returns.
bool FolderText(RValue* v, const char* folder) { return Text(v, CreateDirectoryWithTrailingSlash(folder).c_str()); }
bool GV_GameSaveId(CInstance*, int, RValue* v) { return FolderText(v, GetSavePrePend()); }
bool GV_WorkingDirectory(CInstance*, int, RValue* v) {
    // The file prefix stands in until a working directory has been set; either one gets its
    // closing slash in FolderText.
    return FolderText(v, g_pWorkingDirectory != nullptr ? g_pWorkingDirectory : GetFilePrePend());
}
// Differs from FolderText in two ways: a null folder reads as undefined instead of an empty text,
// and the path is handed on without a slash being added.
bool FolderOrUndefined(RValue* v, const char* folder) {
    if (folder == nullptr) {
        VXSetUndefined(v);
        return true;
    }
    return Text(v, folder);
}
bool GV_TempDirectory(CInstance*, int, RValue* v) { return FolderOrUndefined(v, File_TempDir()); }
bool GV_CacheDirectory(CInstance*, int, RValue* v) { return FolderOrUndefined(v, File_CacheDir()); }
bool GV_ProgramDirectory(CInstance*, int, RValue* v) {
    const char* exe = GetExeName();
    char* folder = ExtractFilePath(exe != nullptr ? exe : "", false);
    FolderText(v, folder);
    // The folder text belongs to this function and goes back to MemoryManager. It must be freed
    // after FolderText, which still reads it.
    MemoryManager::Free(folder);
    return true;
}

// The running room's active instances: the count, or the n-th one.
struct SActiveWalk {
    // Position of the instance to find, counted from 0 in visiting order; -1 finds none and leaves
    // a plain count.
    int wanted;
    int seen = 0;
    VXObjectBase* found = nullptr;
};
void VisitActive(VXObjectBase* inst, void* context) {
    auto* walk = static_cast<SActiveWalk*>(context);
    // seen is compared before it grows, so with wanted 1 the first visit compares 0 and the second
    // compares 1 and is kept. The walk then goes on, which leaves seen as the full count.
    if (walk->seen++ == walk->wanted) walk->found = inst;
}
// Runs one whole pass over the active instances. Without the service nothing is visited, so the
// count is 0 and found stays null.
SActiveWalk WalkActive(int wanted) {
    SActiveWalk walk{wanted};
    if (g_GameServices.forEachActiveInstance != nullptr) g_GameServices.forEachActiveInstance(VisitActive, &walk);
    return walk;
}
bool GV_InstanceCount(CInstance*, int, RValue* v) { return Real(v, WalkActive(-1).seen); }
// Every read walks all active instances again, so a script looping over instance_id does work that
// grows with the square of the count. The order is whatever order the service visits in.
bool GV_InstanceId(CInstance*, int index, RValue* v) {
    // Every negative index is folded to -1, which seen can never equal, so found stays null and
    // the answer is -4. An index past the last instance ends the same way.
    const SActiveWalk walk = WalkActive(index < 0 ? -1 : index);
    const int64_t id = walk.found != nullptr && g_ConversionServices.instanceId != nullptr
                           ? g_ConversionServices.instanceId(walk.found)
                           : -4;
    return Ref(v, kRefInstance, int(id));
}

// ---- settings of the current room (-1 and ignored writes without one) -------

int ViewOf(int index) { return index >= 0 && index < 8 ? index : 0; }

// Reads one setting through the owner. When the hook is missing or answers false, the caller's
// fallback is returned and anything the hook may have put in value is dropped.
double RoomSetting(EBuiltinRoomField field, int view, double none = -1) {
    double value = none;
    if (g_BuiltinOwnerHooks.getSetting == nullptr || !g_BuiltinOwnerHooks.getSetting(field, view, &value)) return none;
    return value;
}
// The hook's answer is dropped on purpose of the rows above it: a write without a current room is
// ignored and the script is not told.
void SetRoomSetting(EBuiltinRoomField field, int view, double value) {
    if (g_BuiltinOwnerHooks.setSetting != nullptr) g_BuiltinOwnerHooks.setSetting(field, view, value);
}

// Rows over one setting: its value read as a real (or a reference), written
// rounded, as a flag (rounded > 0), or as it is (float fields).
enum class EWrite { Rounded, Flag, Float };
// One getter serves both room and view fields. ViewOf turns an index outside 0 to 7 into view 0,
// so view_xview[9] reads view 0.
template <EBuiltinRoomField F>
bool GV_Setting(CInstance*, int index, RValue* v) {
    return Real(v, RoomSetting(F, ViewOf(index)));
}
// Converts the script value as W asks and passes it on as a double. The conversion is picked at
// compile time, so each row holds just its own branch.
template <EBuiltinRoomField F, EWrite W>
bool SV_Setting(CInstance*, int index, RValue* v) {
    double value = 0;
    if constexpr (W == EWrite::Rounded) value = Rounded(v);
    // Rounding comes before the test, so 0.4 and -3 both store 0, while 0.6 and 7 store 1.
    if constexpr (W == EWrite::Flag) value = Rounded(v) > 0 ? 1 : 0;
    // Narrowed to float and widened again, so the owner receives a value a float can hold: 0.1
    // arrives as about 0.1000000015.
    if constexpr (W == EWrite::Float) value = static_cast<float>(Real(v));
    SetRoomSetting(F, ViewOf(index), value);
    return true;
}

bool GV_RoomCaption(CInstance*, int, RValue* v) {
    // Null reaches Text when there is no hook or no current room, so Text has to accept null.
    return Text(v, g_BuiltinOwnerHooks.caption ? g_BuiltinOwnerHooks.caption() : nullptr);
}
bool SV_RoomCaption(CInstance*, int, RValue* v) {
    if (g_BuiltinOwnerHooks.setCaption != nullptr) g_BuiltinOwnerHooks.setCaption(RValueText(v));
    return true;
}
// Reads the timer's rate, not the Speed field of the room settings; the setter below changes that
// same timer, so the pair stays consistent.
bool GV_RoomSpeed(CInstance*, int, RValue* v) { return Real(v, g_GameTimer.GetFPS()); }
bool SV_RoomSpeed(CInstance*, int, RValue* v) {
    const double speed = Real(v);
    // The limit is tested on the rounded value but the timer gets the unrounded one: 0.6 rounds to
    // 1 and is set as 0.6, while 0.4 rounds to 0 and raises the error with the rate unchanged.
    if (Rounded(v) < 1) {
        VXError("Trying to set the room speed to a value <= 0.");
        return false;
    }
    g_GameTimer.SetFrameRate(speed);
    return true;
}

bool GV_ViewCurrent(CInstance*, int, RValue* v) { return Real(v, Current_View); }
bool GV_ViewSurfaceId(CInstance*, int index, RValue* v) {
    return Ref(v, kRefSurface, int(RoomSetting(EBuiltinRoomField::ViewSurfaceId, ViewOf(index))));
}
bool SV_ViewSurfaceId(CInstance*, int index, RValue* v) {
    // The value goes through VXGetRef with kRefSurface, matching the reference the getter hands
    // out, so a script can store back what it read.
    SetRoomSetting(EBuiltinRoomField::ViewSurfaceId, ViewOf(index), VXGetRef(v, 0, kRefSurface, 0, nullptr, true));
    return true;
}
bool GV_ViewCamera(CInstance*, int index, RValue* v) {
    // Falls back to 0 instead of the usual -1, which is why this row has its own getter while
    // sharing the common setter.
    return Real(v, RoomSetting(EBuiltinRoomField::ViewCamera, ViewOf(index), 0));
}

// ---------------------------------------------------------------------------
// Input
// ---------------------------------------------------------------------------

constexpr uint32_t kGuiSpaceLayerFlag = 0x4000000;

// True when self is an instance whose flags carry the GUI layer bit. The kind is checked before
// the flags are asked for, because self may be null or an object that is not an instance.
bool OnGuiLayer(CInstance* self) {
    VXObjectBase* obj = AsObject(self);
    return obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE && g_GameServices.instanceFlags != nullptr &&
           (g_GameServices.instanceFlags(obj) & kGuiSpaceLayerFlag) != 0;
}
// This row and mouse_y do look at self: the same script line gives GUI coordinates for an instance
// on a GUI layer and room coordinates for the rest.
bool GV_MouseX(CInstance* self, int, RValue* v) {
    const SVXBuiltinOwnerHooks& h = g_BuiltinOwnerHooks;
    if (OnGuiLayer(self)) return Real(v, h.mouseGuiX ? h.mouseGuiX() : 0.0f);
    return Real(v, h.mouseRoomX ? h.mouseRoomX() : 0);
}
bool GV_MouseY(CInstance* self, int, RValue* v) {
    const SVXBuiltinOwnerHooks& h = g_BuiltinOwnerHooks;
    if (OnGuiLayer(self)) return Real(v, h.mouseGuiY ? h.mouseGuiY() : 0.0f);
    return Real(v, h.mouseRoomY ? h.mouseRoomY() : 0);
}

// Rows over one integer of the input owner: read (0 without it) and written
// rounded (ignored without it).
template <int (*SVXBuiltinOwnerHooks::*Get)(), void (*SVXBuiltinOwnerHooks::*Put)(int)>
bool GV_Input(CInstance*, int, RValue* v) {
    // The hook is looked up through the member pointer at each read, so an input owner installed
    // after registration is picked up at once.
    auto get = g_BuiltinOwnerHooks.*Get;
    return Real(v, get ? get() : 0);
}
// Takes the Get parameter without using it, so that both halves of a row can be named from the
// same pair of hooks.
template <int (*SVXBuiltinOwnerHooks::*Get)(), void (*SVXBuiltinOwnerHooks::*Put)(int)>
bool SV_Input(CInstance*, int, RValue* v) {
    auto put = g_BuiltinOwnerHooks.*Put;
    if (put != nullptr) put(Rounded(v));
    return true;
}
// Expands to two arguments, getter then setter, and so fills both middle places of an add call.
// The comma inside is meant.
#define KV_INPUT_ROW_(get, put)                                       \
    GV_Input<&SVXBuiltinOwnerHooks::get, &SVXBuiltinOwnerHooks::put>, \
        SV_Input<&SVXBuiltinOwnerHooks::get, &SVXBuiltinOwnerHooks::put>

bool GV_KeyboardLastChar(CInstance*, int, RValue* v) {
    // One UTF-8 character takes at most four bytes, so eight leave room for the closing zero.
    char text[8] = {};
    char* cursor = text;
    const int code = g_BuiltinOwnerHooks.charLast ? g_BuiltinOwnerHooks.charLast() : 0;
    // Code point 0 means no character yet; skipping it leaves the buffer empty. Otherwise the call
    // moves cursor past the bytes it wrote, and the terminator goes there.
    if (code != 0) utf8_add_char(&cursor, code);
    *cursor = 0;
    return Text(v, text);
}
bool SV_KeyboardLastChar(CInstance*, int, RValue* v) {
    const char* text = RValueText(v);
    // Only the first byte of the text is passed on: "AB" sends 65. A null text leaves the last
    // character as it was.
    if (text != nullptr && g_BuiltinOwnerHooks.setCharLast != nullptr)
        g_BuiltinOwnerHooks.setCharLast(static_cast<uint8_t>(text[0]));
    return true;
}
bool GV_KeyboardString(CInstance*, int, RValue* v) {
    return Text(v, g_BuiltinOwnerHooks.typedString ? g_BuiltinOwnerHooks.typedString() : nullptr);
}
bool SV_KeyboardString(CInstance*, int, RValue* v) {
    // Null is passed through rather than skipped, since the hook takes it as a request to empty
    // the typed text.
    if (g_BuiltinOwnerHooks.setTypedString != nullptr) g_BuiltinOwnerHooks.setTypedString(RValueText(v));
    return true;
}

// ---------------------------------------------------------------------------
// Captions, cursor, time and events
// ---------------------------------------------------------------------------

bool GV_CursorSprite(CInstance*, int, RValue* v) { return Real(v, Cursor_Sprite); }
bool SV_CursorSprite(CInstance*, int, RValue* v) {
    Cursor_Sprite = Rounded(v);
    return true;
}

// The flag's address is the template argument, so each of the three rows gets its own function
// bound to one global.
template <bool* Flag_>
bool GV_ShowFlag(CInstance*, int, RValue* v) {
    return Flag(v, *Flag_);
}
template <bool* Flag_>
bool SV_ShowFlag(CInstance*, int, RValue* v) {
    *Flag_ = Rounded(v) > 0;
    // Compares addresses, so this holds in the show_score row alone. It records that a script has
    // made a choice, whichever value was written.
    if (Flag_ == &Score_ShowCaption) Score_ShowCaptionSet = true;
    return true;
}

// A caption reads as a string sharing its text ("" before any was set); a
// value that is not a string leaves it as it was.
template <RValue* Caption>
bool GV_Caption(CInstance*, int, RValue* v) {
    // The kind test keeps the undefined starting value from reaching scripts, which would
    // otherwise see undefined where they expect a string.
    if (KindOf(Caption) != VALUE_STRING) return Text(v, "");
    COPY_RValue(v, Caption);
    return true;
}
template <RValue* Caption>
bool SV_Caption(CInstance*, int, RValue* v) {
    // A number or other kind is ignored without an error, so from the first string on, these
    // setters keep the caption a string.
    if (KindOf(v) == VALUE_STRING) COPY_RValue(Caption, v);
    return true;
}

bool GV_Fps(CInstance*, int, RValue* v) { return Real(v, Fps); }
bool GV_FpsReal(CInstance*, int, RValue* v) { return Real(v, g_curRoomFPS); }
// The division comes before the cast, so with a whole-number clock the remainder is dropped: 1999
// gives 1, not 1.999.
bool GV_CurrentTime(CInstance*, int, RValue* v) { return Real(v, double(Timing_Time() / 1000)); }

template <int tm::*Field, int Add>
bool GV_CurrentTm(CInstance*, int, RValue* v) {
    // Add makes up for how tm counts: years from 1900, so 124 reads as 2024, and months from 0, so
    // 2 reads as 3 for March. Weekdays keep 0 for Sunday. Each read asks for the time again, so
    // minute and second read one after the other can straddle a change.
    return Real(v, CurrentTimeToTM()->*Field + Add);
}

bool GV_EventType(CInstance*, int, RValue* v) { return Real(v, gamedata::Current_Event_Type); }
bool GV_EventNumber(CInstance*, int, RValue* v) { return Real(v, gamedata::Current_Event_Number); }
bool GV_EventObject(CInstance*, int, RValue* v) { return Ref(v, kRefObject, gamedata::Current_Object); }
bool GV_EventAction(CInstance*, int, RValue* v) { return Real(v, 0); }
bool GV_ErrorOccurred(CInstance*, int, RValue* v) { return Flag(v, gamedata::g_RuntimeErrorOccurred); }
bool SV_ErrorOccurred(CInstance*, int, RValue* v) {
    // The value is compared unrounded: 0.5 sets the flag, while 0.49 and negative values clear it.
    gamedata::g_RuntimeErrorOccurred = Real(v) >= 0.5;
    return true;
}
bool GV_ErrorLast(CInstance*, int, RValue* v) { return Text(v, Display_Error_Message_Get().c_str()); }
bool SV_ErrorLast(CInstance*, int, RValue* v) {
    // A value that yields no text leaves the stored message alone, and the write still counts as
    // done.
    if (const char* text = RValueText(v)) Display_Error_Message_Set(text);
    return true;
}

// ---------------------------------------------------------------------------
// Graphics and audio
// ---------------------------------------------------------------------------

bool GV_ApplicationSurface(CInstance*, int, RValue* v) {
    return Ref(v, kRefSurface, g_BuiltinOwnerHooks.applicationSurface ? g_BuiltinOwnerHooks.applicationSurface() : -1);
}
bool GV_FontTexturePageSize(CInstance*, int, RValue* v) {
    // Set as a 64-bit integer, unlike most numeric rows here, which answer through Real.
    VXSetInt64(v, g_nFontTextureSize);
    return true;
}
bool SV_FontTexturePageSize(CInstance*, int, RValue* v) {
    g_nFontTextureSize = VXGetInt32(v, 0);
    return true;
}
bool GV_AudioBusMain(CInstance*, int, RValue* v) {
    // A missing hook and an owner that has no bus yet both end as null, and so both read
    // undefined.
    VXObjectBase* bus = g_BuiltinOwnerHooks.mainAudioBus ? g_BuiltinOwnerHooks.mainAudioBus() : nullptr;
    if (bus == nullptr)
        VXSetUndefined(v);
    else
        VXSetObject(v, bus);
    return true;
}

// The comma fold makes one registration per K and runs them from left to right, so argument0 is
// added first and the rows keep their numeric order.
template <int... K>
void AddArguments(std::integer_sequence<int, K...>) {
    static const char* const names[] = {
        "argument0", "argument1", "argument2",  "argument3",  "argument4",  "argument5",  "argument6",  "argument7",
        "argument8", "argument9", "argument10", "argument11", "argument12", "argument13", "argument14", "argument15"};
    (Variable_BuiltIn_Add(names[K], GV_ArgumentK<K>, SV_ArgumentK<K>, true), ...);
}

}  // namespace

// The order of the calls is part of the contract: a row put in the middle moves all rows after it.
// With one id per row, argument_relative is at the start, argument 1 after it, argument0 to
// argument15 at 2 to 17, and argument_count at 18.
void InitGameGlobalVariables() {
    using F = EBuiltinRoomField;
    using W = EWrite;
    // Calls through this pointer cannot use default arguments, so each row spells out all four.
    auto add = Variable_BuiltIn_Add;
    add("argument_relative", GV_ArgumentRelative, nullptr, false);
    add("argument", GV_Argument, SV_Argument, true);
    // Adds sixteen rows at this point, between argument and argument_count.
    AddArguments(std::make_integer_sequence<int, kArgumentSlots>());
    add("argument_count", GV_ArgumentCount, nullptr, true);
    add("debug_mode", GV_DebugMode, nullptr, false);
    add("pointer_invalid", GV_PointerInvalid, nullptr, false);
    add("pointer_null", GV_PointerNull, nullptr, false);
    add("undefined", GV_Undefined, nullptr, false);
    add("NaN", GV_NaN, nullptr, false);
    add("infinity", GV_Infinity, nullptr, false);
    add("room", GV_Room, SV_Room, true);
    add("room_first", GV_RoomFirst, nullptr, false);
    add("room_last", GV_RoomLast, nullptr, false);
    add("transition_kind", GV_TransitionKind, SV_TransitionKind, true);
    add("transition_steps", GV_TransitionSteps, SV_Ignored, true);
    add("score", GV_Score, SV_Score, true);
    add("lives", GV_Lives, SV_Lives, true);
    add("health", GV_Health, SV_Health, true);
    add("game_id", GV_GameId, nullptr, false);
    add("game_display_name", GV_GameDisplayName, nullptr, false);
    add("game_project_name", GV_GameProjectName, nullptr, false);
    add("game_save_id", GV_GameSaveId, nullptr, false);
    add("working_directory", GV_WorkingDirectory, nullptr, false);
    add("temp_directory", GV_TempDirectory, nullptr, false);
    add("cache_directory", GV_CacheDirectory, nullptr, false);
    add("program_directory", GV_ProgramDirectory, nullptr, false);
    add("instance_count", GV_InstanceCount, nullptr, false);
    add("instance_id", GV_InstanceId, nullptr, false);
    add("room_width", GV_Setting<F::Width>, SV_Setting<F::Width, W::Rounded>, true);
    add("room_height", GV_Setting<F::Height>, SV_Setting<F::Height, W::Rounded>, true);
    add("room_caption", GV_RoomCaption, SV_RoomCaption, true);
    // Kept apart from the setting rows around it because it works on the game timer and can refuse
    // a value.
    add("room_speed", GV_RoomSpeed, SV_RoomSpeed, true);
    add("room_persistent", GV_Setting<F::Persistent>, SV_Setting<F::Persistent, W::Flag>, true);
    add("view_enabled", GV_Setting<F::ViewsEnabled>, SV_Setting<F::ViewsEnabled, W::Flag>, true);
    add("view_current", GV_ViewCurrent, nullptr, false);
    add("view_visible", GV_Setting<F::ViewVisible>, SV_Setting<F::ViewVisible, W::Flag>, true);
    add("view_xview", GV_Setting<F::ViewXView>, SV_Setting<F::ViewXView, W::Float>, true);
    add("view_yview", GV_Setting<F::ViewYView>, SV_Setting<F::ViewYView, W::Float>, true);
    add("view_wview", GV_Setting<F::ViewWView>, SV_Setting<F::ViewWView, W::Float>, true);
    add("view_hview", GV_Setting<F::ViewHView>, SV_Setting<F::ViewHView, W::Float>, true);
    add("view_xport", GV_Setting<F::ViewXPort>, SV_Setting<F::ViewXPort, W::Rounded>, true);
    add("view_yport", GV_Setting<F::ViewYPort>, SV_Setting<F::ViewYPort, W::Rounded>, true);
    add("view_wport", GV_Setting<F::ViewWPort>, SV_Setting<F::ViewWPort, W::Rounded>, true);
    add("view_hport", GV_Setting<F::ViewHPort>, SV_Setting<F::ViewHPort, W::Rounded>, true);
    add("view_angle", GV_Setting<F::ViewAngle>, SV_Setting<F::ViewAngle, W::Float>, true);
    add("view_hborder", GV_Setting<F::ViewHBorder>, SV_Setting<F::ViewHBorder, W::Rounded>, true);
    add("view_vborder", GV_Setting<F::ViewVBorder>, SV_Setting<F::ViewVBorder, W::Rounded>, true);
    add("view_hspeed", GV_Setting<F::ViewHSpeed>, SV_Setting<F::ViewHSpeed, W::Rounded>, true);
    add("view_vspeed", GV_Setting<F::ViewVSpeed>, SV_Setting<F::ViewVSpeed, W::Rounded>, true);
    add("view_object", GV_Setting<F::ViewObject>, SV_Setting<F::ViewObject, W::Rounded>, true);
    add("view_surface_id", GV_ViewSurfaceId, SV_ViewSurfaceId, true);
    add("view_camera", GV_ViewCamera, SV_Setting<F::ViewCamera, W::Rounded>, true);
    add("mouse_x", GV_MouseX, nullptr, false);
    add("mouse_y", GV_MouseY, nullptr, false);
    // The macro supplies both the getter and the setter, so this call has four arguments although
    // three are visible.
    add("mouse_button", KV_INPUT_ROW_(buttonCurrent, setButtonCurrent), true);
    add("mouse_lastbutton", KV_INPUT_ROW_(buttonLast, setButtonLast), true);
    add("keyboard_key", KV_INPUT_ROW_(keyCurrent, setKeyCurrent), true);
    add("keyboard_lastkey", KV_INPUT_ROW_(keyLast, setKeyLast), true);
    add("keyboard_lastchar", GV_KeyboardLastChar, SV_KeyboardLastChar, true);
    add("keyboard_string", GV_KeyboardString, SV_KeyboardString, true);
    add("cursor_sprite", GV_CursorSprite, SV_CursorSprite, true);
    add("show_score", GV_ShowFlag<&Score_ShowCaption>, SV_ShowFlag<&Score_ShowCaption>, true);
    add("show_lives", GV_ShowFlag<&Lives_ShowCaption>, SV_ShowFlag<&Lives_ShowCaption>, true);
    add("show_health", GV_ShowFlag<&Health_ShowCaption>, SV_ShowFlag<&Health_ShowCaption>, true);
    add("caption_score", GV_Caption<&Score_Caption>, SV_Caption<&Score_Caption>, true);
    add("caption_lives", GV_Caption<&Lives_Caption>, SV_Caption<&Lives_Caption>, true);
    add("caption_health", GV_Caption<&Health_Caption>, SV_Caption<&Health_Caption>, true);
    add("fps", GV_Fps, nullptr, false);
    add("fps_real", GV_FpsReal, nullptr, false);
    add("current_time", GV_CurrentTime, nullptr, false);
    add("current_year", GV_CurrentTm<&tm::tm_year, 1900>, nullptr, false);
    add("current_month", GV_CurrentTm<&tm::tm_mon, 1>, nullptr, false);
    add("current_day", GV_CurrentTm<&tm::tm_mday, 0>, nullptr, false);
    add("current_weekday", GV_CurrentTm<&tm::tm_wday, 0>, nullptr, false);
    add("current_hour", GV_CurrentTm<&tm::tm_hour, 0>, nullptr, false);
    add("current_minute", GV_CurrentTm<&tm::tm_min, 0>, nullptr, false);
    add("current_second", GV_CurrentTm<&tm::tm_sec, 0>, nullptr, false);
    add("event_type", GV_EventType, nullptr, false);
    add("event_number", GV_EventNumber, nullptr, false);
    add("event_object", GV_EventObject, nullptr, false);
    add("event_action", GV_EventAction, nullptr, false);
    add("error_occurred", GV_ErrorOccurred, SV_ErrorOccurred, true);
    add("error_last", GV_ErrorLast, SV_ErrorLast, true);
    add("application_surface", GV_ApplicationSurface, nullptr, false);
    add("font_texture_page_size", GV_FontTexturePageSize, SV_FontTexturePageSize, false);
    add("audio_bus_main", GV_AudioBusMain, nullptr, false);
}
