#pragma once
// The form bodies of the question dialog's answers, without their key
// (KeyedBody appends it from the settings). Every value is escaped for the
// server, so that no "&" or "=" in a name or password breaks the body or
// adds a field; only the generator content goes as it is, as its file
// stores it escaped already.
#include <string>
#include <string_view>

namespace tavrin::windows {

inline constexpr std::string_view kLibraryEndpoint = "/php/library.php?";
inline constexpr std::string_view kStudentsEndpoint = "/php/students.php?";

// A teacher removes a student account: each account in the server's path
// form, the user name followed by the password in parentheses.
std::string RemoveStudentBody(std::string_view teacherUser, std::string_view teacherPassword,
                              std::string_view studentUser, std::string_view studentPassword);

// A published course taken out of the library (its file name as the
// library listed it).
std::string DeleteCourseBody(std::string_view courseFile);

struct PublishedCourse {
    std::string_view uniqueId, name, description, account, content, generatorContent;
};
std::string UploadCourseBody(const PublishedCourse& course);

}  // namespace tavrin::windows
