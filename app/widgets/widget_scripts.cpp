// The widgets' hit-test scripts: sc_mouse (the pointer over the caller's
// rectangle) and sc_mouse_in_surface (the pointer inside the caller's
// owner, or no owner to be inside of); widget_protocol.h P1 and P2.
#include "app/code.h"
#include "app/widgets/widget_protocol.h"

KVL_SCRIPT(sc_mouse) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(tavrin::widgets::MouseOverSelf(self));
}

KVL_SCRIPT(sc_mouse_in_surface) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(tavrin::widgets::MouseInOwner(self, other));
}
