#pragma once
// Animated GIF writers: a table of open writers (the script's GIF handles),
// each collecting frames of a fixed canvas and encoding them with giflib into
// a buffer of the buffer table when saved. Main thread only.
//
// Rules:
//  G1. A handle is a slot of the writer table. gif_open takes the first empty
//      slot; with none the table grows to twice its length (1 from 0). Saving
//      empties the slot; the table never shrinks.
//  G2. The canvas is 1..65535 pixels each way (the format's 16-bit fields);
//      raster sizes are counted in 64 bits and a frame that cannot be
//      allocated is refused, never aborted on.
//  G3. The fixed palette has index r * 32 + g * 4 + b for r, g in 0..7 and b
//      in 0..3; a colour maps to it as (R >> 5) * 32 + (G >> 5) * 4 + (B >> 6).
//  G4. Every frame carries the loop-forever application block and a graphics
//      control block with its delay (hundredths of a second, 16 bits).
#include <cstdint>

namespace gif {

// The fixed palette's entry of a red, green, blue colour (G3).
inline int FixedIndex(int red, int green, int blue) {
    return ((red & 0xFF) >> 5) * 32 + ((green & 0xFF) >> 5) * 4 + ((blue & 0xFF) >> 6);
}
// Component levels of fixed palette entry `index`.
void FixedColour(int index, uint8_t& red, uint8_t& green, uint8_t& blue);

// A new writer of a width x height canvas whose background is fixed-palette
// entry `background`: its handle, or -1 for a canvas outside G2 or when
// giflib refuses.
int Open(int width, int height, int background);
// Whether the handle names an open writer.
bool IsOpen(int handle);

struct Frame {
    const uint32_t* pixels;  // rows of 32-bit pixels, red in the lowest byte
    int width, height;       // of the pixels
    int delay;               // hundredths of a second
    int xOffset, yOffset;    // canvas (x, y) shows pixel (x + xOffset, y + yOffset)
    bool quantise;           // own palette learned from the frame, else the fixed one
};

enum class AddResult { Added, NoWriter, NoMemory, TooSmall };
// Appends a frame. Uncovered canvas pixels are the background entry, or black
// when quantised. TooSmall: a quantised canvas of fewer than 503 pixels.
AddResult AddFrame(int handle, const Frame& frame);

// Encodes the writer's frames and closes it (the slot is emptied, G1): the
// index of the buffer holding the file (now the caller's), or -1 when the
// handle names no writer.
int Finish(int handle);

// Closes every writer without encoding (the end of a game, and tests).
void CloseAll();

}  // namespace gif
