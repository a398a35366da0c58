#pragma once
// hello's lists: the variables of the application (x and y are built-in
// ones), the built-ins it calls, and its code entries, each written once.
// The build writes the link table from HELLO_CODE, and kvpack binds the
// manifest's events to it by name.
#define HELLO_VARIABLES(X) X(colour) X(x) X(y)
#define HELLO_BUILTINS(X) X(draw_set_colour) X(draw_rectangle) X(show_debug_message)
#define HELLO_CODE(SCRIPT, FUNCTION, EVENT) \
    EVENT(ob_box, Create, 0)                \
    EVENT(ob_box, Draw, 0)                  \
    EVENT(ob_box, KeyPress, 32)
