// The debug-view built-ins: references, views, sections and controls for
// scripts. Their rows belong to the graphics table (runtime/draw/scene/
// graphic_functions.cpp), which registers these bodies from
// g_DebugViewBuiltins; the overlay's services fill it at start-up.
#include "runtime/debug/overlay/debug_view_functions.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/memory_manager.h"
#include "runtime/debug/overlay/debug_views.h"
#include "runtime/draw/scene/graphic_functions.h"
#include "runtime/game/object_iterator.h"
#include "runtime/game/variable_access.h"
#include "runtime/io/file_layer.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/vxrvalue.h"

namespace {

// TagOf yields these values from the upper 32 bits of a reference. F_RefCreate takes the object
// and instance tags as its first argument, and CallbackRef takes the script tag as something to
// call.
constexpr int kObjectAssetTag = 0x1000000;
constexpr int kScriptTag = 0x1000005;
constexpr int kInstanceTag = 0x4000001;

// A reference keeps its type tag in the upper 32 bits of v64 and its index in the lower 32. Going
// through unsigned types keeps sign bits out of the shift: 0x0400000100000007 gives tag 0x4000001
// and index 7. Both results mean something only when IsRef holds, so callers test that first.
int TagOf(const RValue& v) { return int(uint64_t(v.v64) >> 32); }
int IndexOfRef(const RValue& v) { return int(uint32_t(uint64_t(v.v64))); }
bool IsRef(const RValue& v) { return KindOf(&v) == VALUE_REF; }
bool IsDbgRef(const RValue& v) { return IsRef(v) && TagOf(v) == kDbgRefTag; }
// An argument passed as undefined counts as left out, so a script can skip one optional argument
// and still give a later one.
bool Given(int argc, RValue* args, int i) { return argc > i && KindOf(&args[i]) != VALUE_UNDEFINED; }

// A debug reference argument into *slot (the model refuses one outside the
// table); false after VXGetRef's error for a value of another type.
bool RefArg(RValue* args, int i, int* slot) {
    // The refusal is worked out from the value's own kind and tag, since the number VXGetRef
    // returns does not tell the caller why. Kinds not listed here, such as plain numbers, are not
    // refused, and *slot takes whatever VXGetRef makes of them.
    const uint32_t kind = KindOf(&args[i]);
    const bool refused =
        kind == VALUE_UNDEFINED || kind == VALUE_OBJECT || (kind == VALUE_REF && TagOf(args[i]) != kDbgRefTag);
    *slot = VXGetRef(args, i, kDbgRefTag, g_capacityDbgRefs, nullptr, true);
    // True does not promise that the slot holds a reference. The limit passed above is the table's
    // capacity, so the slot may lie past the used part; DbgRefAt then gives null, and the
    // Debug_Add functions deal with that.
    return !refused;
}

// A debug reference that must name a reference of the table (VXGetRef's
// errors otherwise).
int LiveRefArg(RValue* args, int i) {
    // Unlike RefArg, this passes the used count and the table itself. Callers take a negative
    // result as failure and return without setting a result.
    return VXGetRef(args, i, kDbgRefTag, g_numDbgRefs, reinterpret_cast<void**>(g_ppDbgRefs));
}

// The optional label argument i: its text, or null for none.
const char* LabelArg(int argc, RValue* args, int i) { return Given(argc, args, i) ? VXGetString(args, i) : nullptr; }

// The control may be null, when a Debug_Add function turned the slot down. ForEachRef passes such
// a null on for a single reference but skips it for an array element.
void SetControl(RValue& result, DBGControl* control) { VXSetPtr(&result, control); }

// The array form: `make` for every element that is a debug reference (the
// result the last control made), or for the single reference.
template <typename Make>
void ForEachRef(RValue& result, RValue* args, int i, Make make) {
    // Elements that are not debug references are passed over without an error, so [refA, 5, refB]
    // makes two controls and returns the one for refB. An empty or null array leaves the result as
    // it was.
    if (KindOf(&args[i]) == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* array = args[i].pRefArray;
        for (int n = 0; array && n < array->length; ++n) {
            const RValue& element = array->m_Array[n];
            if (!IsDbgRef(element)) continue;
            // A null control does not replace an earlier one, so the result is the last control
            // that was really made.
            if (DBGControl* control = make(IndexOfRef(element))) SetControl(result, control);
        }
        return;
    }
    // A single argument is checked by RefArg, so a value of the wrong type raises an error here
    // where the array form stays silent.
    int slot = -1;
    if (RefArg(args, i, &slot)) SetControl(result, make(slot));
}

// The Debug_CreateRef functions report failure as -1. This turns that into a script error and
// leaves the result untouched.
void SetRef(RValue& result, int slot) {
    if (slot < 0) {
        VXError("Unable to create a ref");
        return;
    }
    VXSetRef(&result, kDbgRefTag, slot);
}

// ---- ref_create ----

// The index argument: none (the whole value) when absent or negative.
int IndexArg(int argc, RValue* args, int i) {
    if (!Given(argc, args, i)) return kDbgNoIndex;
    const int index = VXGetInt32(args, i);
    return index < 0 ? kDbgNoIndex : index;
}

// Makes a reference that is read through another one. The second argument picks the form: absent
// gives no index, a string names a member, a debug reference supplies an index that is looked up
// at each access, and anything else is a fixed array index.
void RelativeRef(RValue& result, int argc, RValue* args, int parent) {
    if (argc < 2 || KindOf(&args[1]) == VALUE_UNDEFINED) {
        SetRef(result, Debug_CreateRef(parent, kDbgNoIndex));
        return;
    }
    if (KindOf(&args[1]) == VALUE_STRING) {
        // The parent's value is fetched only when the new reference is used, so there is no object
        // yet to resolve the member name against, and null is passed.
        const int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, VXGetString(args, 1));
        SetRef(result, Debug_CreateRef(parent, slot, IndexArg(argc, args, 2)));
        return;
    }
    if (IsRef(args[1])) {
        // The tag is tested before LiveRefArg so that the message can name the kind of reference
        // that was given.
        if (TagOf(args[1]) != kDbgRefTag) {
            VXError("argument 1 invalid handle, expecting dbgref got %s", RefName(TagOf(args[1])));
            return;
        }
        const int indexRef = LiveRefArg(args, 1);
        if (indexRef < 0) return;
        SetRef(result, Debug_CreateRef2(parent, indexRef));
        return;
    }
    // When both are given the third argument wins: (parent, 2, 5) uses index 5, and (parent, 2)
    // uses index 2.
    const int index = Given(argc, args, 2) ? IndexArg(argc, args, 2) : IndexArg(argc, args, 1);
    SetRef(result, Debug_CreateRef(parent, index));
}

// The first argument is either a debug reference, which leads to RelativeRef, or something that
// stands for an object: a struct, an object or instance reference, or a number. The object form
// also needs a variable, by name or by slot.
void F_RefCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    if (argc < 1) {
        VXError("Unable to create a ref");
        return;
    }
    if (IsDbgRef(args[0])) {
        const int parent = LiveRefArg(args, 0);
        if (parent >= 0) RelativeRef(result, argc, args, parent);
        return;
    }
    // Debug references have returned above, so the kinds left to accept are object assets and
    // instances. The order matters, because this test would turn a debug reference away.
    if (IsRef(args[0]) && TagOf(args[0]) != kObjectAssetTag && TagOf(args[0]) != kInstanceTag) {
        VXError("argument 0 invalid handle, expecting dbgref got %s", RefName(TagOf(args[0])));
        return;
    }
    VXObjectBase* object = nullptr;
    if (KindOf(&args[0]) == VALUE_OBJECT) {
        object = args[0].pObj;
    } else {
        const int id = IsRef(args[0]) ? IndexOfRef(args[0]) : VXGetInt32(args, 0);
        // The iterator resolves the id with self and other as context. Only the first object it
        // yields is used, so an id that matches several instances still gives a reference to one
        // of them.
        gamedata::WithObjIterator it(id, reinterpret_cast<VXObjectBase*>(self), reinterpret_cast<VXObjectBase*>(other),
                                     false);
        object = *it;
    }
    // One test covers both an id that matches no object and a call without a variable argument.
    if (!object || argc < 2) {
        VXError("Unable to create a ref");
        return;
    }
    std::string name;
    int slot = -1;
    // Both the name and the slot are needed, whichever was given: the slot is what DBGRef reads
    // and writes through, and the name becomes the default label and the clipboard key.
    if (KindOf(&args[1]) == VALUE_STRING) {
        name = VXGetString(args, 1);
        slot = Code_Variable_FindAlloc_Slot_From_Name(object, name.c_str());
    } else {
        slot = VXGetInt32(args, 1);
        name = Code_Variable_Find_Name(0, slot);
    }
    // A debug reference as the third argument is an index read anew at each access, so the element
    // follows the index variable. A reference of another type also enters this branch and ends at
    // LiveRefArg's failure.
    if (argc > 2 && IsRef(args[2])) {
        const int indexRef = LiveRefArg(args, 2);
        if (indexRef < 0) return;
        SetRef(result, Debug_CreateRefDBIndex(name.c_str(), object, slot, indexRef));
        return;
    }
    SetRef(result, Debug_CreateRef(name.c_str(), object, slot, IndexArg(argc, args, 2)));
}

// ---- Views and sections ----

void F_DbgView(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // An x and y of -1 together mean that no position was asked for, and DBGView::Render then
    // leaves the placement to Dear ImGui. The size falls back to 500 by 400.
    const char* name = argc > 0 ? VXGetString(args, 0) : "";
    const bool visible = argc > 1 ? VXGetBool(args, 1) : true;
    const int x = Given(argc, args, 2) ? VXGetInt32(args, 2) : -1;
    const int y = Given(argc, args, 3) ? VXGetInt32(args, 3) : -1;
    const int w = Given(argc, args, 4) ? VXGetInt32(args, 4) : 500;
    const int h = Given(argc, args, 5) ? VXGetInt32(args, 5) : 400;
    SetControl(result, Debug_AddView(name, visible, x, y, w, h));
}

// The section goes into the current view and becomes its current section, so the controls a script
// adds next land in it.
void F_DbgSection(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* name = argc > 0 ? VXGetString(args, 0) : "";
    const bool open = Given(argc, args, 1) ? VXGetBool(args, 1) : true;
    SetControl(result, Debug_AddSection(name, open));
}

// The one argument of the eight view, section and control queries: a
// pointer value, else null (the built-in answers false).
void* PointerArg(int argc, RValue* args) { return argc > 0 && KindOf(&args[0]) == VALUE_PTR ? args[0].ptr : nullptr; }

// The pointer comes from the script and may be stale. Debug_DeleteView compares it with the views
// in the list before using it, so one that is no longer listed simply gives false.
void F_DbgViewDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    void* p = PointerArg(argc, args);
    VXSetBool(&result, p && Debug_DeleteView(p));
}
void F_DbgViewExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    void* p = PointerArg(argc, args);
    VXSetBool(&result, p && Debug_ViewExists(p));
}
void F_DbgSectionDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    void* p = PointerArg(argc, args);
    VXSetBool(&result, p && Debug_DeleteSection(p));
}
void F_DbgSectionExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    void* p = PointerArg(argc, args);
    VXSetBool(&result, p && Debug_SectionExists(p));
}
// On success later sections go into this view, and controls go into whichever section was last
// current there.
void F_DbgSetView(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    void* p = PointerArg(argc, args);
    VXSetBool(&result, p && Debug_SetView(p));
}
void F_DbgSetSection(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    void* p = PointerArg(argc, args);
    // Selecting a section also makes its view the current one, so controls added afterwards are
    // appended to this section.
    VXSetBool(&result, p && Debug_SectionExists(p) && Debug_SetSection(p));
}
void F_DbgControlDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    void* p = PointerArg(argc, args);
    // Existence is recorded before the deletion, because Debug_DeleteControl returns nothing and
    // the control cannot be found afterwards.
    const bool exists = p && Debug_ControlExists(p);
    if (exists) Debug_DeleteControl(p);
    VXSetBool(&result, exists);
}
void F_DbgControlExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    void* p = PointerArg(argc, args);
    VXSetBool(&result, p && Debug_ControlExists(p));
}

// ---- Controls ----

void F_DbgSlider(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    const double lo = Given(argc, args, 1) ? VXGetReal(args, 1) : DBL_MIN;
    const double hi = Given(argc, args, 2) ? VXGetReal(args, 2) : DBL_MAX;
    const char* label = LabelArg(argc, args, 3);
    const double step = Given(argc, args, 4) ? VXGetReal(args, 4) : -1;
    // The label, limits and step are read once, so every control made from an array of references
    // shares them.
    ForEachRef(result, args, 0, [&](int ref) { return Debug_AddSlider(label, ref, lo, hi, step); });
}

void F_DbgSliderInt(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    const int lo = Given(argc, args, 1) ? VXGetInt32(args, 1) : 0;
    const int hi = Given(argc, args, 2) ? VXGetInt32(args, 2) : 0;
    const char* label = LabelArg(argc, args, 3);
    const int step = Given(argc, args, 4) ? VXGetInt32(args, 4) : -1;
    ForEachRef(result, args, 0, [&](int ref) { return Debug_AddSliderInt(label, ref, lo, hi, step); });
}

// Three call forms are accepted: (ref, "a:1,b:2", label), (ref, values, label) and (ref, values,
// labels, label). The kinds of the second and third arguments decide between them.
void F_DbgDropDown(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2) return;
    const bool valueArray = KindOf(&args[1]) == VALUE_ARRAY;
    const bool labelArray = argc > 2 && KindOf(&args[2]) == VALUE_ARRAY;
    if (labelArray && !valueArray) {
        VXError("dbg_drop_down :: when value array is not provided, label array is not supported.");
        return;
    }
    // An array of labels takes the third place, which moves the control's own label to the fourth.
    const char* label = labelArray ? LabelArg(argc, args, 3) : LabelArg(argc, args, 2);
    if (!valueArray) {
        const std::string options = VXGetString(args, 1);
        ForEachRef(result, args, 0, [&](int ref) { return Debug_AddDropDown(label, ref, options.c_str()); });
        return;
    }
    // The items' names: the labels given, the values' texts past the labels'
    // end (or without labels).
    const RefDynamicArrayOfRValue* values = args[1].pRefArray;
    // A null array counts as empty; the drop-down is still made, with no items.
    const int count = values ? values->length : 0;
    const RefDynamicArrayOfRValue* labels = labelArray ? args[2].pRefArray : nullptr;
    std::vector<std::string> names(static_cast<size_t>(count));
    std::vector<RValue> copies(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Labels may run short: values [1, 2, 3] with labels ["a", "b"] give the items "a", "b"
        // and "3". Labels beyond the last value are ignored.
        const RValue& item = labels && i < labels->length ? labels->m_Array[i] : values->m_Array[i];
        // The text belongs to a temporary that dies at the end of this statement, so it has to be
        // copied into names here.
        names[size_t(i)] = VXValueText(item).c_str();
        SetUndefined(&copies[size_t(i)]);
        COPY_RValue(&copies[size_t(i)], &values->m_Array[i]);
    }
    // The pointers are collected only once names is complete. Growing or changing that vector
    // afterwards would leave them dangling while the controls are being made.
    std::vector<const char*> texts;
    for (const std::string& n : names) texts.push_back(n.c_str());
    ForEachRef(result, args, 0,
               [&](int ref) { return Debug_AddDropDown(label, ref, count, texts.data(), copies.data()); });
    // The copies must outlast ForEachRef, since the constructor of each drop-down reads them. They
    // are released once, after the last control is made.
    for (RValue& copy : copies) FREE_RValue(&copy);
}

void F_DbgWatch(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    const char* label = LabelArg(argc, args, 1);
    ForEachRef(result, args, 0, [&](int ref) { return Debug_AddWatch(label, ref); });
}

void F_DbgSameLine(RValue& result, CInstance*, CInstance*, int, RValue*) { SetControl(result, Debug_AddSameLine()); }

// The callback argument i as a reference slot: a callable value stored in a
// new global variable, or a debug reference; -1 for none.
int CallbackRef(int argc, RValue* args, int i, const char* notFunction) {
    // Both kinds of callback end up as a reference slot, so the buttons need only one way of
    // finding what to call: they read the reference when drawn and again when pressed.
    if (argc <= i) return -1;
    RValue& v = args[i];
    const uint32_t kind = KindOf(&v);
    // Having one of these kinds is not enough; RValue_IsCallable has the last word, and a number
    // or object that it turns down gets the caller's message.
    const bool callableKind = kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 ||
                              kind == VALUE_OBJECT || (kind == VALUE_REF && TagOf(v) == kScriptTag);
    if (callableKind) {
        if (!RValue_IsCallable(&v)) {
            VXError("%s", notFunction);
            return -1;
        }
        // The counter gives each callback a global variable of its own: @@DbgRef0@@, then
        // @@DbgRef1@@. A shared name would make a new button change what earlier ones call. The
        // longest possible name fits easily in the 32 bytes.
        static int counter = 0;
        char name[32];
        std::snprintf(name, sizeof name, "@@DbgRef%d@@", counter++);
        const int slot = Code_Variable_FindAlloc_Slot_From_Name(g_pGlobal, name);
        if (!g_pGlobal || !Variable_SetValue_Direct(g_pGlobal, slot, kDbgNoIndex, &v)) return -1;
        return Debug_CreateRef(name, g_pGlobal, slot, kDbgNoIndex);
    }
    int slot = -1;
    // A debug reference is used as it is, so changing the variable behind it later changes what
    // the button calls.
    if (kind == VALUE_REF && RefArg(args, i, &slot)) return slot;
    return -1;
}

void F_DbgButton(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2) return;
    const char* label = VXGetString(args, 0);
    const int callback = CallbackRef(argc, args, 1, "argument 1 needs to be function");
    // Without a usable callback no control is made and the result stays as it was.
    if (callback < 0) return;
    const int w = Given(argc, args, 2) ? VXGetInt32(args, 2) : 150;
    const int h = Given(argc, args, 3) ? VXGetInt32(args, 3) : 25;
    SetControl(result, Debug_AddButton(label, callback, w, h));
}

void F_DbgTextInput(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    const char* label = LabelArg(argc, args, 1);
    // Only the first character matters to DBGTextInput; "s" is among those that select plain text.
    const std::string type = Given(argc, args, 2) ? VXGetString(args, 2) : "s";
    ForEachRef(result, args, 0, [&](int ref) { return Debug_AddTextInput(label, ref, type.c_str()); });
}

void F_DbgCheckbox(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    const char* label = LabelArg(argc, args, 1);
    ForEachRef(result, args, 0, [&](int ref) { return Debug_AddCheckBox(label, ref); });
}

void F_DbgColour(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    const char* label = LabelArg(argc, args, 1);
    ForEachRef(result, args, 0, [&](int ref) { return Debug_AddColour(label, ref); });
}

// dbg_text and dbg_text_separator: a reference (or an array of them) gives a
// text bound to it, any other value a fixed text.
template <typename Make>
void TextControl(RValue& result, RValue* args, Make make) {
    // Null is passed as the label because DBGText shows the reference's value and not its label.
    // An array always takes this path, so one without debug references makes no text at all.
    if (IsDbgRef(args[0]) || KindOf(&args[0]) == VALUE_ARRAY) {
        ForEachRef(result, args, 0, [&](int ref) { return make(nullptr, ref); });
        return;
    }
    // Slot -1 names no reference, which makes DBGText show the label itself. The string is copied
    // because VXValueText is a temporary here.
    const std::string text = VXValueText(args[0]).c_str();
    SetControl(result, make(text.c_str(), -1));
}

void F_DbgText(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    TextControl(result, args, [](const char* label, int ref) { return Debug_AddText(label, ref); });
}

void F_DbgTextSeparator(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    // Debug_AddTextSeparator turns this number into a position: 1 centres the text, 2 puts it at
    // the right, and other values leave it at the left.
    const int align = Given(argc, args, 1) ? VXGetInt32(args, 1) : 0;
    TextControl(result, args,
                [align](const char* label, int ref) { return Debug_AddTextSeparator(label, ref, align); });
}

void F_DbgSprite(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 2) return;
    const char* label = LabelArg(argc, args, 2);
    // A size that is not positive makes DBGSprite::Render use the image's own width, and a height
    // that keeps its proportions.
    const int w = Given(argc, args, 3) ? VXGetInt32(args, 3) : -1;
    const int h = Given(argc, args, 4) ? VXGetInt32(args, 4) : -1;
    if (KindOf(&args[0]) == VALUE_ARRAY && KindOf(&args[1]) == VALUE_ARRAY) {
        const RefDynamicArrayOfRValue* sprites = args[0].pRefArray;
        const RefDynamicArrayOfRValue* frames = args[1].pRefArray;
        // Sprites and frames are paired by position up to the shorter array: three sprites with
        // two frames give two controls. A null array gives none.
        const int n = sprites && frames ? (sprites->length < frames->length ? sprites->length : frames->length) : 0;
        for (int i = 0; i < n; ++i) {
            // A pair is dropped when either half is not a debug reference, and the pairs after it
            // keep their positions.
            if (!IsDbgRef(sprites->m_Array[i]) || !IsDbgRef(frames->m_Array[i])) continue;
            if (DBGControl* c = Debug_AddSprite(label, IndexOfRef(sprites->m_Array[i]),
                                                IndexOfRef(frames->m_Array[i]), w, h))
                SetControl(result, c);
        }
        return;
    }
    int sprite = -1, frame = -1;
    if (!RefArg(args, 0, &sprite) || !RefArg(args, 1, &frame)) return;
    SetControl(result, Debug_AddSprite(label, sprite, frame, w, h));
}

void F_DbgSpriteButton(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 3) return;
    const int callback = CallbackRef(argc, args, 0, "argument 0 needs to be function");
    if (callback < 0) return;
    int sprite = -1, frame = -1;
    // Both references are checked before the control is built, because DBGSprite reads a sprite
    // and a frame together.
    if (!RefArg(args, 1, &sprite) || !RefArg(args, 2, &frame)) return;
    auto intArg = [&](int i, int fallback) { return Given(argc, args, i) ? VXGetInt32(args, i) : fallback; };
    // Colours are read as 64-bit numbers and then cut to 32 bits, because a value such as
    // 0xFFFFFFFF does not fit a signed 32-bit integer. The defaults are an opaque black background
    // and an opaque white tint, which leaves the sprite's colours unchanged.
    const uint32_t background = Given(argc, args, 9) ? uint32_t(VXGetInt64(args, 9)) : 0xFF000000u;
    const uint32_t tint = Given(argc, args, 10) ? uint32_t(VXGetInt64(args, 10)) : 0xFFFFFFFFu;
    SetControl(result, Debug_AddSpriteButton(nullptr, callback, sprite, frame, intArg(3, 0), intArg(4, 0),
                                             intArg(5, 0), intArg(6, 0), intArg(7, 0), intArg(8, 0), background,
                                             tint));
}

void F_DbgAddFontGlyphs(RValue&, CInstance*, CInstance*, int argc, RValue* args) {
    if (argc < 1) return;
    const char* file = VXGetString(args, 0);
    const int size = Given(argc, args, 1) ? VXGetInt32(args, 1) : 8;
    const int range = Given(argc, args, 2) ? VXGetInt32(args, 2) : -1;
    char path[4096];
    // A path that cannot be resolved and a file that cannot be read both end the call without a
    // script error or any change to the fonts.
    if (!LoadSave::ResolveForRead(file, path, int(sizeof path))) return;
    size_t length = 0;
    char* data = LoadSave::_ReadFile(path, &length);
    if (!data) return;
    Debug_AddFont(data, int(length), size, range);
    // The buffer from _ReadFile belongs to this function and is released as soon as Debug_AddFont
    // returns.
    KV_FREE(data);
}

}  // namespace

// Only function pointers are stored, so this needs neither the debug window nor any references,
// and running it again changes nothing. A new built-in needs its body assigned here as well as its
// row in the graphics table.
void InstallDebugViewBuiltins() {
    SDebugViewBuiltins& b = g_DebugViewBuiltins;
    b.refCreate = F_RefCreate;
    b.view = F_DbgView;
    b.section = F_DbgSection;
    b.slider = F_DbgSlider;
    b.dropDown = F_DbgDropDown;
    b.watch = F_DbgWatch;
    b.sameLine = F_DbgSameLine;
    b.button = F_DbgButton;
    b.textInput = F_DbgTextInput;
    b.checkbox = F_DbgCheckbox;
    b.colour = F_DbgColour;
    b.text = F_DbgText;
    b.textSeparator = F_DbgTextSeparator;
    b.sprite = F_DbgSprite;
    b.viewDelete = F_DbgViewDelete;
    b.viewExists = F_DbgViewExists;
    b.sectionDelete = F_DbgSectionDelete;
    b.sectionExists = F_DbgSectionExists;
    b.sliderInt = F_DbgSliderInt;
    b.addFontGlyphs = F_DbgAddFontGlyphs;
    b.spriteButton = F_DbgSpriteButton;
    b.setView = F_DbgSetView;
    b.setSection = F_DbgSetSection;
    b.controlDelete = F_DbgControlDelete;
    b.controlExists = F_DbgControlExists;
}
