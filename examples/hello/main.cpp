// hello: a box in a room. The Create handler makes it red, the Draw handler
// draws it at the instance's position, and the space bar turns it green and
// moves it right.
#include <csignal>

#include "examples/hello/hello_code.h"
#include "platform/host.h"
#include "runtime/kvl/kvl.h"

KVL_APPLICATION(HELLO_VARIABLES, HELLO_BUILTINS, HELLO_CODE);

KVL_EVENT(ob_box, Create, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(colour) = c_red;
    KVL_CALL(show_debug_message, "hello: created");
}

KVL_EVENT(ob_box, Draw, 0) {
    KVL_ENTER_EVENT();
    KVL_CALL(draw_set_colour, KVL_SELF(colour));
    KVL_CALL(draw_rectangle, KVL_BUILTIN(x), KVL_BUILTIN(y), KVL_BUILTIN(x) + 95, KVL_BUILTIN(y) + 63, false);
}

// Key code 32 (vk_space): the space bar.
KVL_EVENT(ob_box, KeyPress, 32) {
    KVL_ENTER_EVENT();
    KVL_SELF(colour) = c_lime;
    KVL_BUILTIN(x) += 96;
    KVL_CALL(show_debug_message, "hello: moved");
}

int main(int argc, char** argv) {
    // A peer that closes a socket or pipe must not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    return kvplatform::HostMain(argc, argv, kvl_InitLLVM);
}
