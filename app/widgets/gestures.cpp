// The pointer dispatcher ob_gestures: the global left-button events become
// user events of the gesture's targets (11 click, 12 quick second click, 13
// drag start, 14 drag move, 15 drag end) through the state machine of
// gesture_machine.h. The targets are chosen at every press: every instance
// of the room unless an open dialog, the side panel's settings row, the side
// panel, the account menu or an open text-toolbar menu claims the press.
#include <algorithm>

#include "app/code.h"
#include "app/widgets/gesture_machine.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace tavrin;
using namespace tavrin::widgets;

constexpr double kAll = -3;  // the target every instance
constexpr int kClick = 11, kSecondClick = 12, kDragStart = 13, kDragMove = 14, kDragEnd = 15;

double ObjectIndex(CInstance* self) { return KVL_BUILTIN(object_index).AsReal(); }
bool IsButton(CInstance* self) { return ObjectIndex(self) == double(assets::object::ob_button); }

// User event n on every instance the entry names (an instance that has gone
// and an object without instances name none).
void Raise(CInstance* self, CInstance* other, const VXRValue& entry, int n) {
    KVL_WITH(entry) KVL_CALL(event_user, n);
}

// The click: an entry "every instance" goes to every button first, then to
// every checkbox, then to the others.
void RaiseClick(CInstance* self, CInstance* other, const VXRValue& entry) {
    if (entry.AsReal() != kAll) {
        Raise(self, other, entry, kClick);
        return;
    }
    KVL_WITH(double(assets::object::ob_button)) KVL_CALL(event_user, kClick);
    KVL_WITH(double(assets::object::ob_checkbox)) KVL_CALL(event_user, kClick);
    KVL_WITH(kAll) {
        const double object = ObjectIndex(self);
        if (object != double(assets::object::ob_button) && object != double(assets::object::ob_checkbox))
            KVL_CALL(event_user, kClick);
    }
}

// User event 11 on buttons and n on every other instance the entry names.
void RaiseButtonsClick(CInstance* self, CInstance* other, const VXRValue& entry, int n) {
    KVL_WITH(entry) KVL_CALL(event_user, IsButton(self) ? kClick : n);
}

// The pointer near the press position, and now within the second-click window.
bool Near(CInstance* self) {
    return GestureNear(MouseX(self), MouseY(self), KVL_SELF(start_pos_x).AsReal(), KVL_SELF(start_pos_y).AsReal(),
                       KVL_SELF(drag_distance).AsReal());
}
bool InTime(CInstance* self, CInstance* other) {
    return GestureInTime(KVL_CALL(get_timer).AsReal(), KVL_SELF(time_down).AsReal(), KVL_SELF(drag_time).AsReal());
}

bool Exists(CInstance* self, CInstance* other, int object) {
    return bool(KVL_CALL(instance_exists, double(object)));
}

// A press inside the open drop-down of a text toolbar (its own press).
bool InToolbarMenu(CInstance* self, CInstance* other) {
    bool inside = false;
    KVL_WITH(double(assets::object::ob_toolbar_text)) {
        const VXRValue selected = FieldOr(KVL_SELF(selected_1), -1);
        if (FieldOr(KVL_SELF(entry_press), false).AsReal() > 0.5) inside = true;  // the press that chose an entry
        if (selected.AsReal() != -1) {
            const double n = KVL_SELF(menu)[selected.AsInt32()].Get().ArrayLength();
            const double xx2 = KVL_SELF(xx2).AsReal(), w2 = KVL_SELF(w2)[selected.AsInt32()].Get().AsReal();
            const double y = KVL_BUILTIN(y).AsReal(), h = KVL_SELF(h).AsReal();
            if (InRect(MouseX(self), MouseY(self), xx2, y + h, w2, h * (n - 1))) inside = true;
        }
    }
    return inside;
}

// The targets of a press (the first rule that applies; the account menu
// overrides them all). An id its object has not set yet names nothing.
VXRValue Targets(CInstance* self, CInstance* other) {
    using namespace assets::object;
    const auto id = [](const ::kvl::Var& v) { return FieldOr(v, double(noone)); };
    VXRValue targets;
    if (Exists(self, other, ob_window_question)) {
        const double q = ob_window_question;
        targets = kvl::Array{id(KVL_FIELD(q, button_0)), id(KVL_FIELD(q, button_1)), q};
    } else if (Exists(self, other, ob_window_statement)) {
        const double m = ob_window_statement;
        targets = kvl::Array{id(KVL_FIELD(m, button)), m};
    } else if (Exists(self, other, ob_calendar_course_selector_settings)) {
        const double s = ob_calendar_course_selector_settings;
        targets = kvl::Array{id(KVL_FIELD(s, ob_color_picker_id)), id(KVL_FIELD(s, ob_checkbox_id)),
                             id(KVL_FIELD(s, ob_edit_id)), id(KVL_FIELD(s, ob_delete_id))};
    } else if (Exists(self, other, ob_calendar_course_selector) && [&] {
                   const double left = KVL_FIELD(double(ob_calendar_course_selector), x).AsReal();
                   const double width = KVL_GLOBAL(ob_calendar_course_selector_width).AsReal();
                   const double top = KVL_GLOBAL(event_height_max).AsReal();
                   return InRect(MouseX(self), MouseY(self), left - 5, top, width + 10,
                                 KVL_BUILTIN(room_height).AsReal() - top);
               }()) {
        const double s = ob_calendar_course_selector;
        targets = kvl::Array{id(KVL_FIELD(s, add_student_id)), id(KVL_FIELD(s, add_course_id)),
                             id(KVL_FIELD(s, add_calendar_id)), id(KVL_FIELD(s, menu_id)), s};
        const VXRValue list = id(KVL_FIELD(s, list));
        const VXRValue visible = id(KVL_FIELD(s, visible_id)), settings = id(KVL_FIELD(s, settings_id));
        int n = 5;
        // The rows' widgets, as many as the panel has made so far.
        const auto count = [](const VXRValue& a) { return a.Kind() == VALUE_ARRAY ? a.ArrayLength() : 0; };
        const int rows = std::min({count(list), count(visible), count(settings)});
        for (int i = 0; i < rows; ++i) {
            targets(n++) = visible[i];
            targets(n++) = settings[i];
        }
    } else {
        targets = kvl::Array{kAll};
    }
    const double a = ob_account_selector;
    if (Exists(self, other, ob_account_selector) && bool(FieldOr(KVL_FIELD(a, dropdown), 0.0))) {
        targets = kvl::Array{id(KVL_FIELD(a, switch_user_id)), id(KVL_FIELD(a, sign_out_id)),
                             id(KVL_FIELD(a, edit_account_name_id))};
        const VXRValue nameText = id(KVL_FIELD(a, account_name_text_id));
        if (KVL_CALL(instance_exists, nameText)) targets(3) = nameText;
    }
    return targets;
}

}  // namespace

KVL_EVENT(ob_gestures, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(object) = kvl::Array{kAll};
    KVL_SELF(event) = -1.0;
    KVL_SELF(start_pos_x) = -1.0;
    KVL_SELF(start_pos_y) = -1.0;
    KVL_SELF(time_down) = -1.0;
    KVL_SELF(drag_distance) = kDragDistance;
    KVL_SELF(drag_time) = kDragTime;
}

// Global left press: the targets, then the state.
KVL_EVENT(ob_gestures, Mouse, 53) {
    KVL_ENTER_EVENT();
    if (InToolbarMenu(self, other)) {
        KVL_SELF(object) = kvl::Array{};
        return;
    }
    KVL_SELF(object) = Targets(self, other);
    const PressStep step = GesturePress(KVL_SELF(event).AsInt32(), Near(self), InTime(self, other));
    if (step.newStart) {
        KVL_SELF(start_pos_x) = MouseX(self);
        KVL_SELF(start_pos_y) = MouseY(self);
    }
    if (step.newTime) KVL_SELF(time_down) = KVL_CALL(get_timer);
    KVL_SELF(event) = double(step.event);
}

// Global left held: drag start and drag move.
KVL_EVENT(ob_gestures, Mouse, 50) {
    KVL_ENTER_EVENT();
    const HeldStep step = GestureHeld(KVL_SELF(event).AsInt32(), Near(self));
    if (step.raise == HeldRaise::None) return;
    KVL_SELF(event) = double(step.event);
    const VXRValue targets = KVL_SELF(object);
    const int n = step.raise == HeldRaise::DragStart ? kDragStart : kDragMove;
    for (int i = 0; i < targets.ArrayLength(); ++i) Raise(self, other, targets[i], n);
}

// Global left release: the click, then the quick second click, the click
// once more or the drag end.
KVL_EVENT(ob_gestures, Mouse, 56) {
    KVL_ENTER_EVENT();
    const VXRValue targets = KVL_SELF(object);
    if (GestureReleaseClicks(KVL_SELF(event).AsInt32(), Near(self)))
        for (int i = 0; i < targets.ArrayLength(); ++i) RaiseClick(self, other, targets[i]);
    const ReleaseStep step = GestureRelease(KVL_SELF(event).AsInt32(), Near(self), InTime(self, other));
    KVL_SELF(event) = double(step.event);
    for (int i = 0; i < targets.ArrayLength(); ++i) {
        switch (step.raise) {
            case ReleaseRaise::SecondClick:
                RaiseButtonsClick(self, other, targets[i], kSecondClick);
                break;
            case ReleaseRaise::ClickAgain:
                Raise(self, other, targets[i], kClick);
                break;
            case ReleaseRaise::DragEnd:
                RaiseButtonsClick(self, other, targets[i], kDragEnd);
                break;
            case ReleaseRaise::None:
                break;
        }
    }
}
