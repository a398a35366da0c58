#include "runtime/core/seams.h"

namespace seams {
namespace {

std::vector<Member>& Members() {
    static std::vector<Member> members;
    return members;
}

}  // namespace

int Register(const char* file, std::initializer_list<Member> members) {
    for (Member m : members) {
        m.file = file;
        Members().push_back(std::move(m));
    }
    return int(members.size());
}

const std::vector<Member>& All() { return Members(); }

}  // namespace seams
