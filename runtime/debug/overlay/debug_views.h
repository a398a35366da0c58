#pragma once
// Script debug views: the panels scripts build in the overlay. Debug
// references (DBGRef) read and write a script variable, an array element or
// a struct member live; views (each its own overlay window) hold collapsible
// sections, sections hold controls bound to references. The overlay's
// "DebugView" window (display-flag bit 0x100) owns the view list and draws it
// every overlay frame. Main thread only.
//
//  D1. References live in one table; a reference is its slot number there.
//      Slots are never given back. A reference to an object holds a weak
//      reference to it (itself kept alive by the collector's global
//      container): once the target is collected or destroyed (an instance),
//      or the game that made the reference has ended, the reference reads
//      and writes nothing.
//  D2. Every slot an operation takes is checked against the table: a slot
//      outside it, or an empty one, makes no control (null) and is never read.
//  D3. Views, sections and controls live until deleted; rooms, restarts and
//      hiding the overlay keep them. Deleting a view deletes its sections,
//      deleting a section its controls.
//  D4. Adding a view, section or control shows the overlay and the
//      "DebugView" window (display flags 0x40000100). Scripts may add them
//      before the first frame: the window list is made on demand.
//  D5. A widget whose reference does not read is drawn disabled with a
//      fallback value; drawing never raises a script error.
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/debug/overlay/overlay_frame.h"
#include "runtime/script/value/value.h"

struct json_object;
class CWeakRef;
class VXObjectBase;

inline constexpr int32_t kDbgNoIndex = int32_t(0x80000000u);  // the whole value
inline constexpr int kDbgRefTag = 0x4000002;                 // "dbgref"

struct DBGRef {
    DBGRef* parent = nullptr;    // set for a reference relative to another one
    DBGRef* indexRef = nullptr;  // set: the array index is the value it reads
    CWeakRef* weak = nullptr;    // the target object; null for relative references
    int32_t slot = -1;           // variable slot in the target; -1 an element of the parent's value
    int32_t index = kDbgNoIndex;
    std::string name;

    // The value into *out (which must hold nothing); false when it does not
    // read (D1).
    bool Get(RValue* out);
    // Writes the value through the reference; false when it cannot.
    bool Set(RValue* value);
    // The target object, null when collected or of an ended game.
    VXObjectBase* Target();
};

extern DBGRef** g_ppDbgRefs;  // g_capacityDbgRefs slots, the first g_numDbgRefs in use (never freed)
extern int32_t g_numDbgRefs;
extern int32_t g_capacityDbgRefs;
// The reference in a slot; null outside the table or for an empty slot (D2).
DBGRef* DbgRefAt(int slot);

// ---- References (each returns the new slot, -1 when a slot it takes is refused) ----
int Debug_CreateRef(const char* name, VXObjectBase* object, int slot, int index);
int Debug_CreateRefDBIndex(const char* name, VXObjectBase* object, int slot, int indexRefSlot);
int Debug_CreateRef(int parentSlot, int index);
int Debug_CreateRef(int parentSlot, int slot, int index);
int Debug_CreateRef2(int parentSlot, int indexRefSlot);

// ---- The model ----

class DBGControl {
public:
    explicit DBGControl(int32_t fullWidth);
    virtual ~DBGControl() = default;
    virtual void Render() {}
    virtual void CopyToClipboard(json_object* /*object*/) {}
    virtual void CopyFromClipboard(const char* /*key*/, json_object* /*value*/) {}

    DBGControl* next = nullptr;
    DBGControl* prev = nullptr;
    int32_t fullWidth;  // 1: drawn across the section; 0: a label and a widget column
    int32_t id;         // unique (ms_globalID)
    int32_t one = 1;

    static int32_t ms_globalID;
};

class DBGSection;

class DBGView : public DBGControl {
public:
    DBGView(const char* name, bool visible, int x, int y, int width, int height);
    ~DBGView() override;
    void Render() override;

    std::string name;
    bool visible;
    bool collapsed = false;
    int32_t x, y, width, height;  // x = y = -1: no position given
    DBGSection* first = nullptr;
    DBGSection* last = nullptr;
    DBGSection* current = nullptr;
};

class DBGSection : public DBGControl {
public:
    DBGSection(const char* name, bool open);
    ~DBGSection() override;
    void Render() override;
    // The section's controls' members as one pretty-printed JSON object
    // (the "Copy" button's text).
    std::string CopyText();
    // Offers every member of a JSON object text to every control, in order;
    // text that is not a JSON object changes nothing (false).
    bool Paste(const char* text);

    std::string name;
    DBGControl* first = nullptr;
    DBGControl* last = nullptr;
    DBGView* owner = nullptr;
    bool open;
};

// A control with a label and one reference, whose clipboard member is the
// reference's value under the reference's name.
class DBGValueControl : public DBGControl {
public:
    DBGValueControl(const char* label, DBGRef* ref, int32_t fullWidth = 0);
    void CopyToClipboard(json_object* object) override;
    void CopyFromClipboard(const char* key, json_object* value) override;

    std::string label;
    DBGRef* ref;
};

class DBGSlider : public DBGValueControl {
public:
    DBGSlider(const char* label, DBGRef* ref, double minimum, double maximum, double step);
    void Render() override;
    // A step below or at 0, or not a number, is continuous.
    bool Stepped() const { return step > 0; }

    double minimum, maximum, step;
    bool integer = false;  // the integer slider
};

class DBGSliderInt : public DBGSlider {
public:
    DBGSliderInt(const char* label, DBGRef* ref, int minimum, int maximum, int step);
};

class DBGDropDown : public DBGValueControl {
public:
    // Items from an options text ("a,b:5,c").
    DBGDropDown(const char* label, DBGRef* ref, const char* options);
    // Items from names and script values (copied; kept alive for the collector).
    DBGDropDown(const char* label, DBGRef* ref, int count, const char* const* names, const RValue* values);
    ~DBGDropDown() override;
    void Render() override;
    // The item shown for the reference's current value (0 when none matches).
    int Selected();
    // Writes item i's value through the reference.
    void Choose(int item);
    // Splits an options text into names and values ("low,mid:5,high": 0, 5, 6).
    static void ParseElements(const char* text, std::vector<std::string>& names, std::vector<int64_t>& values);

    int32_t count = 0;
    std::string options;  // empty for script values
    std::vector<std::string> names;
    std::vector<int64_t> intValues;  // from an options text
    VXObjectBase* holder = nullptr;  // script values, in its cells 0..count-1
    VXObjectBase* holderGlobal = nullptr;
    bool scriptValues = false;

private:
    // Item i's script value (a copy into *out, which must hold nothing);
    // false once the values are gone with their game.
    bool Value(int item, RValue* out);
};

class DBGWatch : public DBGValueControl {
public:
    using DBGValueControl::DBGValueControl;
    void Render() override;
    void CopyToClipboard(json_object*) override {}
    void CopyFromClipboard(const char*, json_object*) override {}
};

class DBGSameLine : public DBGControl {
public:
    DBGSameLine() : DBGControl(1) {}
    void Render() override;
};

class DBGButton : public DBGValueControl {
public:
    DBGButton(const char* label, DBGRef* ref, int width, int height);
    void Render() override;
    void CopyToClipboard(json_object*) override {}
    void CopyFromClipboard(const char*, json_object*) override {}

    int32_t width, height;
};

class DBGSprite : public DBGControl {
public:
    DBGSprite(const char* label, DBGRef* sprite, DBGRef* frame, int width, int height);
    void Render() override;
    void CopyToClipboard(json_object* object) override;
    void CopyFromClipboard(const char* key, json_object* value) override;
    // The sprite index and the frame (wrapped into the frame count); false
    // when a reference does not read or the sprite has no frames.
    bool Resolve(int* spriteIndex, int* frame, int* frameCount);

    std::string label;
    DBGRef* spriteRef;
    DBGRef* frameRef;
    int32_t width, height;
};

class DBGSpriteButton : public DBGSprite {
public:
    DBGSpriteButton(DBGRef* callback, DBGRef* sprite, DBGRef* frame, int width, int height, int left, int top,
                    int sourceWidth, int sourceHeight, uint32_t background, uint32_t tint);
    void Render() override;

    DBGRef* callbackRef;
    int32_t left, top, sourceWidth, sourceHeight;
    uint32_t background, tint;
};

class DBGTextInput : public DBGValueControl {
public:
    enum Kind { kText = 1, kInteger = 2, kReal = 3 };
    DBGTextInput(const char* label, DBGRef* ref, const char* type);
    void Render() override;
    // The buffer from the reference's value ("unset" for an unset value).
    void Refill();
    // Converts the buffer by kind and writes it.
    void Commit();

    std::vector<char> buffer;  // capacity bytes
    int32_t capacity = 1024;
    int32_t kind;
};

class DBGCheckBox : public DBGValueControl {
public:
    using DBGValueControl::DBGValueControl;
    void Render() override;
    bool state = false;
};

class DBGColour : public DBGValueControl {
public:
    using DBGValueControl::DBGValueControl;
    void Render() override;
    // The value written for the channels (each 0..1) with the alpha byte kept.
    static int64_t Pack(const float rgb[3], uint32_t old);
};

class DBGText : public DBGControl {
public:
    DBGText(const char* label, DBGRef* ref);
    void Render() override;
    // The label, or the reference's value as text ("Unable to evaluate").
    std::string Text();

    std::string label;
    DBGRef* ref;
};

class DBGTextSeparator : public DBGText {
public:
    DBGTextSeparator(const char* label, DBGRef* ref, float alignment);
    void Render() override;
    float alignment;
};

// The "DebugView" window: the view list. It has no Dear ImGui window of its
// own; each view is one.
class KVDebugViewControl : public KVDebugWindowBase {
public:
    KVDebugViewControl();
    void Render() override;

    DBGView* first = nullptr;
    DBGView* last = nullptr;
    DBGView* current = nullptr;
};

// The window (made with the window list when there is none yet, D4).
KVDebugViewControl* DebugViewWindow();

DBGView* Debug_AddView(const char* name, bool visible, int x, int y, int width, int height);
DBGSection* Debug_AddSection(const char* name, bool open);
bool Debug_ViewExists(const void* view);
bool Debug_SectionExists(const void* section);
bool Debug_ControlExists(const void* control);
bool Debug_SetView(void* view);
bool Debug_SetSection(void* section);
bool Debug_DeleteView(void* view);
bool Debug_DeleteSection(void* section);
void Debug_DeleteControl(void* control);

// Controls: null when a reference slot is refused (D2). A null label is the
// (first) reference's name.
DBGControl* Debug_AddSlider(const char* label, int ref, double minimum, double maximum, double step);
DBGControl* Debug_AddSliderInt(const char* label, int ref, int minimum, int maximum, int step);
DBGControl* Debug_AddDropDown(const char* label, int ref, const char* options);
DBGControl* Debug_AddDropDown(const char* label, int ref, int count, const char* const* names, const RValue* values);
DBGControl* Debug_AddWatch(const char* label, int ref);
DBGControl* Debug_AddCheckBox(const char* label, int ref);
DBGControl* Debug_AddColour(const char* label, int ref);
DBGControl* Debug_AddSameLine();
DBGControl* Debug_AddButton(const char* label, int ref, int width, int height);
DBGControl* Debug_AddTextInput(const char* label, int ref, const char* type);
// A slot outside the table: no reference, the label is shown.
DBGControl* Debug_AddText(const char* label, int ref);
DBGControl* Debug_AddTextSeparator(const char* label, int ref, int alignmentKind);
DBGControl* Debug_AddSprite(const char* label, int spriteRef, int frameRef, int width, int height);
DBGControl* Debug_AddSpriteButton(const char* label, int callbackRef, int spriteRef, int frameRef, int width,
                                  int height, int left, int top, int sourceWidth, int sourceHeight,
                                  uint32_t background, uint32_t tint);
