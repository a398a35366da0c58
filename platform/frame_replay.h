#pragma once
// Frames that would draw what the window already shows are not drawn again.
//
// While installed, the runtime's GL table (g_GL) records the calls of each
// game frame instead of making them, comparing them with the last frame's
// as they come. When the recording is byte for byte the same as the
// last two executed frames' and the frame is self-contained (every target it
// draws into, the window included, is wholly cleared by it before it draws,
// every texture it samples is either one it made that way or one it does not
// write, no target is drawn into while it is sampled, depth and stencil
// tests read only buffers it cleared), executing it again would change
// neither a pixel nor a GL state: nothing is executed and nothing presented.
// A frame that is self-contained but for textures it draws over without
// clearing them (a room's background layer drawn over the application
// surface) is left out the same way once it was executed twice in a row and
// the second execution left the pixels of those textures as the first had
// (a digest of each is read after such frames): from the same pixels the
// same calls make the same pixels.
// Otherwise the recording is executed in its order and the frame presented;
// a target (not the window) that the frame wholly clears and then draws as
// the last frame did but for some of its writes is drawn only inside the
// boxes those writes (down to the single quads, lines and points of a batch)
// and the textures they show changed, each write scissored to the few boxes
// it reaches and left out where it reaches none, its other pixels kept from
// the last frame. A target the frame draws over without clearing it, with
// the writes that last left its pixels as they were and from textures that
// did not change, is not drawn into at all.
//
// A call whose result is needed at once (a query, a read-back, making or
// deleting objects, texture uploads, ...) executes what was recorded so far,
// and the rest of that frame runs directly: such a frame is always executed.
// Queries whose answers are known are answered without that: an error check
// answers "no error" (an error met is told when the frame is drawn), a
// framebuffer's completeness and its sample and bit counts as the driver
// last gave them for the same attachments, the viewport and scissor box
// from the frame's own calls.
// GL calls made outside a frame, and whatever the platform draws itself
// (FrameReplay_Flush before direct GL calls, FrameReplay_Disturb for
// exposes, resizes and its own windows), make the next frame execute.
// Main thread only.
#include <cstdint>

namespace kvplatform {

// Takes over g_GL (filled for the current context); Uninstall gives the
// driver's entries back (before the context goes).
void FrameReplay_Install();
void FrameReplay_Uninstall();
bool FrameReplay_Installed();

// A game frame's GL calls are recorded from here; `window` is the
// framebuffer that is the window (0 but for the EGL context's FBO), its
// drawable width x height.
void FrameReplay_BeginFrame(unsigned window, int width, int height);
// Ends the frame: executes it unless it need not be. True when it was
// executed (present it); false when the window already shows it. With
// `present` false the frame is always executed.
bool FrameReplay_EndFrame(bool present);
// Executes what was recorded of the frame and lets its rest run directly
// (before GL calls that do not go through g_GL).
void FrameReplay_Flush();
// What the window shows may differ from the last executed frame.
void FrameReplay_Disturb();

// A count that is the same as before only when nothing reached the driver
// through g_GL since (no call made at once, no recording executed) and the
// window was not disturbed; without the recording installed it changes at
// every call.
uint64_t FrameReplay_DriverCalls();

struct SFrameReplayCounts {
    uint64_t executed = 0;  // frames whose calls were made
    uint64_t skipped = 0;   // frames left as the window showed them
    uint64_t clipped = 0;   // executed frames cut to what changed in a kept target
};
SFrameReplayCounts FrameReplay_Counts();

}  // namespace kvplatform
