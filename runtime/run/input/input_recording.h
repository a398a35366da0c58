#pragma once
// Replaying a run's input, two ways.
//
// The raw step dump (-record / -playback on the command line, opened by
// IO_Init): every step's whole input state, 5138 bytes a step in native
// layout, appended to or read from an unbuffered file; playback replaces
// live input entirely.
//
// The input recorder (cInputSink, driven by the debug_input_* built-ins):
// chosen parts of the input a step, after the random generator's state, in
// a growing buffer saved zlib-compressed into the save area, and played back
// over live input with the random state restored first.
//
// Recorder file (one zlib stream; inside, little-endian, no padding):
//   s32 version 20833, u32 random seed, u32 random index, 16 u32 random state
//   words, s32 reserved 0, s32 frame count, s32 flags, the name as a
//   zero-terminated text ("\x04" when there is none), then one frame a step:
//   - flags bit 0 or 1 (bit 1: ten devices, else device 0): per device 21
//     s32: x, y, last button, current button, for buttons 1-5 held,
//     released, pressed, then wheel up, wheel down;
//   - flags bit 2: s32 last key, s32 current key, u32 last character, s32
//     typed-text change n, n u32 new characters when n > 0, for keys 0-255
//     held, released, pressed as s32, then the any-key seeds pressed,
//     released, held as s32.
//
//  R1. Recording and playing back exclude each other.
//  R2. A loaded recording is checked before it plays: its version, a whole
//      header, a decompressed size of at most INPUT_RECORDING_MAX_BYTES. One
//      that fails plays nothing: a playback started over it ends in its
//      first step with the stop event. The frame count of the header is told,
//      not checked: playback runs to the end of the bytes (R3).
//  R3. A frame is read whole before it is applied; a frame cut short (a
//      typed-text change larger than the bytes left) ends playback with the
//      stop event, as the end of the recording does; so do flags that
//      record nothing.
//  R4. A raw dump step read short applies nothing; the step keeps the
//      cleared edge flags and the previous held state. A step read whole
//      also moves device 0's step position to the pointer it holds.
//  R5. Main thread only.
//  R6. Recording stops, with a message, before a frame would take the
//      recording past INPUT_RECORDING_MAX_BYTES.
#include <cstddef>
#include <cstdint>

inline constexpr int IO_RAW_STEP_BYTES = 5138;
inline constexpr int32_t INPUT_RECORDING_VERSION = 20833;
inline constexpr uint32_t INPUT_RECORDING_MAX_BYTES = 256u << 20;

enum : int32_t {
    INPUT_RECORD_MOUSE = 1,     // device 0
    INPUT_RECORD_ALL_MICE = 2,  // devices 0-9 (wins over bit 0)
    INPUT_RECORD_KEYBOARD = 4,  // keys and typed text
};

// The raw step dump: the current step appended to g_hIOFile (flushed), and
// one step read from it into the runtime tables (R4).
void IO_Record();
void IO_Playback_Update();

class cInputSink {
public:
    void StartRecording(int32_t flags);
    void RecordFrame();
    void StopRecording();
    // Finishes and writes the file into the save area.
    void SaveRecording(const char* filename);
    // Reads a recording from the bundle, else the save area (R2).
    void LoadPlaybackBuffer(const char* filename);
    // The same over a file's bytes; false when nothing can be played.
    bool LoadPlaybackFromMemory(const void* data, size_t size);
    void StartPlayback();
    // One step over the live input just read (R3).
    void PlaybackFrame();
    // Clears playing and posts the stop event.
    void StopPlayback();
    // IO_Update's step: a recorded frame, else a played one.
    void Step();
    // Back to idle with nothing loaded: both buffers and the name freed.
    void Reset();

    char* m_pName = nullptr;  // null until a recording is loaded
    int32_t m_reserved = 0;
    int32_t m_recordBuffer = -1;  // buffer ids, -1 none
    int32_t m_playbackBuffer = -1;
    int32_t m_frameCount = 0;
    int32_t m_frameCountPos = 0;
    int32_t m_playbackSize = 0;
    int32_t m_flags = 0;
    int32_t m_currentFrame = 0;
    int32_t m_lastTextLength = 0;
    bool m_playing = false;
    bool m_recording = false;
};

extern cInputSink* g_pInputSink;

// Start-up: the recorder, and the input step's raw dump and recorder hooks.
void InstallInputRecording();
