// The answers' form bodies: every value escaped but the generator content,
// so a password or a listed name holding "&" or "=" adds no field.
#include "app/windows/question_bodies.h"

#include <gtest/gtest.h>

#include "app/records/server_text.h"

namespace {

using namespace tavrin::windows;
using tavrin::SafeForServer;

TEST(QuestionBodies, RemoveStudentEscapesEveryNameAndPassword) {
    const std::string body = RemoveStudentBody("ann", "p&key=x", "tom", "a=b+c%");
    EXPECT_EQ(body, "action=remove_student&teacher_url=ann(" + SafeForServer("p&key=x") + ")&student_url=tom(" +
                        SafeForServer("a=b+c%") + ")&key=");
    EXPECT_EQ(body.find("&key=x"), std::string::npos);
    // Only the body's own separators remain.
    int amps = 0;
    for (char c : body) amps += c == '&';
    EXPECT_EQ(amps, 3);
}

TEST(QuestionBodies, PublishEscapesAllButTheGeneratorContent) {
    const std::string body = UploadCourseBody({"c1", "Art & Craft", "d=1", "ann", "line1line2", "g&h"});
    EXPECT_EQ(body, "action=upload_course_files&course_id=c1.course&ag_id=c1.ag&course_name=" +
                        SafeForServer("Art & Craft") + "&course_description=" + SafeForServer("d=1") +
                        "&account=ann&course_content=line1line2&ag_content=g&h&key=");
}

// The library lists a course by the file name the server gave it: that
// name goes back escaped, so it can add no field to the removal.
TEST(QuestionBodies, DeleteCourseEscapesTheListedName) {
    EXPECT_EQ(DeleteCourseBody("c1.course"), "action=delete_course&course_id=c1.course&key=");
    EXPECT_EQ(DeleteCourseBody("c1&key=x+y%.course"),
              "action=delete_course&course_id=" + SafeForServer("c1&key=x+y%.course") + "&key=");
}

}  // namespace
