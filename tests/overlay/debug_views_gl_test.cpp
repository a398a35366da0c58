// Script debug views on a real context, through the program's own services
// and built-ins: references and their reads and writes, the view and section
// model, the built-ins' defaults, array forms and errors, the clipboard's
// JSON, and the controls driven by scripted mouse and keys through the input
// state.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

#include "runtime/debug/overlay/debug_views.h"
#include "runtime/debug/overlay/overlay_backends.h"
#include "runtime/debug/overlay/overlay_frame.h"
#include "runtime/draw/scene/graphic_functions.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/io/file_layer.h"
#include "runtime/run/async_events.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/run_commands.h"
#include "runtime/script/call/call.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/value/vxrvalue.h"
#include "tests/support/all_builtins.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/run_room_gl_fixture.h"

namespace {

using V = kvtest::OwnedValue;
using kvtest::ErrorOf;

// Tests rely on the order here: the first sprite and the first object get index 0, so writing 0 to
// a reference selects spr_four with its four frames, and ref_create on target 0 finds the one
// instance placed in the room.
constexpr const char* kGame = R"({
  "sprites": [{"name": "spr_four", "generate": {"width": 8, "height": 8, "frames": 4}}],
  "objects": [{"name": "ob"}],
  "rooms": [{"name": "rm", "width": 64, "height": 64, "instances": [{"object": "ob"}]}],
  "room_order": ["rm"]
})";

V Call(const char* name, std::vector<V> args) { return kvtest::CallBuiltin(name, args); }

// Empty on purpose: the tests count how many calls are queued and never depend on what a call
// does.
void Callback(RValue&, CInstance*, CInstance*, int, RValue*) {}

// The view list, the display flags and the input arrays are globals that outlive a test, so the
// fixture resets them on both sides: SetUp does not rely on the previous test having finished
// normally.
class DebugViews : public runtest::RunRoomGL {
protected:
    void SetUp() override {
        RunRoomGL::SetUp();
        StartRoom(kGame, {});
        kvtest::InitAllBuiltinsQuiet();
        // Making a control sets bits in ms_DisplayFlags; starting from 0 lets a test prove that
        // its own calls set them.
        GraphicsPerf::ms_DisplayFlags = GraphicsPerf::ms_MinimisedFlags = 0;
        // Every view of an earlier test goes.
        for (KVDebugViewControl* w = DebugViewWindow(); w->first;) Debug_DeleteView(w->first);
        // Each member serves a kind of control. The value of col is 0x80000000 + 255 = 0x800000FF,
        // so its top byte is set and has to survive an edit of the lower ones.
        holder = Call("json_parse", {R"({"x": 1.5, "flag": true, "name": "abc", "n": 35, "arr": [10, 20, 30],
                                        "inner": {"y": 7}, "i": 1, "col": 2147483903})"});
    }
    void TearDown() override {
        // The loop has no step of its own: it ends because each deletion takes the head off the
        // list and first moves on, down to null.
        for (KVDebugViewControl* w = DebugViewWindow(); w->first;) Debug_DeleteView(w->first);
        GraphicsPerf::ms_DisplayFlags = GraphicsPerf::ms_MinimisedFlags = 0;
        // An ASSERT that fails in the middle of a click returns with the button still held, and
        // the next test would begin with the mouse down.
        std::memset(g_IO_ButtonDown, 0, sizeof g_IO_ButtonDown);
        // The struct is let go before the built-in table and the room are torn down, while the
        // runtime that owns its memory still runs.
        holder = V();
        FINALIZE_Code_Function();
        RunRoomGL::TearDown();
    }
    V Ref(std::vector<V> args) { return Call("ref_create", std::move(args)); }
    // A reference to a whole variable of holder, with no index; its name is the bare member name.
    V Member(const char* name) { return Ref({holder, name}); }
    // A debug reference packs its kind tag in the high 32 bits and its table index in the low 32,
    // so the casts keep only the index: (kDbgRefTag << 32) | 7 gives DbgRefAt(7). The tag is not
    // looked at here, so pass only values that ref_create made.
    static DBGRef* RefOf(const V& ref) { return DbgRefAt(int(uint32_t(uint64_t(ref.v.v64)))); }
    // Goes through the reference as a control does. A failed Get becomes the marker "<nothing>",
    // which no value in these tests has as its text. A fraction is shown with two decimals, so 1.5
    // reads "1.50" while 7 reads "7".
    static std::string Read(const V& ref) {
        VXRValue value;
        if (!RefOf(ref)->Get(&value)) return "<nothing>";
        return VXValueText(value).c_str();
    }
    // Returns -99 when the reference reads nothing, a number that no test expects, so a dead
    // reference cannot pass for a real 0.
    static double Num(const V& ref) {
        VXRValue value;
        return RefOf(ref)->Get(&value) ? REAL_RValue_Ex(&value) : -99;
    }
    // Turns a built-in's pointer result into the control, section or view behind it. The check is
    // an EXPECT because ASSERT macros need a function that returns void, so a wrong kind is
    // reported but the cast still happens. The cast from void* checks nothing: T has to fit what
    // the built-in made.
    template <typename T>
    static T* Made(const V& result) {
        EXPECT_EQ(result.Kind(), uint32_t(VALUE_PTR));
        return static_cast<T*>(result.v.ptr);
    }
    // One full pass of the renderer with nothing drawn by the test; when the display flags show
    // the overlay, its windows are drawn within this pass.
    static void SceneFrame() {
        Graphics::SceneBegin();
        Graphics::SceneEnd();
    }

    // One Dear ImGui frame through the overlay's back ends: `body` draws in
    // a window filling the display, then the frame ends and the next one
    // begins with the input state as it is now.
    template <typename Body>
    static void ImFrame(Body body) {
        if (g_Imgui_NewFrameCount == 0) SceneFrame();  // the hidden overlay leaves a frame open
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        // The device in Dear ImGui's units (the frame open now may have
        // begun before the device had its size).
        const float side = float(GlContext::kWidth) / GraphicsPerf::ms_frameScale;
        ImGui::SetNextWindowSize(ImVec2(side, side));
        // Without decoration there is no title bar or scrollbar to shift the control or take its
        // clicks, and NoSavedSettings keeps a stored position from overriding the one set above.
        ImGui::Begin("probe", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        body();
        ImGui::End();
        // The back ends read the input globals after the body has drawn, so a change made before a
        // call to ImFrame is first seen by the body of the following call. This one-frame delay is
        // why the tests draw twice after changing an input.
        ImGui::Render();
        ImGui_ImplKV_NewFrame();
        ImGui_ImplKVGFX_NewFrame();
        ImGui::NewFrame();
    }
    // The control drawn alone; the rectangle of its widget (the last item).
    static ImRect Draw(DBGControl* control) {
        ImRect rect;
        ImFrame([&] {
            control->Render();
            // Read straight after Render and before End, since the next item submitted would
            // replace it.
            rect = ImGui::GetCurrentContext()->LastItemData.Rect;
        });
        return rect;
    }
    // A left click at (x, y): move, press, release, each over a frame.
    static void Click(DBGControl* control, float x, float y) {
        // The first Draw still draws with the old mouse position and ends by starting a frame with
        // the new one. The hover is therefore in place before the button goes down, which Dear
        // ImGui needs to count the press as this widget's.
        g_MouseX = int(x);
        g_MouseY = int(y);
        Draw(control);
        // Of the two draws that follow, the first carries the press into the next frame and the
        // second lets the control act on it. The release below takes two draws in the same way, so
        // controls that act on release have done so when Click returns.
        g_IO_ButtonDown[0] = 1;
        Draw(control);
        Draw(control);
        g_IO_ButtonDown[0] = 0;
        Draw(control);
        Draw(control);
    }

    // Owns the struct that most references point into. A reference does not keep its target alive,
    // so without this owner a collection would leave them reading nothing.
    V holder;
};

// ---- registration ----

TEST_F(DebugViews, RowsRegisterTheOverlaysBodies) {
    for (const char* name : {"ref_create", "dbg_view", "dbg_slider", "dbg_sprite_button", "dbg_control_exists"}) {
        int index = -1;
        // An ASSERT, because a name that is not found may leave index at -1, which must not be
        // used on the_functions.
        ASSERT_TRUE(Code_Function_Find(name, &index)) << name;
        EXPECT_NE(the_functions[index].f_routine, nullptr) << name;
    }
    EXPECT_NE(g_DebugViewBuiltins.refCreate, nullptr) << "start-up installs the bodies";
    EXPECT_EQ(ErrorOf([&] { Call("dbg_view_exists", {}); }), "") << "the built-ins run, not the fallback";
}

// ---- references ----

TEST_F(DebugViews, ReferenceNamesAndReadsAndWritesThroughParents) {
    const V x = Member("x");
    EXPECT_EQ(RefOf(x)->name, "x");
    EXPECT_EQ(Read(x), "1.50");
    // The index becomes part of the name after an '@'. When the index comes from another
    // reference, as further down, that reference's name stands there instead: "arr@i", not
    // "arr@1".
    const V arr2 = Ref({holder, "arr", 2});
    EXPECT_EQ(RefOf(arr2)->name, "arr@2");
    EXPECT_EQ(Read(arr2), "30");
    const V whole = Ref({holder, "arr", -1});
    EXPECT_EQ(RefOf(whole)->name, "arr") << "a negative index is the whole value";
    // Relative references: an element, a member of a nested struct, and an
    // element at the index another reference reads.
    const V arr = Member("arr");
    // When the first argument is a reference, the second decides the meaning: a number is an
    // element, a text is a member, and a reference supplies the index.
    const V element = Ref({arr, 1});
    EXPECT_EQ(RefOf(element)->name, "arr@1");
    EXPECT_EQ(Read(element), "20");
    const V inner = Member("inner");
    const V y = Ref({inner, "y"});
    EXPECT_EQ(Read(y), "7");
    const V i = Member("i");
    // The index is whatever i holds when the reference is used. It holds 1, so this reads arr[1],
    // which is 20.
    const V indexed = Ref({arr, i});
    EXPECT_EQ(RefOf(indexed)->name, "arr@i");
    EXPECT_EQ(Read(indexed), "20");
    // Writes land in the script's own values (the array itself, not a copy).
    RValue five = RealRValue(5);
    // With i at 1 the write replaces the 20 in the middle, and the array becomes 10, 5, 30.
    // Reading it back from holder rather than through the reference shows that the script's own
    // array changed.
    ASSERT_TRUE(RefOf(indexed)->Set(&five));
    EXPECT_EQ(Call("json_stringify", {holder}).Text().find("\"arr\":[10.0,5.0,30.0]") != std::string::npos, true)
        << Call("json_stringify", {holder}).Text();
    RValue nine = RealRValue(9);
    ASSERT_TRUE(RefOf(y)->Set(&nine));
    EXPECT_EQ(Read(Ref({holder, "inner"})), "{ y : 9 }");
    // An index read from a reference, on the target's variable.
    const V byIndex = Ref({holder, "arr", i});
    EXPECT_EQ(RefOf(byIndex)->name, "arr@i");
    // This reads the 5 written above through a different reference, so both paths reach the same
    // array.
    EXPECT_EQ(Read(byIndex), "5");
    // A member never used gets a slot.
    const V fresh = Member("never_used_before");
    // Making a reference does not give the member a value: Get fails until something is written.
    EXPECT_EQ(Read(fresh), "<nothing>");
}

TEST_F(DebugViews, ReferenceErrorsAndSlotsOutsideTheTableAreRefused) {
    // A target with no variable name is too few arguments; just the presence of an error is
    // checked, not its wording.
    EXPECT_NE(ErrorOf([&] { Ref({holder}); }), "");
    EXPECT_EQ(ErrorOf([&] { Ref({-4, "x"}); }), "Unable to create a ref") << "noone selects nothing";
    V sprite;
    // Built by hand: a handle has the same value kind as a debug reference and differs in the high
    // 32 bits alone, so the built-in has to compare the tag and not just the kind.
    sprite.v.kind = VALUE_REF;
    sprite.v.v64 = int64_t((uint64_t(0x1000001) << 32) | 0);
    EXPECT_EQ(ErrorOf([&] { Ref({sprite, "x"}); }), "argument 0 invalid handle, expecting dbgref got sprite");
    const V x = Member("x");
    EXPECT_EQ(ErrorOf([&] { Ref({x, sprite}); }), "argument 1 invalid handle, expecting dbgref got sprite");
    // A debug reference past the table: VXGetRef's error, never a read.
    V beyond;
    beyond.v.kind = VALUE_REF;
    // The tag is right and only the index is wrong, five places past the number of references, so
    // the range check must refuse it and not the tag check.
    beyond.v.v64 = int64_t((uint64_t(kDbgRefTag) << 32) | uint32_t(g_numDbgRefs + 5));
    EXPECT_NE(ErrorOf([&] { Ref({beyond, 1}); }), "");
    EXPECT_NE(ErrorOf([&] { Ref({holder, "arr", beyond}); }), "");
    // The functions beneath the built-ins raise no script error; they answer -1 for a reference
    // index outside the table, whether past the end as here or negative as in the next call.
    EXPECT_EQ(Debug_CreateRef2(0, g_numDbgRefs + 3), -1);
    EXPECT_EQ(Debug_CreateRefDBIndex("v", g_pGlobal, 0, -2), -1);
    // Controls on it are not made; the result is the null pointer.
    const V none = Call("dbg_slider", {beyond});
    // An ASSERT, because the pointer member of the value has a meaning only when the kind is
    // VALUE_PTR.
    ASSERT_EQ(none.Kind(), uint32_t(VALUE_PTR));
    EXPECT_EQ(none.v.ptr, nullptr);
    EXPECT_EQ(Debug_AddWatch(nullptr, -1), nullptr);
    // Valid indices end at g_numDbgRefs - 1, so this is the smallest one out of range and would
    // expose an off-by-one in the check.
    EXPECT_EQ(Debug_AddSprite(nullptr, 0, g_numDbgRefs, 0, 0), nullptr);
    // A value of another kind is VXGetRef's type error.
    EXPECT_NE(ErrorOf([&] { Call("dbg_watch", {holder}); }), "");
}

TEST_F(DebugViews, ReferencesToCollectedTargetsReadNothing) {
    // A struct apart from holder, so that clearing lone takes away its only owner.
    V lone = Call("json_parse", {R"({"z": 4})"});
    const V z = Ref({lone, "z"});
    EXPECT_EQ(Read(z), "4");
    // Made while the target is alive; the case here is a control that outlives what it refers to.
    DBGControl* slider = Made<DBGControl>(Call("dbg_slider", {z, 0, 10}));
    lone = V();
    // Dropping lone alone is not enough, the collection is what frees the struct. The read
    // afterwards shows that neither the reference nor the slider kept it alive, and that the
    // reference noticed it was gone.
    DoFullGC();
    EXPECT_EQ(Read(z), "<nothing>");
    RValue one = RealRValue(1);
    EXPECT_FALSE(RefOf(z)->Set(&one));
    // Its slider is drawn disabled at 0, and a click writes nothing.
    const ImRect r = Draw(slider);
    // On a live target this click at the far end would write 10.
    Click(slider, r.Max.x - 1, r.GetCenter().y);
    EXPECT_EQ(Read(z), "<nothing>");
}

TEST_F(DebugViews, ReferencesToADestroyedInstanceReadNothing) {
    const V hp = Ref({0, "hp"});  // the first instance of object 0
    // The pointer is taken before the destruction, because the reference is the test's way to the
    // instance and reads nothing afterwards.
    VXObjectBase* target = RefOf(hp)->Target();
    ASSERT_NE(target, nullptr);
    ASSERT_EQ(target->m_kind, OBJECT_KIND_INSTANCE);
    RValue ten = RealRValue(10);
    ASSERT_TRUE(RefOf(hp)->Set(&ten));
    EXPECT_EQ(Read(hp), "10");
    auto* slider = Made<DBGSlider>(Call("dbg_slider", {hp, 0, 100}));
    // No collection runs after this, so the reference has to notice the destruction itself and
    // cannot wait for the memory to be freed.
    Command_Destroy(static_cast<CInstance*>(target));
    EXPECT_EQ(Read(hp), "<nothing>");
    EXPECT_FALSE(RefOf(hp)->Set(&ten));
    const ImRect r = Draw(slider);
    Click(slider, r.Max.x - 1, r.GetCenter().y);
    EXPECT_EQ(Read(hp), "<nothing>");
}

// ---- views and sections ----

TEST_F(DebugViews, DefaultViewAndSectionAndTheCurrentOnesAfterDeletes) {
    const V x = Member("x");
    // No view or section exists yet, so making the first control has to make both; the checks
    // below follow the chain from window to view to section to control.
    DBGControl* watch = Made<DBGControl>(Call("dbg_watch", {x}));
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags & 0x40000100u, 0x40000100u);
    KVDebugViewControl* window = DebugViewWindow();
    ASSERT_NE(window->first, nullptr);
    EXPECT_EQ(window->first->name, "Default");
    EXPECT_EQ(window->first->width, 500);
    EXPECT_EQ(window->first->height, 400);
    ASSERT_NE(window->first->first, nullptr);
    EXPECT_EQ(window->first->first->name, "Default");
    EXPECT_EQ(window->first->first->first, watch);
    EXPECT_FALSE(Call("dbg_control_exists", {V(3)}).Real()) << "not a pointer: false";

    // Position 5, 6 is given and the size left out, so the width comes from the default of 500.
    V view = Call("dbg_view", {"tools", true, 5, 6});
    auto* v = Made<DBGView>(view);
    // A new view becomes the current one, and the sections made next are added to it.
    EXPECT_EQ(window->current, v);
    EXPECT_EQ(v->x, 5);
    EXPECT_EQ(v->width, 500);
    V a = Call("dbg_section", {"a"});
    // The second argument is whether the section starts open.
    V b = Call("dbg_section", {"b", false});
    V c = Call("dbg_section", {"c"});
    EXPECT_FALSE(Made<DBGSection>(b)->open);
    EXPECT_EQ(v->current, Made<DBGSection>(c));
    // Making c left it current. Going back to b first means that the deletion removes the current
    // section and has to choose a successor.
    EXPECT_TRUE(Call("dbg_set_section", {b}).Real());
    EXPECT_TRUE(Call("dbg_section_delete", {b}).Real());
    EXPECT_EQ(v->current, Made<DBGSection>(c)) << "the section after the deleted one";
    // The section list is now a, c. As c has nothing after it, the choice falls back to a.
    EXPECT_TRUE(Call("dbg_section_delete", {c}).Real());
    EXPECT_EQ(v->current, Made<DBGSection>(a)) << "the last one deleted: the one before it";
    EXPECT_FALSE(Call("dbg_section_exists", {c}).Real());
    EXPECT_FALSE(Call("dbg_set_section", {c}).Real()) << "a gone section is checked before use";
    // Views.
    EXPECT_TRUE(Call("dbg_set_view", {view}).Real());
    EXPECT_TRUE(Call("dbg_view_exists", {view}).Real());
    // The deleted view is the current and last one, so current has to move; left alone, it would
    // point at freed memory and the watch made below would be added there.
    EXPECT_TRUE(Call("dbg_view_delete", {view}).Real());
    EXPECT_EQ(window->current, window->first) << "the view before it";
    EXPECT_FALSE(Call("dbg_view_exists", {view}).Real());
    EXPECT_FALSE(Call("dbg_view_delete", {view}).Real());
    // Controls.
    V w = Call("dbg_watch", {x, "label"});
    EXPECT_EQ(Made<DBGValueControl>(w)->label, "label");
    EXPECT_TRUE(Call("dbg_control_exists", {w}).Real());
    EXPECT_TRUE(Call("dbg_control_delete", {w}).Real());
    // A second deletion answers false: a pointer that is no longer in the lists is refused.
    EXPECT_FALSE(Call("dbg_control_delete", {w}).Real());
    // Called with no argument it answers false and raises no error.
    EXPECT_FALSE(Call("dbg_view_exists", {}).Real());
}

TEST_F(DebugViews, DropDownItemsFromTextAndFromValues) {
    std::vector<std::string> names;
    std::vector<int64_t> values;
    // An item without a number takes the value of the one before it plus one, starting from 0: a
    // is 0, b is set to 5, so c is 6.
    DBGDropDown::ParseElements("a,b:5,c", names, values);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(values, (std::vector<int64_t>{0, 5, 6}));
    // The same vectors are passed again, so the results must replace the old ones and not add to
    // them. The count goes on from x at -2: y is -1, then "z:q" keeps its colon and takes 0, and w
    // takes 1.
    DBGDropDown::ParseElements("x:-2,y,z:q,w", names, values);
    EXPECT_EQ(names, (std::vector<std::string>{"x", "y", "z:q", "w"})) << "a value part is a whole number";
    EXPECT_EQ(values, (std::vector<int64_t>{-2, -1, 0, 1}));
    const V n = Member("n");
    auto* fromText = Made<DBGDropDown>(Call("dbg_drop_down", {n, "a,b:5,c"}));
    RValue six = RealRValue(6), two = RealRValue(2);
    RefOf(n)->Set(&six);
    EXPECT_EQ(fromText->Selected(), 2);
    // The value 2 matches none of 0, 5 and 6, and Selected then answers 0, the same as for the
    // first item.
    RefOf(n)->Set(&two);
    EXPECT_EQ(fromText->Selected(), 0);
    // Choose takes a position and writes that item's value: position 1 is b, so 5 is written and
    // not 1.
    fromText->Choose(1);
    EXPECT_EQ(Read(n), "5");
    // Values with labels and a label; labels past the end are the values' texts.
    auto* withLabels = Made<DBGDropDown>(
        Call("dbg_drop_down", {n, V::Array({V("low"), V("high"), V("top")}), V::Array({V("L"), V("H")}), "pick"}));
    EXPECT_EQ(withLabels->label, "pick");
    EXPECT_EQ(withLabels->names, (std::vector<std::string>{"L", "H", "top"}));
    withLabels->Choose(2);
    EXPECT_EQ(Read(n), "top");
    EXPECT_EQ(withLabels->Selected(), 2);
    // With a single array, a text after it is the control's label and not a list of item labels,
    // so the items are named after their values.
    auto* plain = Made<DBGDropDown>(Call("dbg_drop_down", {n, V::Array({V(1), V(2)}), "lbl"}));
    EXPECT_EQ(plain->label, "lbl");
    EXPECT_EQ(plain->names, (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(ErrorOf([&] {
                  Call("dbg_drop_down", {n, "a,b", V::Array({V("x")})});
              }),
              "dbg_drop_down :: when value array is not provided, label array is not supported.");
    // Stored values stay alive through a collection.
    DoFullGC();
    // The list's own values are texts held by the control. Choosing an item that was not selected
    // before the collection shows that every value is kept, not just the one stored in n.
    withLabels->Choose(0);
    EXPECT_EQ(Read(n), "low");
}

TEST_F(DebugViews, DefaultsOfTheBuiltinsAndTheArrayForm) {
    const V x = Member("x");
    auto* slider = Made<DBGSlider>(Call("dbg_slider", {x}));
    EXPECT_EQ(slider->minimum, DBL_MIN);
    EXPECT_EQ(slider->maximum, DBL_MAX);
    EXPECT_EQ(slider->step, -1);
    // With no label given, the control takes the name of its reference.
    EXPECT_EQ(slider->label, "x");
    // Bounds are cut towards zero: 2.9 becomes 2 and, below, -2.9 becomes -2, where rounding down
    // would give -3.
    auto* ints = Made<DBGSlider>(Call("dbg_slider_int", {x, 2.9}));
    EXPECT_EQ(ints->minimum, 2);
    EXPECT_EQ(Made<DBGSlider>(Call("dbg_slider_int", {x, -2.9}))->minimum, -2);
    EXPECT_EQ(ints->maximum, 0);
    // The letters i and d give an integer field, r and f a real one. Anything else, the empty text
    // included, falls back to plain text.
    struct {
        const char* type;
        int kind;
    } kinds[] = {{"i", DBGTextInput::kInteger}, {"d", DBGTextInput::kInteger}, {"r", DBGTextInput::kReal},
                 {"f", DBGTextInput::kReal},    {"x", DBGTextInput::kText},    {"", DBGTextInput::kText}};
    for (const auto& k : kinds)
        EXPECT_EQ(Made<DBGTextInput>(Call("dbg_text_input", {x, "t", k.type}))->kind, k.kind) << k.type;
    EXPECT_EQ(Made<DBGTextInput>(Call("dbg_text_input", {x}))->kind, DBGTextInput::kText);
    // The alignment argument is a whole number that becomes a fraction of the free width: 1 gives
    // 0.5f, the middle.
    auto* sep = Made<DBGTextSeparator>(Call("dbg_text_separator", {"title", 1}));
    EXPECT_EQ(sep->alignment, 0.5f);
    EXPECT_EQ(sep->Text(), "title");
    EXPECT_EQ(Made<DBGText>(Call("dbg_text", {x}))->Text(), "1.50");
    // A value that is not a reference is shown as its own text.
    EXPECT_EQ(Made<DBGText>(Call("dbg_text", {42}))->Text(), "42");
    // dbg_colour and dbg_color are one built-in.
    EXPECT_NE(dynamic_cast<DBGColour*>(Made<DBGControl>(Call("dbg_color", {x}))), nullptr);
    // The array form: one control per reference, the result the last.
    const V flag = Member("flag");
    // Earlier calls have already filled this section, so the checks below compare counts before
    // and after and do not expect a fixed total.
    DBGSection* section = DebugViewWindow()->current->current;
    int before = 0;
    for (DBGControl* c = section->first; c; c = c->next) ++before;
    // The 3 in the middle is not a reference and is skipped without an error, which leaves one
    // check box for x and one for flag.
    V last = Call("dbg_checkbox", {V::Array({x, V(3), flag})});
    int after = 0;
    for (DBGControl* c = section->first; c; c = c->next) ++after;
    EXPECT_EQ(after, before + 2) << "only the elements that are references";
    EXPECT_EQ(Made<DBGCheckBox>(last)->ref, RefOf(flag));
    // dbg_sprite pairs two arrays up to the shorter one.
    const V s = Member("n");
    Call("dbg_sprite", {V::Array({s, s, s}), V::Array({x, x})});
    int sprites = 0;
    // The cast counts the sprite controls alone and passes over everything else made earlier in
    // this test.
    for (DBGControl* c = section->first; c; c = c->next) sprites += dynamic_cast<DBGSprite*>(c) ? 1 : 0;
    EXPECT_EQ(sprites, 2);
    // Gamepad input: -3 for the first connected pad, -1 when off.
    GraphicsPerf::ms_debugGamepadEnable = true;
    GraphicsPerf::ms_debugGamepadIndex = -1;
    EXPECT_EQ(Call("dbg_get_gamepad_input", {}).Real(), -3);
    GraphicsPerf::ms_debugGamepadIndex = 2;
    EXPECT_EQ(Call("dbg_get_gamepad_input", {}).Real(), 2);
    GraphicsPerf::ms_debugGamepadEnable = false;
    EXPECT_EQ(Call("dbg_get_gamepad_input", {}).Real(), -1);
    // Later tests find the gamepad enabled with no pad chosen, as at the start of this block.
    GraphicsPerf::ms_debugGamepadEnable = true;
    GraphicsPerf::ms_debugGamepadIndex = -1;
}

TEST_F(DebugViews, CallbacksBecomeGlobalsAndButtonsQueueTheirCall) {
    EXPECT_EQ(ErrorOf([&] { Call("dbg_button", {"b", "not a function"}); }), "");
    // The error gives the position of the callback, which is argument 1 here, after the label, and
    // argument 0 for the sprite button.
    EXPECT_EQ(ErrorOf([&] { Call("dbg_button", {"b", -7}); }), "argument 1 needs to be function");
    EXPECT_EQ(ErrorOf([&] { Call("dbg_sprite_button", {-7, 0, 0}); }), "argument 0 needs to be function");
    // The callback is passed as a plain number, the index of a registered function; -7 above is a
    // number too, but names no function.
    const double fn = kvtest::BuiltinIndex("debug_view_test_callback", Callback);
    EXPECT_EQ(Made<DBGButton>(Call("dbg_button", {"big", fn}))->width, 150);
    EXPECT_EQ(Made<DBGButton>(Call("dbg_button", {"big", fn}))->height, 25);
    auto* button = Made<DBGButton>(Call("dbg_button", {"go", fn, 40, 20}));
    ASSERT_NE(button, nullptr);
    // The callback is stored in the global struct under a generated name, so the button needs just
    // a reference to it. rfind with position 0 is a test for a prefix.
    EXPECT_EQ(button->ref->name.rfind("@@DbgRef", 0), 0u) << button->ref->name;
    EXPECT_EQ(button->ref->Target(), g_pGlobal);
    // Counted beforehand, so that calls already waiting in the queue do not matter.
    const int queued = AsyncMethodsQueued();
    const ImRect rect = Draw(button);
    Click(button, (rect.Min.x + rect.Max.x) / 2, (rect.Min.y + rect.Max.y) / 2);
    EXPECT_EQ(AsyncMethodsQueued(), queued + 1) << "the press waits for the next asynchronous phase";
    // A sprite button queues its callback too.
    const V s = Member("n"), f = Member("i");
    RValue zero = RealRValue(0);
    // Sprite 0 exists in the test game, so the button has an image to draw; n started at 35, which
    // is no sprite here.
    RefOf(s)->Set(&zero);
    auto* spriteButton = Made<DBGSpriteButton>(Call("dbg_sprite_button", {fn, s, f}));
    ASSERT_NE(spriteButton, nullptr);
    EXPECT_EQ(spriteButton->label.rfind("#0x", 0), 0u) << spriteButton->label;
    EXPECT_EQ(spriteButton->background, 0xFF000000u);
    const ImRect image = Draw(spriteButton);
    // With no sprite resolved there would be no image to hit, and the click below would prove
    // nothing.
    ASSERT_GT(image.GetWidth(), 4);
    Click(spriteButton, image.GetCenter().x, image.GetCenter().y);
    EXPECT_EQ(AsyncMethodsQueued(), queued + 2);
    // The stored callback survives a collection.
    DoFullGC();
    // The read goes through the reference again after the collection, so it fails if nothing but
    // the button knew of the callback.
    VXRValue stored;
    EXPECT_TRUE(button->ref->Get(&stored));
    EXPECT_TRUE(RValue_IsCallable(&stored));
}

TEST_F(DebugViews, FontGlyphsComeFromTheSaveAreaIntoTheAtlas) {
    std::FILE* f = std::fopen("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "rb");
    ASSERT_NE(f, nullptr);
    // The buffer caps the read at 1048576 bytes, and the resize then trims it to the number of
    // bytes that fread returned.
    std::vector<char> bytes(1 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    // Written to the save area because the built-in is given a bare file name and has to find it
    // there.
    ASSERT_TRUE(LoadSave::WriteFile("dv_font.ttf", bytes.data(), bytes.size()));
    // Fonts join the atlas as a new Dear ImGui frame begins: the overlay is shown.
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown;
    SceneFrame();
    const int before = ImGui::GetIO().Fonts->ConfigData.Size;
    Call("dbg_add_font_glyphs", {"no_such_font.ttf"});
    // Two frames, since the request is taken up when a frame begins; the second leaves no doubt
    // that the missing file was tried before the count is compared.
    SceneFrame();
    SceneFrame();
    EXPECT_EQ(ImGui::GetIO().Fonts->ConfigData.Size, before) << "a file found nowhere adds nothing";
    Call("dbg_add_font_glyphs", {"dv_font.ttf", 12, 5});
    SceneFrame();
    SceneFrame();
    ASSERT_EQ(ImGui::GetIO().Fonts->ConfigData.Size, before + 1);
    EXPECT_EQ(ImGui::GetIO().Fonts->ConfigData.back().SizePixels, 12.0f);
    // Merge mode adds the glyphs to the font already there, so text drawn with that font gains
    // them without switching fonts.
    EXPECT_TRUE(ImGui::GetIO().Fonts->ConfigData.back().MergeMode);
    char path[4096];
    // The path that was written is resolved again so the copy can be removed and does not stay in
    // the save area.
    ASSERT_TRUE(LoadSave::ResolveForWrite("dv_font.ttf", path, int(sizeof path)));
    std::remove(path);
}

// ---- clipboard ----

TEST_F(DebugViews, SectionCopiesAndPastesJson) {
    Call("dbg_section", {"s"});
    const V x = Member("x");
    const V flag = Member("flag");
    Call("dbg_slider", {x, 0, 10});
    Call("dbg_checkbox", {flag});
    Call("dbg_watch", {Member("name")});
    DBGSection* section = DebugViewWindow()->current->current;
    const std::string copied = section->CopyText();
    EXPECT_NE(copied.find("\"x\":1.5"), std::string::npos) << copied;
    EXPECT_NE(copied.find("\"flag\":true"), std::string::npos) << copied;
    EXPECT_EQ(copied.find("name"), std::string::npos) << "watches copy nothing";
    EXPECT_NE(copied.find('\n'), std::string::npos) << "pretty-printed";
    // Keys are matched to the names of the section's references, and a control whose key is absent
    // keeps its value.
    EXPECT_TRUE(section->Paste(R"({"x": 3})"));
    EXPECT_EQ(Read(x), "3");
    EXPECT_EQ(Num(flag), 1) << "only x is set";
    EXPECT_FALSE(section->Paste("not json"));
    // Valid JSON, but an array has no names to match, so it is refused like text that does not
    // parse.
    EXPECT_FALSE(section->Paste("[1, 2]"));
    EXPECT_EQ(Read(x), "3");
}

TEST_F(DebugViews, CopyAndPasteButtonsGoThroughTheClipboard) {
    auto* section = Made<DBGSection>(Call("dbg_section", {"s"}));
    const V x = Member("x");
    Call("dbg_slider", {x, 0, 10});
    Call("dbg_checkbox", {Member("flag")});
    // At scale 0.5 the buttons, 122 and 60 pixels left of the content edge, are on screen.
    GraphicsPerf::ms_frameScale = 0.5f;
    ImVec2 copy, paste;
    auto draw = [&] {
        ImFrame([&] {
            const float edge = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
            // Taken before Render, which moves the cursor down past the section.
            const float top = ImGui::GetCursorScreenPos().y;
            section->Render();
            // Each point lies 30 units inside its button: 122 - 92 for copy and 60 - 30 for paste.
            copy = ImVec2(edge - 92, top + 10);
            paste = ImVec2(edge - 30, top + 10);
        });
    };
    // The point is passed by value because every draw writes copy and paste again.
    auto click = [&](ImVec2 at) {
        // The mouse is in device pixels and the points are in Dear ImGui units: at this scale a
        // point at 100 units is pixel 50.
        g_MouseX = int(at.x * 0.5f);
        g_MouseY = int(at.y * 0.5f);
        draw();
        g_IO_ButtonDown[0] = 1;
        draw();
        draw();
        g_IO_ButtonDown[0] = 0;
        draw();
        draw();
    };
    // The frame now open may have begun at the old scale, so the points count only from the second
    // draw on.
    draw();
    draw();
    // Emptied first, so that whatever is found afterwards was put there by the button.
    Call("clipboard_set_text", {""});
    click(copy);
    const std::string copied = Call("clipboard_get_text", {}).Text();
    EXPECT_NE(copied.find("\"x\":1.5"), std::string::npos) << copied;
    EXPECT_NE(copied.find("\"flag\":true"), std::string::npos) << copied;
    Call("clipboard_set_text", {R"({"x": 7})"});
    click(paste);
    EXPECT_EQ(Read(x), "7");
    Call("clipboard_set_text", {"x = 8"});
    click(paste);
    EXPECT_EQ(Read(x), "7") << "text that is not JSON changes nothing";
    // The scale is a global and would change the geometry of later tests.
    GraphicsPerf::ms_frameScale = 1.0f;
}

// ---- controls under scripted input ----

TEST_F(DebugViews, SlidersWriteTheirValuesUnderTheMouse) {
    const V x = Member("x");
    auto* continuous = Made<DBGSlider>(Call("dbg_slider", {x, 0, 10}));
    ImRect r = Draw(continuous);
    ASSERT_GT(r.GetWidth(), 10);
    // One pixel inside the edge still hits the widget, and lies beyond the middle of the grab at
    // its last position, so the value is held to exactly 10.
    Click(continuous, r.Max.x - 1, r.GetCenter().y);
    EXPECT_EQ(Read(x), "10");
    Click(continuous, r.Min.x + 1, r.GetCenter().y);
    EXPECT_EQ(Read(x), "0");
    // Stepped: positions 0..10 of 10 each; the far end is position 10.
    const V n = Member("n");
    // A range of 100 in steps of 10 gives eleven positions, which is where the 11 in the grab
    // width below comes from.
    auto* stepped = Made<DBGSlider>(Call("dbg_slider_int", {n, 0, 100, "", 10}));
    r = Draw(stepped);
    Click(stepped, r.Max.x - 1, r.GetCenter().y);
    EXPECT_EQ(Read(n), "100");
    Click(stepped, r.Min.x + 1, r.GetCenter().y);
    EXPECT_EQ(Read(n), "0");
    // Value 35 sits at position 3; a click at position 4 (Dear ImGui's own
    // grab geometry) writes 40.
    RValue v35 = RealRValue(35);
    RefOf(n)->Set(&v35);
    const float padding = 2, sliderWidth = r.GetWidth() - 2 * padding;
    const float grab = std::min(std::max(sliderWidth / 11, ImGui::GetStyle().GrabMinSize), sliderWidth);
    // Position 4 of 0 to 10 is a fraction of 0.4 along the path of the grab's middle. With a
    // widget 224 wide, sliderWidth is 220 and grab 20 if the style's minimum is smaller, so the
    // offset is 2 + 10 + 0.4 * 200 = 92. The extra half pixel keeps the cut to a whole number in
    // Click from landing one pixel short.
    Click(stepped, r.Min.x + padding + grab / 2 + 0.4f * (sliderWidth - grab) + 0.5f, r.GetCenter().y);
    EXPECT_EQ(Read(n), "40");
    // A step of 0 is continuous, never a division by it.
    auto* zero = Made<DBGSlider>(Call("dbg_slider", {x, 0, 10, "", 0}));
    EXPECT_FALSE(zero->Stepped());
    r = Draw(zero);
    Click(zero, r.Max.x - 1, r.GetCenter().y);
    EXPECT_EQ(Read(x), "10");
}

TEST_F(DebugViews, CheckBoxesTextInputsAndColours) {
    const V flag = Member("flag");
    auto* box = Made<DBGCheckBox>(Call("dbg_checkbox", {flag}));
    ImRect r = Draw(box);
    Click(box, r.GetCenter().x, r.GetCenter().y);
    EXPECT_EQ(Num(flag), 0);
    // The second click brings the value back, so the box reads the reference again and does not
    // just write one fixed state.
    Click(box, r.GetCenter().x, r.GetCenter().y);
    EXPECT_EQ(Num(flag), 1);
    // A text input writes on every keystroke, converted by its kind.
    const V n = Member("n");
    auto* input = Made<DBGTextInput>(Call("dbg_text_input", {n, "n", "i"}));
    r = Draw(input);
    Click(input, r.GetCenter().x, r.GetCenter().y);
    // Without the focus the keys below would go nowhere, so the test stops here if the click did
    // not start the editing.
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    // Select all and type over it.
    g_IO_KeyDown[17] = g_IO_KeyDown[65] = 1;
    Draw(input);
    g_IO_KeyDown[17] = g_IO_KeyDown[65] = 0;
    Draw(input);
    // The character enters with the next frame, so the first draw takes it in and the second edits
    // the field and writes the value.
    g_OverlayHooks.addChar('4');
    Draw(input);
    Draw(input);
    EXPECT_EQ(Read(n), "4");
    g_OverlayHooks.addChar('2');
    Draw(input);
    Draw(input);
    EXPECT_EQ(Read(n), "42");
    g_OverlayHooks.addChar('z');
    Draw(input);
    Draw(input);
    // The field now holds "42z". The whole text has to convert, so the result is 0 and not the
    // leading 42.
    EXPECT_EQ(Read(n), "0") << "text that does not convert is 0";
    // Real and text kinds, typed over the whole value.
    struct {
        const char* type;
        const char* typed;
        const char* written;
    } kinds[] = {{"r", "2.5", "2.50"}, {"f", "x", "0"}, {"s", "hi", "hi"}};
    for (const auto& k : kinds) {
        const V target = Member("name");
        // A new field in each round, all on the same member, so each one starts with the text that
        // the round before left and has to replace it.
        auto* field = Made<DBGTextInput>(Call("dbg_text_input", {target, "t", k.type}));
        r = Draw(field);
        Click(field, r.GetCenter().x, r.GetCenter().y);
        g_IO_KeyDown[17] = g_IO_KeyDown[65] = 1;
        Draw(field);
        g_IO_KeyDown[17] = g_IO_KeyDown[65] = 0;
        Draw(field);
        for (const char* c = k.typed; *c; ++c) {
            g_OverlayHooks.addChar(static_cast<unsigned char>(*c));
            Draw(field);
        }
        // One more draw, because the last character reaches the field only in the frame after it
        // was added.
        Draw(field);
        EXPECT_EQ(Read(target), k.written) << k.type;
        // Leave the field: a click outside it.
        Click(field, 63, 63);
    }
    // A colour through its editor: the red field typed over (Ctrl+click),
    // green and blue kept, the alpha byte carried over. At scale 0.5 and the
    // full width, the fields are wide enough to hit.
    const V col = Member("col");  // 0x800000FF: red 255, alpha 0x80
    auto* colour = Made<DBGColour>(Call("dbg_colour", {col}));
    GraphicsPerf::ms_frameScale = 0.5f;
    ImRect wide;
    auto drawWide = [&] {
        ImFrame([&] {
            // A negative item width reaches to the right edge, so the editor takes the full width
            // of the probe window.
            ImGui::PushItemWidth(-1);
            colour->Render();
            wide = ImGui::GetCurrentContext()->LastItemData.Rect;
            ImGui::PopItemWidth();
        });
    };
    drawWide();
    drawWide();
    // Six units from the left edge falls in the first field, which is red.
    g_MouseX = int((wide.Min.x + 6) * 0.5f);
    g_MouseY = int(wide.GetCenter().y * 0.5f);
    // Ctrl has to be down before the button: a plain click on a drag field starts a drag, while
    // Ctrl+click turns it into a text field.
    g_IO_KeyDown[17] = 1;
    drawWide();
    g_IO_ButtonDown[0] = 1;
    drawWide();
    drawWide();
    g_IO_ButtonDown[0] = 0;
    drawWide();
    // Ctrl is still held from the click, so this selects the whole text and the digits replace it.
    g_IO_KeyDown[65] = 1;
    drawWide();
    g_IO_KeyDown[65] = g_IO_KeyDown[17] = 0;
    drawWide();
    for (const char* c = "18"; *c; ++c) {
        g_OverlayHooks.addChar(static_cast<unsigned char>(*c));
        drawWide();
    }
    // Enter ends the text entry and hands the number over.
    g_IO_KeyDown[13] = 1;
    drawWide();
    g_IO_KeyDown[13] = 0;
    drawWide();
    drawWide();
    GraphicsPerf::ms_frameScale = 1.0f;
    // The typed 18 is decimal, 0x12, and red is the lowest byte, so 0x800000FF becomes 0x80000012
    // with the top byte kept.
    EXPECT_EQ(uint32_t(int64_t(Num(col))), 0x80000012u) << std::hex << int64_t(Num(col));
    // Colours: the channels and the alpha byte round trip.
    const float rgb[3] = {1.0f, 0.0f, 0.0f};
    EXPECT_EQ(DBGColour::Pack(rgb, 0x800000FFu), int64_t(0x800000FF));
    // Three different channels pin down the byte order: red 0x12 lands lowest, then green 0x34,
    // then blue 0x56, and the top byte comes from the second argument.
    const float mixed[3] = {float(0x12) / 255, float(0x34) / 255, float(0x56) / 255};
    EXPECT_EQ(DBGColour::Pack(mixed, 0xFF000000u), int64_t(0xFF563412));
    // An unreadable reference makes a disabled widget that a click leaves alone.
    V lone = Call("json_parse", {R"({"q": 1})"});
    auto* gone = Made<DBGCheckBox>(Call("dbg_checkbox", {Ref({lone, "q"})}));
    lone = V();
    DoFullGC();
    r = Draw(gone);
    Click(gone, r.GetCenter().x, r.GetCenter().y);
    // The member held 1 before it was collected; an unreadable reference shows as unticked instead
    // of keeping the old state.
    EXPECT_FALSE(gone->state);
}

// The debug-view window has no window of its own: its collapse state and
// background alpha go to the window drawn next, the first visible view.
TEST_F(DebugViews, TheOverlayAlphaGoesToTheFirstViewDrawn) {
    // Two views of 30 by 30, at 0, 0 and at 32, 32, so neither covers the other.
    DBGView* first = Made<DBGView>(Call("dbg_view", {V("one"), V(true), V(0.0), V(0.0), V(30.0), V(30.0)}));
    DBGView* second = Made<DBGView>(Call("dbg_view", {V("two"), V(true), V(32.0), V(32.0), V(30.0), V(30.0)}));
    GraphicsPerf::ms_DisplayFlags = GraphicsPerf::kShown | 0x100;
    const float alpha = GraphicsPerf::ms_debugAlpha;
    GraphicsPerf::ms_debugAlpha = 0.2f;
    // A second frame lets both windows settle, as Dear ImGui may hide a window during the first
    // frame it appears in.
    SceneFrame();
    SceneFrame();
    // Put back before the checks: the draw lists keep what was drawn with 0.2, and a failing check
    // cannot leave the global changed.
    GraphicsPerf::ms_debugAlpha = alpha;
    // The alpha of a window's background (the style's window colour).
    const ImU32 background = ImGui::GetColorU32(ImGuiCol_WindowBg) & 0x00FFFFFFu;
    const auto backgroundAlpha = [&](const DBGView* view) {
        char title[256];
        // This has to match the overlay's own window title letter for letter. The pointer after ##
        // tells views of the same name apart, and the name is cut at 200 characters to leave room
        // for it.
        std::snprintf(title, sizeof title, "%.200s##%p", view->name.c_str(), static_cast<const void*>(view));
        const ImGuiWindow* window = ImGui::FindWindowByName(title);
        if (!window) return -1;
        for (const ImDrawVert& v : window->DrawList->VtxBuffer)
            if ((v.col & 0x00FFFFFFu) == background) return int(v.col >> 24);
        // A result of -2 means the window exists but no vertex has the background colour, while -1
        // means no such window; neither can be mistaken for an alpha.
        return -2;
    };
    // 0.2 * 255 = 51. The second view has to show the style's own alpha, which proves that the
    // override was used up by the first.
    EXPECT_EQ(backgroundAlpha(first), 51);
    EXPECT_EQ(backgroundAlpha(second), int(ImGui::GetStyle().Colors[ImGuiCol_WindowBg].w * 255 + 0.5f));
}

TEST_F(DebugViews, SpriteFramesWrapAndEveryControlDrawsInTheOverlay) {
    const V s = Member("n");
    const V f = Member("i");
    // Sprite 0 has four frames, so the frame number -1 wraps to 4 - 1 = 3.
    RValue zero = RealRValue(0), minusOne = RealRValue(-1);
    RefOf(s)->Set(&zero);
    RefOf(f)->Set(&minusOne);
    auto* sprite = Made<DBGSprite>(Call("dbg_sprite", {s, f}));
    int index = -1, frame = -1, frames = 0;
    ASSERT_TRUE(sprite->Resolve(&index, &frame, &frames));
    EXPECT_EQ(frames, 4);
    EXPECT_EQ(frame, 3) << "a negative frame wraps";
    // A view with every kind, drawn by the overlay itself.
    Call("dbg_view", {"all", true, 0, 0, 64, 64});
    Call("dbg_section", {"every"});
    const V x = Member("x");
    const double fn = kvtest::BuiltinIndex("debug_view_test_callback", Callback);
    Call("dbg_slider", {x, 0, 10});
    Call("dbg_slider", {x, 0, 10, "st", 0.5});
    Call("dbg_slider_int", {x, 0, 10});
    Call("dbg_drop_down", {x, "a,b"});
    Call("dbg_watch", {x});
    // Placed between the watch and the button because it acts on the control that follows it.
    Call("dbg_same_line", {});
    Call("dbg_button", {"b", fn});
    Call("dbg_text_input", {x});
    Call("dbg_checkbox", {x});
    Call("dbg_colour", {Member("col")});
    Call("dbg_text", {"t"});
    Call("dbg_text_separator", {x, 2});
    Call("dbg_sprite", {s, f});
    Call("dbg_sprite_button", {fn, s, f, 0, 0, 2, 2, 100, 0});
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags & 0x40000100u, 0x40000100u);
    // Several frames, so that windows laid out for the first time have settled and every control
    // has been drawn.
    for (int i = 0; i < 4; ++i) SceneFrame();
    ImGuiWindow* window = nullptr;
    // The view's pointer was not kept, so the window is found by the part of its title before the
    // pointer.
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).rfind("all##", 0) == 0) window = w;
    ASSERT_NE(window, nullptr);
    // Dear ImGui copies Active into WasActive when a new frame begins, so this tells whether the
    // window was drawn in the frame before.
    EXPECT_TRUE(window->WasActive);
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags & 0x100u, 0x100u) << "the DebugView window stays open";
}

}  // namespace
