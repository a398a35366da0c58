#include "runtime/core/seams.h"

#include <cstdio>
#include <cstdlib>

namespace seams {
namespace {

// Room for every member of every seam (there are some 400).
constexpr size_t kCapacity = 2048;
Member s_members[kCapacity];
size_t s_count = 0;

}  // namespace

int Register(const char* file, std::initializer_list<Member> members) {
    for (Member m : members) {
        if (s_count == kCapacity) {
            std::fprintf(stderr, "seams: more than %zu seam members; raise kCapacity\n", kCapacity);
            std::abort();
        }
        m.file = file;
        s_members[s_count++] = m;
    }
    return int(members.size());
}

std::span<const Member> All() { return {s_members, s_count}; }

}  // namespace seams
