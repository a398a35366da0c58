#pragma once
// Bytecode listings that several tests and the benchmark run.
#include <string>

namespace vmtest {

// The body of fib(n) = n < 2 ? n : fib(n - 1) + fib(n - 2), calling itself
// through the function name `fib` (one argument; its entry line is the
// caller's).
inline const std::string kFibBody = R"(
    push.v outer.0
    push.d 2
    set.d.v lt
    bf recurse
    push.v outer.0
    ret.v
recurse:
    push.v outer.0
    push.d 1
    sub.d.v
    call.i fib 1
    push.v outer.0
    push.d 2
    sub.d.v
    call.i fib 1
    add.v.v
    ret.v
)";

}  // namespace vmtest
