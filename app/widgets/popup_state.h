#pragma once
// What the event pop-ups attached to a view item share (include after
// app/code.h): the state of a closed pop-up, neither dragged nor joined to
// its item by the connector line.
#include "runtime/kvl/kvl.h"

namespace tavrin::widgets {

inline void ClosedPopupState(CInstance* self) {
    KVL_SELF(open) = false;
    KVL_SELF(dragging) = false;
    KVL_SELF(x_offset) = 0.0;
    KVL_SELF(y_offset) = 0.0;
    KVL_SELF(draw_connector) = false;
    KVL_SELF(draw_connector_x1) = 0.0;
    KVL_SELF(draw_connector_y1) = 0.0;
    KVL_SELF(draw_connector_x2) = 0.0;
    KVL_SELF(draw_connector_y2) = 0.0;
}

}  // namespace tavrin::widgets
