#pragma once
// The video player behind the runtime's video built-ins (g_VideoPlayer): one
// Ogg Theora video at a time. A worker thread reads the file and decodes each
// frame; a frame is shown once the play clock (monotonic, stopped while
// paused) reaches its time. The main thread's tick takes the worker's news:
// the video became ready (playing, asynchronous "video_start") or played to
// its end without looping (closed, "video_end"). Sound tracks are skipped.
// Every function here runs on the main thread.
namespace kvplatform {

// Fills g_VideoPlayer and runs VideoPlayback_Poll from the asynchronous
// phase of every step (before the hook that was installed there).
void InstallVideoPlayback();

// Takes the worker's news (see above); the asynchronous phase calls it.
void VideoPlayback_Poll();

// Closes the video without an event and forgets the loop flag, the volume
// and the last size: the start state (tests).
void VideoPlayback_Reset();

// Copies a frame of frameWidth x frameHeight 4-byte pixels into `out`, rows
// of outWidth pixels, outHeight of them: the part of the frame outside the
// destination is left out, the part of the destination outside the frame is
// left as it was. Returns the rows written.
int CopyFrameClipped(const unsigned char* frame, int frameWidth, int frameHeight, void* out, int outWidth,
                     int outHeight);

}  // namespace kvplatform
