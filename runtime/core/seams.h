#pragma once
// The seams of the runtime: every struct of hooks or services through which
// a lower layer reaches a higher one, and every loose function pointer of
// that kind, registers itself where it is defined, in one line:
//
//   SVXHandleServices g_HandleServices;
//   KV_SEAM(g_HandleServices, resourceTypeIndex, dsExists, ...);
//
//   void (*g_pAsyncPumpHook)() = nullptr;
//   KV_SEAM_POINTER(g_pAsyncPumpHook);
//
// The start-up (runtime/run/runtime_services.cpp) walks the registrations
// to find what is still unset, so a seam added with its registration needs
// no other edit; tests/seams_test.py fails on a seam without one, and on a
// struct's registration that leaves out one of its hook members.
#include <cstddef>
#include <initializer_list>
#include <span>

namespace seams {

struct Member {
    const char* name;  // "g_HandleServices.dsExists", or the pointer's own name
    bool (*isSet)();
    const char* file = nullptr;  // the registering source (__FILE__)
};

// Records the members of one seam; returns a value for the static that the
// macros define (registration happens at static initialisation).
int Register(const char* file, std::initializer_list<Member> members);

// Every member registered so far, in registration order. Registration
// happens before main and takes no memory from the heap (the memory manager
// may not be started yet).
std::span<const Member> All();

}  // namespace seams

#define KV_SEAM_CAT2(a, b) a##b
#define KV_SEAM_CAT(a, b) KV_SEAM_CAT2(a, b)

// One member check: set when the member converts to true (a function
// pointer, a std::function or a data pointer).
#define KV_SEAM_MEMBER(object, member) \
    seams::Member{#object "." #member, [] { return static_cast<bool>(object.member); }},

// A FOR_EACH over up to 256 members.
#define KV_SEAM_PARENS ()
#define KV_SEAM_EXPAND(...) KV_SEAM_EXPAND4(KV_SEAM_EXPAND4(KV_SEAM_EXPAND4(KV_SEAM_EXPAND4(__VA_ARGS__))))
#define KV_SEAM_EXPAND4(...) KV_SEAM_EXPAND3(KV_SEAM_EXPAND3(KV_SEAM_EXPAND3(KV_SEAM_EXPAND3(__VA_ARGS__))))
#define KV_SEAM_EXPAND3(...) KV_SEAM_EXPAND2(KV_SEAM_EXPAND2(KV_SEAM_EXPAND2(KV_SEAM_EXPAND2(__VA_ARGS__))))
#define KV_SEAM_EXPAND2(...) KV_SEAM_EXPAND1(KV_SEAM_EXPAND1(KV_SEAM_EXPAND1(KV_SEAM_EXPAND1(__VA_ARGS__))))
#define KV_SEAM_EXPAND1(...) __VA_ARGS__
#define KV_SEAM_FOR_EACH(object, ...) __VA_OPT__(KV_SEAM_EXPAND(KV_SEAM_FOR_EACH_HELPER(object, __VA_ARGS__)))
#define KV_SEAM_FOR_EACH_HELPER(object, member, ...) \
    KV_SEAM_MEMBER(object, member) __VA_OPT__(KV_SEAM_FOR_EACH_AGAIN KV_SEAM_PARENS(object, __VA_ARGS__))
#define KV_SEAM_FOR_EACH_AGAIN() KV_SEAM_FOR_EACH_HELPER

// A struct of hooks and the names of its hook members (all of them).
#define KV_SEAM(object, ...)                                           \
    [[maybe_unused]] static const int KV_SEAM_CAT(kvSeam_, __LINE__) = \
        seams::Register(__FILE__, {KV_SEAM_FOR_EACH(object, __VA_ARGS__)})

// A loose function pointer (or a pointer to an interface).
#define KV_SEAM_POINTER(pointer)                                       \
    [[maybe_unused]] static const int KV_SEAM_CAT(kvSeam_, __LINE__) = \
        seams::Register(__FILE__, {seams::Member{#pointer, [] { return pointer != nullptr; }}})
