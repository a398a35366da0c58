// The list request of a course library table (published_list_request.h
// R1-R3).
#include "app/layout/published_list_request.h"

#include <cmath>
#include <string>

#include "app/code.h"
#include "app/settings/settings.h"
#include "app/windows/question_bodies.h"
#include "app/windows/window_shared.h"

namespace tavrin::layout {
namespace {

using tavrin::windows::Text;

// The word is read from the global on each call, so a text built later follows a changed term; it
// is lowered because it stands inside a sentence.
std::string CourseWordLower(CInstance* self, CInstance* other) {
    return Text(KVL_CALL(string_lower, KVL_CALL(string, KVL_GLOBAL(terminology_course))));
}

// What a table's texts call its list.
struct ListWords {
    // `asking` is handed to NoServerText when nothing could be sent; `list` opens the sentence
    // that PublishedListFailed builds.
    std::string asking, list;
};
ListWords WordsFor(CInstance* self, CInstance* other, PublishedList kind) {
    if (kind == PublishedList::kCalendars)
        return {"Listing the public calendars", "The list of public calendars"};
    const std::string word = CourseWordLower(self, other);
    return {"Importing from the " + word + " library", "The " + word + " library"};
}

// R3: `table` stops loading and shows `text` instead.
void StopLoading(CInstance* self, CInstance* other, double table, const std::string& text) {
    KVL_WITH(table) {
        // With the id back at -1, a later failure reported for the old request no longer finds
        // this table.
        KVL_SELF(list_request) = -1.0;
        KVL_SELF(not_loaded) = text.c_str();
        KVL_SELF(update) = true;
    }
}

}  // namespace

void AskForPublishedList(CInstance* self, CInstance* other, double table, PublishedList kind) {
    const double id = kind == PublishedList::kCalendars
                          ? tavrin::windows::PostToServer(self, other, tavrin::windows::kCalendarsEndpoint,
                                                          "action=get_calendars&key=")
                          : tavrin::windows::PostToServer(self, other, tavrin::windows::kLibraryEndpoint,
                                                          "action=get_library&key=");
    // A negative id means no request is under way. No answer would ever arrive for it, so the
    // table gets its text at once.
    if (id >= 0) {
        KVL_WITH(table) KVL_SELF(list_request) = id;
        return;
    }
    StopLoading(self, other, table, tavrin::NoServerText(WordsFor(self, other, kind).asking));
}

// The tests run in order, because a status counts only once there was a connection. Status 404
// gives "the server answered 404"; 200 passes both tests, which leaves the answer's text as the
// cause.
std::string UnansweredListReason(bool connected, double httpStatus) {
    if (!connected) return "the server could not be reached";
    if (httpStatus < 200 || httpStatus >= 300) return "the server answered " + std::to_string(int(httpStatus));
    return "the server's answer was no list";
}

bool PublishedListFailed(CInstance* self, CInstance* other, double id, const std::string& reason) {
    double table = -1;
    KVL_WITH(double(assets::object::ob_data_viewer)) {
        // A table without a request reads as -1, so `id` has to be a real request id, 0 or more.
        const VXRValue asked = TAVRIN_SELF_OR(list_request, -1.0);
        if (tavrin::IsIndexValue(asked) && asked.AsReal() == id) table = KVL_BUILTIN(id).AsReal();
    }
    if (table < 0) return false;
    // The request does not record its kind, so the current room tells it. In rm_add_calendars a
    // 500 reads "The list of public calendars could not be loaded: the server answered 500."
    const PublishedList kind = KVL_BUILTIN(room).AsReal() == double(assets::room::rm_add_calendars)
                                   ? PublishedList::kCalendars
                                   : PublishedList::kCourses;
    StopLoading(self, other, table, WordsFor(self, other, kind).list + " could not be loaded: " + reason + ".");
    return true;
}

}  // namespace tavrin::layout
