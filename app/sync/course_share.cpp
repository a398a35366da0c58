// A teacher's course copied into a student's account from the course
// editor's "Copy to Others" tab, and that tab's list of students drawn.
//
//  C1. The copy is the course record the controller's course_id names,
//      its progress left out (records' CourseFileWithoutProgress), written
//      as the given file into the student's folder; the course's generator
//      file goes beside it when the teacher has one. Both are queued for
//      the student's server folder, and the student's list file
//      ("ccs.info") gains the course once (a new file when it had none),
//      which is queued too.
//  C2. The file name and the student's user name are one plain name each
//      (app/start/safe_path.h); otherwise nothing is written or queued.
//  C3. The list draws one row a student: the name at the left, clipped to
//      what the status leaves it; the row's button at the right, its info
//      tip before it and the status right-aligned before the tip. The row
//      under the pointer is lit and kept in the panel's `item` (-1 for
//      none).
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "app/code.h"
#include "app/records/account_io.h"
#include "app/records/record_io.h"
#include "app/records/sync_stamp.h"
#include "app/start/safe_path.h"
#include "app/sync/sync_protocol.h"
#include "app/widgets/widget_protocol.h"

namespace {

using namespace assets::object;
using tavrin::TextOf;

int LengthOf(const VXRValue& v) { return v.Kind() == VALUE_ARRAY ? v.ArrayLength() : 0; }
VXRValue ElemOf(const VXRValue& v, int i) { return i >= 0 && i < LengthOf(v) ? VXRValue(v[i]) : VXRValue(); }
double NumberOf(const VXRValue& v, double fallback) { return tavrin::IsNumberValue(v) ? v.AsReal() : fallback; }

void QueueFor(CInstance* self, CInstance* other, const std::string& folder, const std::string& file) {
    KVL_CALL_SCRIPT(sc_upload, (folder + "/" + file).c_str());
}

}  // namespace

// (file, student record): C1, C2.
KVL_SCRIPT(sc_push_course_to_student) {
    KVL_ENTER_SCRIPT();
    const std::string file = TextOf(KVL_CALL(string, KVL_ARG(0)));
    const VXRValue student = KVL_ARG(1);
    if (!tavrin::IsLiveInstance(self, other, student) || !file.ends_with(".course")) return result;
    const std::string user = TextOf(KVL_CALL(string, TAVRIN_FIELD_OR(student, username, "")));
    const std::string password = TextOf(KVL_CALL(string, TAVRIN_FIELD_OR(student, password, "")));
    const std::string slash = TextOf(KVL_CALL(string, KVL_GLOBAL(slash)));
    const std::optional<std::string> target = tavrin::CheckedPath({user, file}, slash);
    const VXRValue course = TAVRIN_FIELD_OR(double(ob_persistent), course_id, double(noone));
    if (!target || !tavrin::IsLiveInstance(self, other, course)) {
        tavrin::LogLine(self, other, "The course was not copied: no course or no plain student folder");
        return result;
    }
    const std::string text = tavrin::CourseFileWithoutProgress(self, other, course);
    if (!tavrin::WriteWholeFile(self, other, *target, text)) return result;
    const std::string folder = tavrin::sync::AccountFolderOf(user, password);
    QueueFor(self, other, folder, file);

    const std::string id = file.substr(0, file.size() - 7);
    const std::string generator = id + ".ag";
    const std::optional<std::string> mine = tavrin::AccountFile(self, other, generator);
    if (mine && bool(KVL_CALL_SCRIPT(sc_file_exists, mine->c_str()))) {
        KVL_CALL_SCRIPT(sc_file_copy, mine->c_str(), (user + slash + generator).c_str());
        QueueFor(self, other, folder, generator);
    }

    const std::string list = user + slash + "ccs.info";
    // A damaged list is kept aside and a new one started; one that is there
    // unread is left alone.
    const std::optional<std::string> current = tavrin::ReadForRewrite(self, other, list, tavrin::PanelFileDecodes);
    const std::optional<std::string> updated =
        current ? tavrin::PanelListWithCourse(*current, id,
                                              tavrin::FileValueOf(TAVRIN_FIELD_OR(course, color, VXRValue())),
                                              tavrin::SyncStampNow())
                : std::nullopt;
    if (updated && tavrin::WriteWholeFile(self, other, list, *updated)) QueueFor(self, other, folder, "ccs.info");
    return result;
}

// (panel, offset): C3 into the current target; the offset below the last
// row.
KVL_SCRIPT(sc_draw_course_sharewithstudents) {
    KVL_ENTER_SCRIPT();
    const VXRValue panel = KVL_ARG(0);
    double offset = NumberOf(KVL_ARG(1), 0);
    if (!tavrin::IsLiveInstance(self, other, panel)) KVL_RETURN(offset);
    const VXRValue rows = TAVRIN_FIELD_OR(panel, share_id, kvl::Array{});
    const VXRValue tips = TAVRIN_FIELD_OR(panel, share_info_id, kvl::Array{});
    const double px = KVL_FIELD(panel, x).AsReal(), py = KVL_FIELD(panel, y).AsReal();
    const double pw = NumberOf(TAVRIN_FIELD_OR(panel, w, 0.0), 0), ph = NumberOf(TAVRIN_FIELD_OR(panel, h, 0.0), 0);
    const double statusW = NumberOf(TAVRIN_FIELD_OR(panel, max_share_width, 0.0), 0);
    const double rowH = std::floor(NumberOf(KVL_GLOBAL(height_mid).Get(), 0)) + 10;
    const double icon = KVL_CALL(sprite_get_width, double(assets::sprite::sp_info)).AsReal();
    const double mx = tavrin::widgets::MouseX(self), my = tavrin::widgets::MouseY(self);
    const bool inside = mx >= px && mx <= px + pw && my >= py && my <= py + ph;
    double item = -1;
    KVL_CALL(draw_set_font, KVL_GLOBAL(font_main));
    KVL_CALL(draw_set_valign, fa_middle);
    for (int i = 0, n = LengthOf(rows); i < n; ++i) {
        const VXRValue row = ElemOf(rows, i);
        const VXRValue student = ElemOf(row, 0), button = ElemOf(row, 1), tip = ElemOf(tips, i);
        const double top = offset, middle = std::floor(top + rowH / 2);
        if (inside && my >= py + top && my < py + top + rowH) {
            item = i;
            KVL_CALL(draw_set_colour, KVL_GLOBAL(accent));
            KVL_CALL(draw_set_alpha, KVL_GLOBAL(alpha_highlight));
            KVL_CALL(draw_rectangle, 0, top, pw, top + rowH, false);
            KVL_CALL(draw_set_alpha, 1);
        }
        // From the right: the button, the tip, the status, then the name.
        double right = pw - 10;
        if (tavrin::IsLiveInstance(self, other, button)) {
            const double bw = NumberOf(TAVRIN_FIELD_OR(button, w, 0.0), 0);
            right -= bw;
            KVL_FIELD(button, x) = px + right;
            KVL_FIELD(button, y) = py + top + 5;
            right -= 10;
        }
        right -= icon;
        if (tavrin::IsLiveInstance(self, other, tip)) {
            KVL_FIELD(tip, x) = px + right;
            KVL_FIELD(tip, y) = py + std::floor(top + (rowH - icon) / 2);
        }
        right -= 10;
        KVL_CALL(draw_set_colour, KVL_GLOBAL(primary_inverse));
        KVL_CALL(draw_set_halign, fa_right);
        KVL_CALL(draw_text, right, middle, KVL_CALL(string, ElemOf(row, 2)));
        KVL_CALL(draw_set_halign, fa_left);
        const VXRValue name =
            tavrin::IsLiveInstance(self, other, student) ? TAVRIN_FIELD_OR(student, name, "") : VXRValue("");
        const double room = std::max(0.0, right - statusW - 20);
        KVL_CALL(draw_text, 10, middle, KVL_CALL_SCRIPT(sc_text_clip, KVL_CALL(string, name), room));
        offset += rowH;
    }
    KVL_CALL(draw_set_valign, fa_top);
    KVL_FIELD(panel, item) = item;
    KVL_RETURN(offset);
}
