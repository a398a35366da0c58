// The student record: one instance per student of the open teacher account,
// its fields filled in by whoever makes it (the dashboard's student
// download, the student list file's reader).
#include "app/code.h"

KVL_EVENT(ob_student, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(color) = 0.0;
    KVL_SELF(name) = "";
    KVL_SELF(username) = "";
    KVL_SELF(password) = "";
    KVL_SELF(show) = true;
    KVL_SELF(order) = -1.0;
    KVL_SELF(courses) = kvl::Array{};
    KVL_SELF(teacher) = false;
}
