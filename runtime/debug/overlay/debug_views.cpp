/*
 * Keeps a table of references to script variables and draws Dear ImGui controls that show and
 * change them. Views, sections and controls form nested linked lists under one debug window, and
 * the Debug_Add functions append to the current section of the current view, making a default one
 * where there is none. Drawing walks down these lists; a control reads its value through
 * DBGRef::Get and writes a change back through DBGRef::Set. Button callbacks are queued, not run
 * in the middle of drawing. A section can also copy its values to the clipboard as JSON and paste
 * them back by reference name.
 */
#include "runtime/debug/overlay/debug_views.h"

#include <imgui.h>
#include <json-c/json.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/debug/overlay/overlay_windows.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/json/json.h"
#include "runtime/run/async_events.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/weak_ref.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/vxrvalue.h"
#include "runtime/stdlib/window_functions.h"
#include "runtime/game/instance.h"
#include "runtime/game/variable_access.h"

// The position in this table is the index a script's debug reference carries. Entries below
// g_numDbgRefs are in use or null, and null ones may be filled again; entries from there up to
// g_capacityDbgRefs are allocated and null.
DBGRef** g_ppDbgRefs = nullptr;
int32_t g_numDbgRefs = 0;
int32_t g_capacityDbgRefs = 0;
// Views, sections and controls all draw their ids from this one counter. DBGSection::Render and
// DBGView::Render push the id so that equal labels do not clash in Dear ImGui.
int32_t DBGControl::ms_globalID = 0;

namespace {

constexpr uint32_t kDebugViewFlags = 0x40000100u;

// The global object of the game whose objects the references' weak
// references point at: a later game's references start from nothing (D1).
VXObjectBase* g_refsGlobal = nullptr;

void ForgetTargetsOfAnotherGame() {
    // Target and NewObjectRef call this before they touch a weak reference, so a pointer from an
    // earlier game is never followed. The pointers are only dropped, not deleted, because the
    // CWeakRef objects were registered with the collector. References cleared this way can no
    // longer be read.
    if (g_refsGlobal == g_pGlobal) return;
    for (int i = 0; i < g_numDbgRefs; ++i)
        if (g_ppDbgRefs[i]) g_ppDbgRefs[i]->weak = nullptr;
    g_refsGlobal = g_pGlobal;
}

// Script errors are off while controls read and write (D5); the flags are
// restored afterwards.
class QuietErrors {
public:
    // Each instance saves the state it finds, so scopes can nest. Restoring the error flag as well
    // means that a failed read in a control leaves no trace for the script that runs next.
    QuietErrors() : m_occurred(Code_Error_Occured.load()), m_suppress(g_fSuppressErrors) { g_fSuppressErrors = true; }
    ~QuietErrors() {
        g_fSuppressErrors = m_suppress;
        Code_Error_Occured = m_occurred;
    }
    // A copy would restore the flags a second time, possibly after the code had moved on, so
    // copying is ruled out.
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    bool m_occurred;
    bool m_suppress;
};

// Takes ownership of the new reference and returns its slot. The first null entry is filled before
// the table grows, so slots that scripts already hold keep their meaning.
int NewRefSlot(DBGRef* ref) {
    int slot = -1;
    for (int i = 0; i < g_numDbgRefs; ++i)
        if (!g_ppDbgRefs[i]) {
            slot = i;
            break;
        }
    if (slot < 0) {
        if (g_numDbgRefs == g_capacityDbgRefs) {
            // Growth is by half with a floor of 10: an empty table gets 15 entries, then 22, then
            // 33.
            const int n = g_numDbgRefs > 10 ? g_numDbgRefs : 10;
            const int capacity = n + n / 2;
            auto** grown = static_cast<DBGRef**>(std::realloc(g_ppDbgRefs, sizeof(DBGRef*) * size_t(capacity)));
            // A failed realloc leaves the old block valid, so the table stays as it was. The
            // reference has no owner yet and is deleted here.
            if (!grown) {
                delete ref;
                return -1;
            }
            // realloc does not clear the added part, and entries past the used count have to read
            // as null.
            for (int i = g_capacityDbgRefs; i < capacity; ++i) grown[i] = nullptr;
            g_ppDbgRefs = grown;
            g_capacityDbgRefs = capacity;
        }
        slot = g_numDbgRefs++;
    }
    g_ppDbgRefs[slot] = ref;
    return slot;
}

// The suffix sets elements of one array apart: "list" with index 3 becomes "list@3". These names
// are also the keys of copied sections, so they have to be rebuilt the same way for a later paste
// to find its control.
std::string IndexedName(const std::string& name, int index) {
    return index >= 0 ? name + "@" + std::to_string(index) : name;
}

int NewObjectRef(const char* name, VXObjectBase* object, int slot, int index) {
    if (!object) return -1;
    // This has to come before the new reference is stored. Otherwise the next call to Target after
    // a change of game would clear the weak reference that was just made.
    ForgetTargetsOfAnotherGame();
    auto* ref = new DBGRef();
    ref->weak = new CWeakRef();
    // The link is made in both directions: the weak reference points at the object, and the object
    // records the weak reference. It is then registered with the collector, because nothing on the
    // script side refers to it.
    ref->weak->SetReference(object);
    object->AddWeakReference(ref->weak);
    AddGlobalObject(ref->weak);
    ref->slot = slot;
    ref->index = index;
    ref->name = name ? name : "";
    return NewRefSlot(ref);
}

// The array index a reference reads through its index reference.
bool IndexOf(DBGRef* indexRef, int* index) {
    // The index is read anew on every access, so a reference to list[i] follows the variable i. On
    // failure *index is left alone, and the callers rely on that for their fallback.
    VXRValue value;
    if (!indexRef->Get(&value)) return false;
    *index = INT32_RValue(&value);
    return true;
}

// Writes an element into the very array `array` holds (not a copy of it).
void WriteElement(RValue* array, int index, RValue* value) {
    // SET_RValue decides by the current owner whether an array may be changed in place. The
    // array's own owner is put in for the length of the write, so the change lands in shared
    // storage, and the previous owner is restored for the script code that follows.
    const int64_t saved = g_CurrentArrayOwner;
    if (array->pRefArray) g_CurrentArrayOwner = array->pRefArray->m_Owner;
    SET_RValue(array, value, nullptr, index);
    g_CurrentArrayOwner = saved;
}

bool ReadElement(RValue* array, int index, RValue* out) {
    // kDbgNoIndex asks for the whole value and skips the range check. Otherwise an array of length
    // 3 accepts 0 to 2, and anything else fails before GET_RValue is reached.
    if (index != kDbgNoIndex && (index < 0 || !array->pRefArray || index >= array->pRefArray->length)) return false;
    return GET_RValue(out, array, nullptr, index, false, false);
}

bool IsObject(const RValue& v) { return KindOf(&v) == VALUE_OBJECT && v.pObj != nullptr; }

// ---- Lists of the model ----

template <typename Owner, typename T>
void Append(Owner* owner, T* item) {
    // Works for any owner with first and last pointers. The item must not be in another list,
    // since its links are overwritten, and the owner takes over its lifetime: the destructors
    // delete what is still listed.
    item->prev = owner->last;
    item->next = nullptr;
    if (owner->last)
        owner->last->next = item;
    else
        owner->first = item;
    owner->last = item;
}

template <typename Owner, typename T>
void Unlink(Owner* owner, T* item) {
    // At either end of the list the owner's first or last pointer has to move instead of a
    // neighbour's link. The casts are needed because the links are declared with the common base
    // type.
    if (item->prev)
        item->prev->next = item->next;
    else
        owner->first = static_cast<T*>(item->next);
    if (item->next)
        item->next->prev = item->prev;
    else
        owner->last = static_cast<T*>(item->prev);
    // The links are cleared, so a caller that needs a neighbour, such as the one replacing a
    // deleted current view, must fetch it before calling this.
    item->next = item->prev = nullptr;
}

template <typename T>
T* Next(T* item) {
    // The cast holds because each list has one kind of item: the window lists views, and a view
    // lists sections.
    return static_cast<T*>(item->next);
}
template <typename T>
T* Prev(T* item) {
    return static_cast<T*>(item->prev);
}

// The argument is only compared, not dereferenced, so scripts may pass a pointer to something
// already deleted. FindSection and FindControl work in the same way.
DBGView* FindView(const void* view) {
    KVDebugViewControl* window = DebugViewWindow();
    for (DBGView* v = window->first; v; v = Next(v))
        if (v == view) return v;
    return nullptr;
}

DBGSection* FindSection(const void* section) {
    KVDebugViewControl* window = DebugViewWindow();
    for (DBGView* v = window->first; v; v = Next(v))
        for (DBGSection* s = v->first; s; s = Next(s))
            if (s == section) return s;
    return nullptr;
}

// Also hands back the section that holds the control, because a control has no owner pointer and
// Unlink needs its list. *in is written only when the control is found.
DBGControl* FindControl(const void* control, DBGSection** in) {
    KVDebugViewControl* window = DebugViewWindow();
    for (DBGView* v = window->first; v; v = Next(v))
        for (DBGSection* s = v->first; s; s = Next(s))
            for (DBGControl* c = s->first; c; c = c->next)
                if (c == control) {
                    *in = s;
                    return c;
                }
    return nullptr;
}

// Bits are only added, so display flags set elsewhere stay on.
void ShowDebugViews() { GraphicsPerf::ms_DisplayFlags |= kDebugViewFlags; }

DBGView* CurrentView() {
    KVDebugViewControl* window = DebugViewWindow();
    // Debug_AddView sets the window's current view itself, which is why the pointer is read again
    // after the call.
    if (!window->current) Debug_AddView("Default", true, -1, -1, 500, 400);
    return window->current;
}

DBGSection* CurrentSection() {
    DBGView* view = CurrentView();
    if (!view->current) {
        // The owner has to be set here as well as in Debug_AddSection, because Debug_DeleteSection
        // goes through it to reach the view's list.
        auto* section = new DBGSection("Default", true);
        section->owner = view;
        Append(view, section);
        view->current = section;
    }
    return view->current;
}

// The section owns the control from here on. Every Debug_Add function for a control ends here, so
// adding one also turns the display of debug views on.
DBGControl* AddControl(DBGControl* control) {
    Append(CurrentSection(), control);
    ShowDebugViews();
    return control;
}

// The reference may be null only when a label is given, as the fallback reads its name. The
// DBGText constructor tests for that before calling.
const char* LabelOr(const char* label, const DBGRef* ref) { return label ? label : ref->name.c_str(); }

// The value's text as a watch shows it.
bool ValueText(DBGRef* ref, std::string* out) {
    // False means that the value could not be read, and callers then show their own text. An unset
    // variable counts as read and is shown as "unset".
    if (!ref) return false;
    QuietErrors quiet;
    VXRValue value;
    if (!ref->Get(&value)) return false;
    if (KindOf(&value) == VALUE_UNSET) {
        *out = "unset";
        return true;
    }
    VXValueText text(value);
    *out = text.c_str();
    return true;
}

double ReadReal(DBGRef* ref, double fallback, bool* ok) {
    QuietErrors quiet;
    VXRValue value;
    *ok = ref->Get(&value);
    // The fallback covers only a failed read, and *ok tells it apart from a variable that really
    // holds that number.
    if (!*ok) return fallback;
    return VXGetRealNoErr(&value, 0);
}

void WriteReal(DBGRef* ref, double d) {
    QuietErrors quiet;
    // Sliders store a real even when they work in whole numbers, so a variable that held an
    // integer becomes a real once its slider is moved.
    RValue v = RealRValue(d);
    ref->Set(&v);
}

// A slider's whole number of a real: truncated, NaN 0, held to int's range.
int ToInt(double d) {
    // Only NaN is unequal to itself. It and the two limits are handled before the cast because
    // converting a double outside int's range is undefined in C++. So 3.9 gives 3, -3.9 gives -3
    // and 1e12 gives 2147483647.
    if (!(d == d)) return 0;
    if (d >= 2147483647.0) return 2147483647;
    if (d <= -2147483648.0) return int(-2147483647 - 1);
    return int(d);
}

// The hidden Dear ImGui label of a control's widget.
struct HiddenLabel {
    // Dear ImGui does not show text after "##" but still uses it for the widget's identity. The
    // control's address keeps that identity the same from one drawing to the next while the
    // control lives.
    explicit HiddenLabel(const void* control) { std::snprintf(text, sizeof text, "##%p", control); }
    char text[32];
};

// Leaves the cursor in the second column. Each Render that calls this must finish with one more
// NextColumn, or the labels and widgets after it swap sides.
void LabelColumn(const std::string& label) {
    ImGui::TextUnformatted(label.c_str());
    ImGui::NextColumn();
}

// A clipboard member's JSON value as a script value.
bool JsonToValue(json_object* value, RValue* out) {
    // The member is written out as text and parsed again, so pasted values go through the same
    // JSON reader the runtime uses elsewhere. The text belongs to the JSON object and must not be
    // freed here.
    const char* text = json_object_to_json_string_ext(value, JSON_C_TO_STRING_PLAIN);
    return text && JsonParse(out, text);
}

// A reference that cannot be read is left out of the copy. The object takes ownership of the
// encoded value, and a second control with the same reference name replaces the first one's entry.
void AddMember(json_object* object, DBGRef* ref) {
    if (!ref) return;
    QuietErrors quiet;
    VXRValue value;
    if (!ref->Get(&value)) return;
    json_object_object_add(object, ref->name.c_str(), EncodeValue(nullptr, &value));
}

// Each control is offered every member and reacts only when the key equals its reference's name
// exactly. A value that fails to convert leaves the variable unchanged.
void TakeMember(DBGRef* ref, const char* key, json_object* value) {
    if (!ref || ref->name != key) return;
    QuietErrors quiet;
    VXRValue converted;
    if (JsonToValue(value, &converted)) ref->Set(&converted);
}

// The callback is read and tested at the moment of the press, so it may have changed since the
// button was added. It is passed to AddAsyncMethod because calling it here would run script code
// between Dear ImGui calls, where it could delete the view being drawn.
void QueueCall(DBGRef* ref) {
    VXRValue callback;
    QuietErrors quiet;
    if (ref && ref->Get(&callback) && RValue_IsCallable(&callback)) AddAsyncMethod(callback, nullptr);
}

// Makes the same test as QueueCall without queuing anything, so the buttons can tell beforehand
// whether a press would have an effect.
bool Callable(DBGRef* ref) {
    QuietErrors quiet;
    VXRValue callback;
    return ref && ref->Get(&callback) && RValue_IsCallable(&callback);
}

void ClipboardSet(const std::string& text) {
    RValue result, arg;
    SetUndefined(&result);
    SetUndefined(&arg);
    // The argument owns the new string, so it is released after the built-in has run, as is the
    // result.
    VXCreateString(&arg, text.c_str());
    F_ClipboardSetText(result, nullptr, nullptr, 1, &arg);
    FREE_RValue(&arg);
    FREE_RValue(&result);
}

bool ClipboardGet(std::string* text) {
    RValue result;
    SetUndefined(&result);
    F_ClipboardHasText(result, nullptr, nullptr, 0, nullptr);
    // The built-in's answer is read as a number, and anything above 0.5 counts as true. *text is
    // left untouched when the clipboard holds no text.
    const bool has = result.val > 0.5;
    FREE_RValue(&result);
    if (!has) return false;
    F_ClipboardGetText(result, nullptr, nullptr, 0, nullptr);
    // The text lies inside the result value, so it has to be copied out before that value is
    // released.
    const char* t = RValueText(&result);
    *text = t ? t : "";
    FREE_RValue(&result);
    return true;
}

}  // namespace

// ---- References ----

DBGRef* DbgRefAt(int slot) { return slot >= 0 && slot < g_numDbgRefs ? g_ppDbgRefs[slot] : nullptr; }

VXObjectBase* DBGRef::Target() {
    // Has to come first: after a change of game the weak reference would lead to an object of the
    // earlier one.
    ForgetTargetsOfAnotherGame();
    VXObjectBase* target = weak ? weak->GetReference() : nullptr;
    // A destroyed instance is gone for its references, though not yet collected.
    if (target && target->m_kind == OBJECT_KIND_INSTANCE &&
        (static_cast<CInstance*>(target)->m_Instflags & INSTANCE_FLAG_MARKED) != 0)
        return nullptr;
    return target;
}

// A reference with a parent reads the parent first and then picks a part of that value. If the
// parent refers to a variable holding [5, 6, 7] and this reference has index 1, the parent yields
// the array and ReadElement returns 6. Chains of any depth resolve by recursion, and one failing
// link makes the whole read fail.
bool DBGRef::Get(RValue* out) {
    if (parent) {
        VXRValue holder;
        if (!parent->Get(&holder)) return false;
        // An index reference comes before the fixed index and works on arrays only. If it cannot
        // be read there is no fallback in this branch.
        if (indexRef) {
            int i = 0;
            if (KindOf(&holder) != VALUE_ARRAY || !IndexOf(indexRef, &i)) return false;
            return ReadElement(&holder, i, out);
        }
        // What the parent holds decides how this reference is applied: an array uses the index,
        // while a struct uses the variable slot, with the index inside that variable. The choice
        // is made on each read because the parent's value may change its kind.
        if (KindOf(&holder) == VALUE_ARRAY) return ReadElement(&holder, index, out);
        if (IsObject(holder)) return Variable_GetValue_Direct(holder.pObj, slot, index, out);
        return false;
    }
    int i = index;
    // Here a failed index read falls back to the stored index. Debug_CreateRefDBIndex stores
    // kDbgNoIndex, so its references then give the whole variable.
    if (indexRef && !IndexOf(indexRef, &i)) i = index;
    VXObjectBase* target = Target();
    return target && Variable_GetValue_Direct(target, slot, i, out);
}

// Follows the same branches as Get, so a control writes to the place it has just read.
bool DBGRef::Set(RValue* value) {
    if (parent) {
        VXRValue holder;
        // The holder refers to the same array storage as the parent's variable. Writing an element
        // through it is therefore enough, and nothing has to be stored back into the parent.
        if (!parent->Get(&holder)) return false;
        if (indexRef) {
            int i = 0;
            // Only negative indices are refused. Unlike a read, an index past the end is passed on
            // to SET_RValue.
            if (KindOf(&holder) != VALUE_ARRAY || !IndexOf(indexRef, &i) || i < 0) return false;
            WriteElement(&holder, i, value);
            return true;
        }
        if (KindOf(&holder) == VALUE_ARRAY) {
            // Without an index this reference stands for the parent's whole value, so the write
            // goes to the parent, which replaces the array.
            if (index == kDbgNoIndex) return parent->Set(value);
            if (index < 0) return false;
            WriteElement(&holder, index, value);
            return true;
        }
        if (IsObject(holder)) return Variable_SetValue_Direct(holder.pObj, slot, index, value);
        return false;
    }
    int i = index;
    if (indexRef && !IndexOf(indexRef, &i)) i = index;
    VXObjectBase* target = Target();
    return target && Variable_SetValue_Direct(target, slot, i, value);
}

int Debug_CreateRef(const char* name, VXObjectBase* object, int slot, int index) {
    return NewObjectRef(IndexedName(name ? name : "", index).c_str(), object, slot, index);
}

int Debug_CreateRefDBIndex(const char* name, VXObjectBase* object, int slot, int indexRefSlot) {
    DBGRef* indexRef = DbgRefAt(indexRefSlot);
    if (!indexRef) return -1;
    // The name joins both parts: variable "list" with an index reference named "i" gives "list@i".
    // Both the label and the clipboard key thus show that the index varies.
    const int made = NewObjectRef((std::string(name ? name : "") + "@" + indexRef->name).c_str(), object, slot,
                                  kDbgNoIndex);
    // The index reference is attached afterwards because NewObjectRef knows only fixed indices. It
    // is a borrowed pointer, so that reference must live as long as this one.
    if (made >= 0) g_ppDbgRefs[made]->indexRef = indexRef;
    return made;
}

int Debug_CreateRef(int parentSlot, int index) {
    DBGRef* parent = DbgRefAt(parentSlot);
    if (!parent) return -1;
    auto* ref = new DBGRef();
    ref->parent = parent;
    // -1 stands for no member slot, as this form is meant for a parent that holds an array.
    ref->slot = -1;
    ref->index = index;
    ref->name = IndexedName(parent->name, index);
    return NewRefSlot(ref);
}

// The slot is used when the parent holds a struct and the index when it holds an array or when the
// member itself is one. Both are stored, since the parent's value is not looked at here.
int Debug_CreateRef(int parentSlot, int slot, int index) {
    DBGRef* parent = DbgRefAt(parentSlot);
    if (!parent) return -1;
    auto* ref = new DBGRef();
    ref->parent = parent;
    ref->slot = slot;
    ref->index = index;
    ref->name = IndexedName(parent->name, index);
    return NewRefSlot(ref);
}

int Debug_CreateRef2(int parentSlot, int indexRefSlot) {
    DBGRef* parent = DbgRefAt(parentSlot);
    DBGRef* indexRef = DbgRefAt(indexRefSlot);
    // Both slots are checked before anything is allocated, because a name is built from both
    // references and each access goes through them.
    if (!parent || !indexRef) return -1;
    auto* ref = new DBGRef();
    ref->parent = parent;
    ref->indexRef = indexRef;
    ref->slot = -1;
    ref->name = parent->name + "@" + indexRef->name;
    return NewRefSlot(ref);
}

// ---- Views and sections ----

DBGControl::DBGControl(int32_t full) : fullWidth(full), id(ms_globalID++) {}

DBGView::DBGView(const char* viewName, bool isVisible, int px, int py, int w, int h)
    : DBGControl(0), name(viewName ? viewName : ""), visible(isVisible), x(px), y(py), width(w), height(h) {}

DBGView::~DBGView() {
    // The successor is read before the delete, as the links go with the section. Nothing is
    // unlinked from the window here; Debug_DeleteView does that first.
    for (DBGSection* s = first; s;) {
        DBGSection* after = Next(s);
        delete s;
        s = after;
    }
}

DBGSection::DBGSection(const char* sectionName, bool isOpen)
    : DBGControl(0), name(sectionName ? sectionName : ""), open(isOpen) {}

DBGSection::~DBGSection() {
    // The section owns its controls but not the references they use, which stay in the table for
    // other controls and scripts.
    for (DBGControl* c = first; c;) {
        DBGControl* after = c->next;
        delete c;
        c = after;
    }
}

KVDebugViewControl::KVDebugViewControl() : KVDebugWindowBase("DebugView", 0x100) {}

void KVDebugViewControl::Render() {
    for (DBGView* v = first; v; v = Next(v)) v->Render();
}

// Finds the window by its type in the overlay's list and remembers it, so the search stops after
// the first success. The window must therefore outlive every later call.
KVDebugViewControl* DebugViewWindow() {
    static KVDebugViewControl* window = nullptr;
    if (!window) {
        for (KVDebugWindowBase* w = EnsureOverlayWindows(); w; w = w->next)
            if (auto* found = dynamic_cast<KVDebugViewControl*>(w)) window = found;
    }
    return window;
}

DBGView* Debug_AddView(const char* name, bool visible, int x, int y, int width, int height) {
    KVDebugViewControl* window = DebugViewWindow();
    auto* view = new DBGView(name, visible, x, y, width, height);
    Append(window, view);
    // Becoming current at once is what lets a script add a view and then its sections without
    // naming the view again.
    window->current = view;
    ShowDebugViews();
    return view;
}

DBGSection* Debug_AddSection(const char* name, bool open) {
    DBGView* view = CurrentView();
    auto* section = new DBGSection(name, open);
    // Without the owner, Debug_DeleteSection could not reach the list this section is in.
    section->owner = view;
    Append(view, section);
    view->current = section;
    ShowDebugViews();
    return section;
}

bool Debug_ViewExists(const void* view) { return view && FindView(view) != nullptr; }
bool Debug_SectionExists(const void* section) { return section && FindSection(section) != nullptr; }
bool Debug_ControlExists(const void* control) {
    DBGSection* in = nullptr;
    return control && FindControl(control, &in) != nullptr;
}

bool Debug_SetView(void* view) {
    DBGView* found = FindView(view);
    if (!found) return false;
    // The view keeps its own current section, so switching back to it carries on where controls
    // were last added.
    DebugViewWindow()->current = found;
    return true;
}

bool Debug_SetSection(void* section) {
    DBGSection* found = section ? FindSection(section) : nullptr;
    if (!found) return false;
    KVDebugViewControl* window = DebugViewWindow();
    DBGView* view = found->owner ? found->owner : window->current;
    if (!view) return false;
    window->current = view;
    // The walk confirms that the section is really in this view's list before it becomes current
    // there.
    for (DBGSection* s = view->first; s; s = Next(s))
        if (s == found) {
            view->current = found;
            return true;
        }
    return false;
}

bool Debug_DeleteView(void* view) {
    DBGView* found = FindView(view);
    if (!found) return false;
    KVDebugViewControl* window = DebugViewWindow();
    // The successor takes over, or else the predecessor, or null for the last view, after which
    // CurrentView makes a new default. This must come before Unlink, which clears the links it
    // reads.
    if (window->current == found) window->current = Next(found) ? Next(found) : Prev(found);
    Unlink(window, found);
    delete found;
    return true;
}

bool Debug_DeleteSection(void* section) {
    DBGSection* found = FindSection(section);
    if (!found) return false;
    DBGView* view = found->owner;
    // The same replacement as for views, within one view: deleting the middle of three current
    // sections makes the third one current.
    if (view->current == found) view->current = Next(found) ? Next(found) : Prev(found);
    Unlink(view, found);
    delete found;
    return true;
}

void Debug_DeleteControl(void* control) {
    DBGSection* in = nullptr;
    DBGControl* found = FindControl(control, &in);
    if (!found) return;
    // No current pointer refers to a control, so unlinking it is all that is needed before the
    // delete.
    Unlink(in, found);
    delete found;
}

// ---- Controls ----

DBGValueControl::DBGValueControl(const char* controlLabel, DBGRef* reference, int32_t full)
    : DBGControl(full), label(LabelOr(controlLabel, reference)), ref(reference) {}

void DBGValueControl::CopyToClipboard(json_object* object) { AddMember(object, ref); }
void DBGValueControl::CopyFromClipboard(const char* key, json_object* value) { TakeMember(ref, key, value); }

DBGSlider::DBGSlider(const char* controlLabel, DBGRef* reference, double lo, double hi, double s)
    : DBGValueControl(controlLabel, reference), minimum(lo), maximum(hi), step(s) {}

// Drawing is left to DBGSlider::Render; the flag set here makes it work in whole numbers.
DBGSliderInt::DBGSliderInt(const char* controlLabel, DBGRef* reference, int lo, int hi, int s)
    : DBGSlider(controlLabel, reference, lo, hi, s) {
    integer = true;
}

void DBGSlider::Render() {
    LabelColumn(label);
    const HiddenLabel hidden(this);
    bool ok = false;
    const double value = ReadReal(ref, 0, &ok);
    // An unreadable slider is still drawn but greyed out, so the layout stays put. Each
    // BeginDisabled needs the matching EndDisabled below, and both depend on the same ok.
    if (!ok) ImGui::BeginDisabled();
    if (Stepped()) {
        // With a step, the widget moves over step counts and not over values. For limits 0 and 10
        // with step 2.5, top is 4 and a value of 5 sits at position 2; dragging to position 3
        // writes 3 * 2.5 + 0 = 7.5.
        const int top = ToInt((maximum - minimum) / step);
        int position = ToInt((value - minimum) / step);
        char format[64];
        // The shown text is the value itself (no conversion in the format).
        if (integer)
            std::snprintf(format, sizeof format, "%d", ToInt(value));
        else
            std::snprintf(format, sizeof format, "%.3f", value);
        // The test of ok comes after the widget, so the slider is drawn in either case but only a
        // readable reference is written. For an integer slider with minimum 1 and step 2, position
        // 3 writes 1 + 6 = 7.
        if (ImGui::SliderInt(hidden.text, &position, 0, top, format) && ok)
            WriteReal(ref, integer ? double(ToInt(minimum)) + double(ToInt(position * step)) : position * step + minimum);
    } else if (integer) {
        int current = ToInt(value);
        if (ImGui::SliderInt(hidden.text, &current, ToInt(minimum), ToInt(maximum), "%d") && ok) WriteReal(ref, current);
    } else {
        // Dear ImGui takes limits within half the double range.
        const double lo = std::fmax(minimum, -DBL_MAX / 2), hi = std::fmin(maximum, DBL_MAX / 2);
        // The widget edits a local copy, and the variable is written only when SliderScalar
        // reports a change.
        double current = value;
        if (ImGui::SliderScalar(hidden.text, ImGuiDataType_Double, &current, &lo, &hi, "%.3f") && ok)
            WriteReal(ref, current);
    }
    if (!ok) {
        ImGui::EndDisabled();
        // An unreadable slider shows ReadReal's fallback of 0 as "0.000" beside the disabled
        // widget.
        ImGui::Text("%.3f", value);
    }
    ImGui::NextColumn();
}

// Splits at commas and numbers the items as it goes; one without a value gets the previous value
// plus one. "Red,Green:5,Blue" gives the names Red, Green, Blue and the values 0, 5, 6.
void DBGDropDown::ParseElements(const char* text, std::vector<std::string>& outNames, std::vector<int64_t>& outValues) {
    outNames.clear();
    outValues.clear();
    const std::string all = text ? text : "";
    int64_t next = 0;
    size_t start = 0;
    while (true) {
        const size_t comma = all.find(',', start);
        std::string item = all.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // A value part is ':' and a whole decimal number; anything else is
        // part of the name.
        const size_t colon = item.rfind(':');
        // The last colon was searched for, so "a:b:3" keeps the name "a:b" and takes the value 3.
        int64_t value = next;
        if (colon != std::string::npos) {
            const char* digits = item.c_str() + colon + 1;
            char* end = nullptr;
            const long long parsed = std::strtoll(digits, &end, 10);
            // At least one digit must be read and nothing may follow it. "x:" and "x:3b" therefore
            // stay whole as names and get the running value.
            if (end != digits && *end == '\0') {
                value = parsed;
                item.erase(colon);
            }
        }
        outNames.push_back(item);
        outValues.push_back(value);
        next = value + 1;
        // The end is tested after the item is stored, so empty text still gives one empty item
        // with value 0, and a trailing comma adds an empty last item.
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

DBGDropDown::DBGDropDown(const char* controlLabel, DBGRef* reference, const char* text)
    : DBGValueControl(controlLabel, reference), options(text ? text : "") {
    // names and intValues come out equally long, so one count serves for both.
    ParseElements(options.c_str(), names, intValues);
    count = int32_t(names.size());
}

DBGDropDown::DBGDropDown(const char* controlLabel, DBGRef* reference, int n, const char* const* itemNames,
                         const RValue* values)
    : DBGValueControl(controlLabel, reference), count(n < 0 ? 0 : n), scriptValues(true) {
    // A null name becomes an empty one, which keeps names as long as the values and the indices in
    // step.
    for (int i = 0; i < count; ++i) names.emplace_back(itemNames && itemNames[i] ? itemNames[i] : "");
    // The values live in the cells of a struct the collector keeps (while
    // the game that made them lasts).
    RValue h{};
    VXSetInstance(&h);
    holder = h.pObj;
    holderGlobal = g_pGlobal;
    AddGlobalObject(holder);
    // Each value is stored in the cell numbered like its item, which is how Value finds it again.
    // The caller may release its own array after this.
    for (int i = 0; i < count; ++i) holder->Add(i, values[i], 0);
}

DBGDropDown::~DBGDropDown() {
    // After a change of game the holder belongs to the earlier one, so its pointer is not used at
    // all.
    if (holder && holderGlobal == g_pGlobal) RemoveGlobalObject(holder);
}

bool DBGDropDown::Value(int item, RValue* out) {
    // The same guard as in the destructor: a drop-down that outlives its game still shows its
    // names but no longer yields values.
    if (!holder || holderGlobal != g_pGlobal) return false;
    RValue* cell = holder->InternalReadVXVar(item);
    if (!cell) return false;
    COPY_RValue(out, cell);
    return true;
}

// Finds the item whose value equals the variable's. With duplicates the first one wins. With no
// match, or when the variable cannot be read, it returns 0, so the first item looks selected
// although nothing has been written.
int DBGDropDown::Selected() {
    QuietErrors quiet;
    VXRValue value;
    if (!ref->Get(&value)) return 0;
    for (int i = 0; i < count; ++i) {
        if (!scriptValues) {
            if (VXGetRealNoErr(&value, 0) == double(intValues[size_t(i)])) return i;
            continue;
        }
        VXRValue item;
        // Script values may be of any kind, so they are compared with the runtime's own comparison
        // and its epsilon, not as plain numbers.
        if (Value(i, &item) && VXCompareVal(item, value, g_KVLMathEpsilon, false) == 0) return i;
    }
    return 0;
}

void DBGDropDown::Choose(int item) {
    // Also covers a drop-down without items, where no index is valid.
    if (item < 0 || item >= count) return;
    QuietErrors quiet;
    if (!scriptValues) {
        // Options given as text are written as reals, although they were parsed as whole numbers.
        RValue v = RealRValue(double(intValues[size_t(item)]));
        ref->Set(&v);
        return;
    }
    VXRValue v;
    if (Value(item, &v)) ref->Set(&v);
}

void DBGDropDown::Render() {
    LabelColumn(label);
    const HiddenLabel hidden(this);
    VXRValue probe;
    bool ok;
    {
        // The inner scope ends the error suppression before any Dear ImGui call is made.
        QuietErrors quiet;
        ok = ref->Get(&probe);
    }
    int selected = Selected();
    if (!ok) ImGui::BeginDisabled();
    // The lambda captures nothing, so it converts to the plain function pointer that Combo takes,
    // and the control reaches it through the data argument. The returned pointers stay valid
    // because names does not change after construction.
    auto getter = [](void* data, int i, const char** out) {
        *out = static_cast<DBGDropDown*>(data)->names[size_t(i)].c_str();
        return true;
    };
    // The 4 limits the open list to the height of four items; the rest are reached by scrolling.
    if (ImGui::Combo(hidden.text, &selected, getter, this, count, 4) && ok) Choose(selected);
    if (!ok) {
        ImGui::EndDisabled();
        ImGui::TextUnformatted(count > 0 ? names[0].c_str() : "");
    }
    ImGui::NextColumn();
}

void DBGWatch::Render() {
    LabelColumn(label);
    std::string text;
    if (!ValueText(ref, &text)) text = "Unable to evaluate";
    ImGui::TextUnformatted(text.c_str());
    ImGui::NextColumn();
}

void DBGSameLine::Render() { ImGui::SameLine(); }

DBGButton::DBGButton(const char* controlLabel, DBGRef* reference, int w, int h)
    : DBGValueControl(controlLabel, reference, 1), width(w), height(h) {}

// Buttons pass a full width of 1 and are drawn in a single column, so there is no label column to
// fill or leave. Equal labels do not clash, because the section pushes each control's id.
void DBGButton::Render() {
    const bool ok = Callable(ref);
    if (!ok) ImGui::BeginDisabled();
    if (ImGui::Button(label.c_str(), ImVec2(float(width), float(height))) && ok) QueueCall(ref);
    if (!ok) ImGui::EndDisabled();
}

DBGSprite::DBGSprite(const char* controlLabel, DBGRef* sprite, DBGRef* frame, int w, int h)
    : DBGControl(0), label(LabelOr(controlLabel, sprite)), spriteRef(sprite), frameRef(frame), width(w), height(h) {}

// Turns the two references into a sprite and one of its frames. Both have to be readable, and the
// sprite must exist and have frames.
bool DBGSprite::Resolve(int* spriteIndex, int* frame, int* frameCount) {
    QuietErrors quiet;
    VXRValue s, f;
    if (!spriteRef->Get(&s) || !frameRef->Get(&f)) return false;
    const CSprite* sprite = Sprite_Data(INT32_RValue(&s));
    if (!sprite || sprite->m_numFrames <= 0) return false;
    *spriteIndex = sprite->m_index;
    *frameCount = sprite->m_numFrames;
    // The frame wraps round in both directions. With 4 frames, 9 gives 1; for -1 the C++ remainder
    // is -1, and adding 4 gives 3. The check above rules out a division by zero.
    int n = INT32_RValue(&f) % sprite->m_numFrames;
    if (n < 0) n += sprite->m_numFrames;
    *frame = n;
    return true;
}

void DBGSprite::CopyToClipboard(json_object* object) {
    AddMember(object, spriteRef);
    AddMember(object, frameRef);
}

void DBGSprite::CopyFromClipboard(const char* key, json_object* value) {
    TakeMember(spriteRef, key, value);
    TakeMember(frameRef, key, value);
}

namespace {

// A frame's place on its texture page, or false when it has none.
struct FrameImage {
    // Positions and sizes are in pixels of the texture page. Multiplying them by invW and invH
    // gives the 0 to 1 coordinates Dear ImGui expects.
    ImTextureID texture = nullptr;
    float x = 0, y = 0, cw = 0, ch = 0, ox = 0, oy = 0, invW = 0, invH = 0;
};

bool FrameImageOf(int spriteIndex, int frame, FrameImage* out) {
    const CSprite* sprite = Sprite_Data(spriteIndex);
    // Only the upper bound of the frame is tested, because Resolve has already brought it to zero
    // or above.
    if (!sprite || !sprite->m_ppTPE || frame >= sprite->m_numTPE || !sprite->m_ppTPE[frame]) return false;
    const VXTPageEntry* tpe = sprite->m_ppTPE[frame];
    const RTexture* page = GR_Texture_Get_NoLoad(tpe->texturePage);
    // A page that is not loaded yields no image. The crop width must be positive because the
    // callers divide by it to keep the proportions.
    if (!page || !page->texture || tpe->cropWidth <= 0) return false;
    out->texture = static_cast<ImTextureID>(page->texture);
    out->x = tpe->x;
    out->y = tpe->y;
    out->cw = tpe->cropWidth;
    out->ch = tpe->cropHeight;
    out->ox = tpe->xOffset;
    out->oy = tpe->yOffset;
    out->invW = page->invTexWidth;
    out->invH = page->invTexHeight;
    return true;
}

}  // namespace

void DBGSprite::Render() {
    LabelColumn(label);
    int index = 0, frame = 0, frames = 0;
    if (Resolve(&index, &frame, &frames)) {
        // The name and frame number are shown even when the image itself is not available.
        ImGui::Text("%s - frame %d/%d", Sprite_Name(index), frame, frames);
        FrameImage image;
        if (FrameImageOf(index, frame, &image)) {
            const float w = width > 0 ? float(width) : image.cw;
            // Without a given height the image's proportions are kept: a 64 by 32 frame drawn 128
            // wide becomes 64 high.
            const float h = height > 0 ? float(height) : float(int(image.ch * w / image.cw));
            const ImVec2 c = ImGui::GetCursorPos();
            ImGui::SetCursorPos(ImVec2(c.x + image.ox, c.y + image.oy));
            ImGui::Image(image.texture, ImVec2(w, h), ImVec2(image.x * image.invW, image.y * image.invH),
                         ImVec2((image.x + image.cw) * image.invW, (image.y + image.ch) * image.invH));
            // The cursor is set from the position saved before drawing, so the frame's offset does
            // not shift what follows.
            ImGui::SetCursorPos(ImVec2(c.x + w, c.y + h));
        }
    }
    ImGui::NextColumn();
}

DBGSpriteButton::DBGSpriteButton(DBGRef* callback, DBGRef* sprite, DBGRef* frame, int w, int h, int l, int t,
                                 int sw, int sh, uint32_t bg, uint32_t tintColour)
    : DBGSprite(nullptr, sprite, frame, w, h),
      callbackRef(callback),
      left(l),
      top(t),
      sourceWidth(sw),
      sourceHeight(sh),
      background(bg),
      tint(tintColour) {
    // The base class first takes the sprite's name as the label; the control's own address then
    // replaces it. This label is not shown and serves only as the identity pushed in Render.
    char identity[32];
    std::snprintf(identity, sizeof identity, "#%p", static_cast<void*>(this));
    label = identity;
}

void DBGSpriteButton::Render() {
    int index = 0, frame = 0, frames = 0;
    // Unlike the plain button, this one is not greyed out: if the callback or the sprite cannot be
    // resolved, nothing is drawn.
    if (!Callable(callbackRef) || !Resolve(&index, &frame, &frames)) return;
    FrameImage image;
    if (!FrameImageOf(index, frame, &image)) return;
    const float l = float(left), t = float(top);
    float sw = sourceWidth > 0 ? float(sourceWidth) : image.cw;
    // The source area is cut off at the image's edge. With an image 64 wide, a left of 48 and a
    // source width of 32 would reach 80, so 16 remain.
    if (l + sw > image.cw) sw = image.cw - l;
    float sh = sourceHeight > 0 ? float(sourceHeight) : image.ch;
    if (t + sh > image.ch) sh = image.ch - t;
    const float w = width > 0 ? float(width) : image.cw;
    // The height follows the proportions of the whole frame, even when only part of it is shown.
    const float h = height > 0 ? float(height) : float(int(image.ch * w / image.cw));
    const ImVec2 c = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(c.x + image.ox + (l > image.cw ? 0 : l), c.y + image.oy + (t > image.ch ? 0 : t)));
    ImGui::PushID(label.c_str());
    // The -1 asks Dear ImGui for the style's own frame padding. The pushed label keeps buttons
    // that share a texture apart.
    const bool pressed = ImGui::ImageButton(
        image.texture, ImVec2(w, h), ImVec2((image.x + l) * image.invW, (image.y + t) * image.invH),
        ImVec2((image.x + l + sw) * image.invW, (image.y + t + sh) * image.invH), -1,
        ImGui::ColorConvertU32ToFloat4(background), ImGui::ColorConvertU32ToFloat4(tint));
    ImGui::PopID();
    ImGui::SetCursorPos(ImVec2(c.x + w, c.y + h));
    if (pressed) QueueCall(callbackRef);
}

DBGTextInput::DBGTextInput(const char* controlLabel, DBGRef* reference, const char* type)
    : DBGValueControl(controlLabel, reference), buffer(1024, '\0') {
    const char c = type ? type[0] : '\0';
    // Only the first letter counts: f, g and r select a real, d and i a whole number, and anything
    // else, including an empty or null type, selects text.
    kind = (c == 'f' || c == 'g' || c == 'r') ? kReal : (c == 'd' || c == 'i') ? kInteger : kText;
}

void DBGTextInput::Refill() {
    std::string text;
    if (!ValueText(ref, &text)) text.clear();
    // Long values are cut so that the terminating zero still fits; the buffer must hold at least
    // capacity bytes. An unreadable value leaves the field empty.
    const size_t n = text.size() < size_t(capacity - 1) ? text.size() : size_t(capacity - 1);
    std::memcpy(buffer.data(), text.data(), n);
    buffer[n] = '\0';
}

// Turns the buffer into a value of the kind chosen at construction, so a variable bound to a
// numeric field receives a number and not the typed text.
void DBGTextInput::Commit() {
    QuietErrors quiet;
    VXRValue value;
    if (kind == kInteger) {
        value = VXRValue(int64_t(ConvertStringToInt64(buffer.data(), false, nullptr)));
    } else if (kind == kReal) {
        value = VXRValue(ConvertStringToDouble(buffer.data(), false, nullptr));
    } else {
        VXCreateString(&value, buffer.data());
    }
    ref->Set(&value);
}

void DBGTextInput::Render() {
    LabelColumn(label);
    const HiddenLabel hidden(this);
    std::string probe;
    const bool ok = ValueText(ref, &probe);
    // The buffer is loaded from the variable on every drawing, which lets the field follow changes
    // made by the script. Typing is not lost, since Dear ImGui keeps its own copy of the text
    // while the field is being edited.
    Refill();
    if (!ok) ImGui::BeginDisabled();
    // No flags are passed, so this returns true at each edit, and the variable is written while
    // the user types and not only on Enter.
    if (ImGui::InputText(hidden.text, buffer.data(), size_t(capacity - 1)) && ok) Commit();
    if (!ok) {
        ImGui::EndDisabled();
        ImGui::TextUnformatted("Unable to evaluate");
    }
    ImGui::NextColumn();
}

void DBGCheckBox::Render() {
    LabelColumn(label);
    const HiddenLabel hidden(this);
    bool ok;
    {
        QuietErrors quiet;
        VXRValue value;
        ok = ref->Get(&value);
        // The member is overwritten from the variable each time, so it only carries the state into
        // the widget and back. An unreadable value shows as unticked.
        state = ok && BOOL_RValue(&value);
    }
    if (!ok) ImGui::BeginDisabled();
    if (ImGui::Checkbox(hidden.text, &state) && ok) {
        QuietErrors quiet;
        // The boolean is put together by hand: the number 1.0 or 0.0 with the kind VALUE_BOOL. All
        // three fields have to be set, as the value is declared without contents.
        RValue v;
        v.val = state ? 1.0 : 0.0;
        v.flags = 0;
        v.kind = VALUE_BOOL;
        ref->Set(&v);
    }
    if (!ok) {
        ImGui::EndDisabled();
        ImGui::TextUnformatted("false");
    }
    ImGui::NextColumn();
}

// Red goes into the lowest byte, then green, then blue. With {1, 0.5, 0} and an old value of
// 0x80000000, the channels are 255, 127 (127.5 truncated) and 0, and the result is 0x80007FFF.
// Going from unsigned to 64 bits keeps it positive.
int64_t DBGColour::Pack(const float rgb[3], uint32_t old) {
    const uint32_t r = uint32_t(int(rgb[0] * 255)) & 0xFF, g = uint32_t(int(rgb[1] * 255)) & 0xFF,
                   b = uint32_t(int(rgb[2] * 255)) & 0xFF;
    // The editor has three channels: the alpha byte is carried over as it was.
    const uint32_t a = (old >> 24) & 0xFF;
    return int64_t(r | (g << 8) | (b << 16) | (a << 24));
}

void DBGColour::Render() {
    LabelColumn(label);
    const HiddenLabel hidden(this);
    bool ok;
    uint32_t packed;
    {
        QuietErrors quiet;
        VXRValue value;
        ok = ref->Get(&value);
        // Only the lower 32 bits are used, so a stored -1 reads as 0xFFFFFFFF. An unreadable
        // variable shows as white in the disabled editor.
        packed = ok ? uint32_t(int32_t(INT64_RValue(&value))) : 0xFFFFFFFFu;
    }
    float rgb[3] = {float(packed & 0xFF) / 255.0f, float((packed >> 8) & 0xFF) / 255.0f,
                    float((packed >> 16) & 0xFF) / 255.0f};
    if (!ok) ImGui::BeginDisabled();
    if (ImGui::ColorEdit3(hidden.text, rgb) && ok) {
        QuietErrors quiet;
        // The packed value read above goes along with the new channels, so that its top byte
        // survives the edit.
        RValue v = Int64RValue(Pack(rgb, packed));
        ref->Set(&v);
    }
    if (!ok) {
        ImGui::EndDisabled();
        ImGui::TextUnformatted("-1");
    }
    ImGui::NextColumn();
}

DBGText::DBGText(const char* controlLabel, DBGRef* reference)
    : DBGControl(1), label(reference ? LabelOr(controlLabel, reference) : (controlLabel ? controlLabel : "")),
      ref(reference) {}

std::string DBGText::Text() {
    // Without a reference the label is the text itself; with one, the value is shown and the label
    // is not used.
    if (!ref) return label;
    std::string text;
    return ValueText(ref, &text) ? text : "Unable to evaluate";
}

// The unformatted call matters because the text comes from scripts: a percent sign in it must not
// be taken as a format.
void DBGText::Render() { ImGui::TextUnformatted(Text().c_str()); }

DBGTextSeparator::DBGTextSeparator(const char* controlLabel, DBGRef* reference, float align)
    : DBGText(controlLabel, reference), alignment(align) {}

void DBGTextSeparator::Render() {
    // A separator, then the text at its alignment across the content width.
    ImGui::Separator();
    const std::string text = Text();
    const float avail = ImGui::GetContentRegionAvail().x;
    const float w = ImGui::CalcTextSize(text.c_str()).x;
    // Only the spare width is shared out: with 200 available and text 80 wide, alignment 0.5 moves
    // it 60 to the right. Text wider than the space stays at the left edge.
    if (avail > w) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (avail - w) * alignment);
    ImGui::TextUnformatted(text.c_str());
}

// ---- Drawing of views and sections ----

void DBGView::Render() {
    // The position and size are applied once, so the user can move and resize the window
    // afterwards.
    if (!(x == -1 && y == -1)) ImGui::SetNextWindowPos(ImVec2(float(x), float(y)), ImGuiCond_Once);
    ImGui::SetNextWindowSize(ImVec2(float(width), float(height)), ImGuiCond_Once);
    if (collapsed) ImGui::SetNextWindowCollapsed(true, ImGuiCond_Always);
    if (!visible) return;
    char title[256];
    // The address makes the window's identity unique when two views share a name. Cutting the name
    // at 200 characters leaves room for that part in the 256 bytes.
    std::snprintf(title, sizeof title, "%.200s##%p", name.c_str(), static_cast<void*>(this));
    // Passing visible gives the window a close button that clears it. A closed view is no longer
    // drawn, but it stays in the list and can still be found and deleted.
    if (ImGui::Begin(title, &visible)) {
        ImGui::BeginChild("##Sections");
        for (DBGSection* s = first; s; s = Next(s)) {
            // Every section has buttons labelled "Copy##foo" and "Paste##foo"; the pushed id keeps
            // them apart.
            ImGui::PushID(s->id);
            s->Render();
            ImGui::PopID();
        }
        ImGui::EndChild();
    }
    // Must be asked between Begin and End, while this is still the current window. End is needed
    // even when Begin returned false.
    collapsed = ImGui::IsWindowCollapsed();
    ImGui::End();
}

std::string DBGSection::CopyText() {
    json_object* object = json_object_new_object();
    for (DBGControl* c = first; c; c = c->next) c->CopyToClipboard(object);
    // The string belongs to the JSON object, so it is copied before json_object_put releases that
    // object.
    std::string text = json_object_to_json_string_ext(object, JSON_C_TO_STRING_PRETTY);
    json_object_put(object);
    return text;
}

bool DBGSection::Paste(const char* text) {
    if (!text) return false;
    json_tokener* tokener = json_tokener_new_ex(JSON_MAX_DEPTH);
    if (!tokener) return false;
    json_object* root = json_tokener_parse_ex(tokener, text, int(std::strlen(text)));
    // The error state lives in the tokener and has to be read before the tokener is freed.
    const bool parsed = json_tokener_get_error(tokener) == json_tokener_success;
    json_tokener_free(tokener);
    const bool isObject = parsed && root && json_object_is_type(root, json_type_object);
    if (isObject) {
        // Each member is offered to every control, so two controls on the same reference both take
        // it, while members that match no control are ignored. Text that parses to something other
        // than an object changes nothing and returns false.
        json_object_object_foreach(root, key, value) {
            for (DBGControl* c = first; c; c = c->next) c->CopyFromClipboard(key, value);
        }
    }
    // Also reached when parsing failed; json_object_put accepts null.
    json_object_put(root);
    return isObject;
}

void DBGSection::Render() {
    // Overlap is allowed so that the two buttons laid over the header can receive clicks.
    const bool expanded =
        ImGui::CollapsingHeader(name.c_str(), ImGuiTreeNodeFlags_AllowItemOverlap |
                                                  (open ? ImGuiTreeNodeFlags_DefaultOpen : ImGuiTreeNodeFlags_None));
    const float edge = ImGui::GetWindowContentRegionMax().x;
    // Both buttons are placed from the right edge: Copy runs from 122 to 62 before it and Paste
    // takes the last 60, which leaves a gap of 2. They come before the test of expanded, so they
    // also work on a closed section.
    ImGui::SameLine(edge - 122.0f);
    if (ImGui::Button("Copy##foo", ImVec2(60, 20))) ClipboardSet(CopyText());
    ImGui::SameLine(edge - 60.0f);
    if (ImGui::Button("Paste##foo", ImVec2(60, 20))) {
        std::string text;
        if (ClipboardGet(&text)) Paste(text.c_str());
    }
    if (!expanded) return;
    // A section starts in a single column, so the first control causes a switch only if it needs
    // two. Columns is called only when the need changes, because a new call for every row would
    // start a new set of columns each time.
    int previous = 1;
    for (DBGControl* c = first; c; c = c->next) {
        ImGui::PushID(c->id);
        if (c->fullWidth != previous) {
            if (c->fullWidth)
                ImGui::Columns(1);
            else
                ImGui::Columns(2, nullptr, true);
            previous = c->fullWidth;
        }
        c->Render();
        ImGui::PopID();
    }
    // The layout goes back to one column, or the next section's header would be drawn inside the
    // last column.
    ImGui::Columns(1);
}

// ---- Adding controls ----

namespace {

// False for a slot outside the used part of the table and for a null entry within it.
bool Valid(int slot) { return DbgRefAt(slot) != nullptr; }

}  // namespace

DBGControl* Debug_AddSlider(const char* label, int ref, double minimum, double maximum, double step) {
    // The slot is checked before anything is built. A bad one therefore allocates nothing and does
    // not bring a default view or section into being.
    if (!Valid(ref)) return nullptr;
    return AddControl(new DBGSlider(label, DbgRefAt(ref), minimum, maximum, step));
}

DBGControl* Debug_AddSliderInt(const char* label, int ref, int minimum, int maximum, int step) {
    if (!Valid(ref)) return nullptr;
    return AddControl(new DBGSliderInt(label, DbgRefAt(ref), minimum, maximum, step));
}

DBGControl* Debug_AddDropDown(const char* label, int ref, const char* options) {
    if (!Valid(ref)) return nullptr;
    return AddControl(new DBGDropDown(label, DbgRefAt(ref), options));
}

DBGControl* Debug_AddDropDown(const char* label, int ref, int count, const char* const* names, const RValue* values) {
    if (!Valid(ref)) return nullptr;
    return AddControl(new DBGDropDown(label, DbgRefAt(ref), count, names, values));
}

DBGControl* Debug_AddWatch(const char* label, int ref) {
    if (!Valid(ref)) return nullptr;
    return AddControl(new DBGWatch(label, DbgRefAt(ref)));
}

DBGControl* Debug_AddCheckBox(const char* label, int ref) {
    if (!Valid(ref)) return nullptr;
    return AddControl(new DBGCheckBox(label, DbgRefAt(ref)));
}

DBGControl* Debug_AddColour(const char* label, int ref) {
    if (!Valid(ref)) return nullptr;
    return AddControl(new DBGColour(label, DbgRefAt(ref)));
}

DBGControl* Debug_AddSameLine() { return AddControl(new DBGSameLine()); }

DBGControl* Debug_AddButton(const char* label, int ref, int width, int height) {
    if (!Valid(ref)) return nullptr;
    return AddControl(new DBGButton(label, DbgRefAt(ref), width, height));
}

DBGControl* Debug_AddTextInput(const char* label, int ref, const char* type) {
    if (!Valid(ref)) return nullptr;
    return AddControl(new DBGTextInput(label, DbgRefAt(ref), type));
}

// There is no validity check here because a missing reference is allowed: TextControl passes -1
// for fixed text, DbgRefAt gives null, and DBGText then shows its label.
DBGControl* Debug_AddText(const char* label, int ref) { return AddControl(new DBGText(label, DbgRefAt(ref))); }

DBGControl* Debug_AddTextSeparator(const char* label, int ref, int alignmentKind) {
    // The kinds become fractions of the spare width: 1 is half, 2 is all of it, and any other
    // number is none.
    const float alignment = alignmentKind == 1 ? 0.5f : alignmentKind == 2 ? 1.0f : 0.0f;
    return AddControl(new DBGTextSeparator(label, DbgRefAt(ref), alignment));
}

DBGControl* Debug_AddSprite(const char* label, int spriteRef, int frameRef, int width, int height) {
    if (!Valid(spriteRef) || !Valid(frameRef)) return nullptr;
    return AddControl(new DBGSprite(label, DbgRefAt(spriteRef), DbgRefAt(frameRef), width, height));
}

DBGControl* Debug_AddSpriteButton(const char*, int callbackRef, int spriteRef, int frameRef, int width, int height,
                                  int left, int top, int sourceWidth, int sourceHeight, uint32_t background,
                                  uint32_t tint) {
    // All three references must exist, since the constructor and Render use them without testing
    // for null. The label argument has no name because the button makes its own identity.
    if (!Valid(callbackRef) || !Valid(spriteRef) || !Valid(frameRef)) return nullptr;
    return AddControl(new DBGSpriteButton(DbgRefAt(callbackRef), DbgRefAt(spriteRef), DbgRefAt(frameRef), width,
                                          height, left, top, sourceWidth, sourceHeight, background, tint));
}
