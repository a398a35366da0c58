#pragma once

// A rectangle of four floats: left, top, right, bottom.
struct tagVXRECT {
    float left, top, right, bottom;
};
