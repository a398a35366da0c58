#include "app/windows/question_bodies.h"

#include "app/records/server_text.h"

namespace tavrin::windows {

std::string RemoveStudentBody(std::string_view teacherUser, std::string_view teacherPassword,
                              std::string_view studentUser, std::string_view studentPassword) {
    return "action=remove_student&teacher_url=" + SafeForServer(teacherUser) + "(" + SafeForServer(teacherPassword) +
           ")&student_url=" + SafeForServer(studentUser) + "(" + SafeForServer(studentPassword) + ")&key=";
}

std::string DeleteCourseBody(std::string_view courseFile) {
    return "action=delete_course&course_id=" + SafeForServer(courseFile) + "&key=";
}

std::string UploadCourseBody(const PublishedCourse& c) {
    const std::string id(c.uniqueId);
    std::string body = "action=upload_course_files&course_id=" + SafeForServer(id + ".course") +
                       "&ag_id=" + SafeForServer(id + ".ag") + "&course_name=" + SafeForServer(c.name) +
                       "&course_description=" + SafeForServer(c.description) + "&account=" + SafeForServer(c.account) +
                       "&course_content=" + SafeForServer(c.content) + "&ag_content=";
    body += c.generatorContent;
    body += "&key=";
    return body;
}

}  // namespace tavrin::windows
