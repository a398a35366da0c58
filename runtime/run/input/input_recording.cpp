#include "runtime/run/input/input_recording.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/async/async_request.h"
#include "runtime/buffer/buffer.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/random.h"
#include "runtime/ds/ds_native.h"
#include "runtime/io/file_layer.h"
#include "runtime/run/input/input_state.h"
#include "runtime/script/value/string.h"

namespace {

cInputSink g_InputSink;

// ---- Raw step dump ---------------------------------------------------------------------

// The fields of one step in file order: address and byte count.
struct RawField {
    void* at;
    size_t size;
};
const RawField kRawFields[] = {
    {&g_IO_LastChar, 4},
    {g_IO_InputString, sizeof g_IO_InputString},
    {&g_IO_LastKey, 4},
    {&g_IO_CurrentKey, 4},
    {g_IO_KeyDown, IO_KEYS},
    {g_IO_KeyReleased, IO_KEYS},
    {g_IO_KeyPressed, IO_KEYS},
    {g_IO_LastButton, sizeof g_IO_LastButton},
    {g_IO_CurrentButton, sizeof g_IO_CurrentButton},
    {g_IO_ButtonDown, sizeof g_IO_ButtonDown},
    {g_IO_ButtonReleased, sizeof g_IO_ButtonReleased},
    {g_IO_ButtonPressed, sizeof g_IO_ButtonPressed},
    {g_IO_WheelUp, sizeof g_IO_WheelUp},
    {g_IO_WheelDown, sizeof g_IO_WheelDown},
    {&g_MouseX, 4},
    {&g_MouseY, 4},
};

// ---- Recorder frames -------------------------------------------------------------------

constexpr int kMouseValues = 21;
constexpr int kKeyValues = IO_KEYS * 3;
constexpr int kSlack = 16;  // a frame starting this close to the end is not read

int MouseDevices(int32_t flags) {
    if (flags & INPUT_RECORD_ALL_MICE) return IO_DEVICES;
    return (flags & INPUT_RECORD_MOUSE) ? 1 : 0;
}

// Bytes of a frame without its typed characters.
int64_t FixedFrameBytes(int32_t flags) {
    int64_t n = int64_t(MouseDevices(flags)) * kMouseValues * 4;
    if (flags & INPUT_RECORD_KEYBOARD) n += 4 * 4 + kKeyValues * 4 + 3 * 4;
    return n;
}

void Put(std::vector<uint8_t>& out, int32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

// Little-endian reads over bytes with their end checked.
class Reader {
public:
    Reader(const uint8_t* data, size_t size, size_t at) : m_data(data), m_size(size), m_at(at) {}
    size_t Left() const { return m_at <= m_size ? m_size - m_at : 0; }
    size_t At() const { return m_at; }
    bool Has(int64_t n) const { return n >= 0 && uint64_t(n) <= Left(); }
    // Callers check Has first; past the end this reads 0.
    int32_t S32() {
        int32_t v = 0;
        if (Left() >= 4) std::memcpy(&v, m_data + m_at, 4);
        m_at += 4;
        return v;
    }
    // A zero-terminated text; false when no terminator is left.
    bool Text(const char** text) {
        const auto* start = m_data + m_at;
        const void* end = std::memchr(start, 0, Left());
        if (!end) return false;
        *text = reinterpret_cast<const char*>(start);
        m_at += size_t(static_cast<const uint8_t*>(end) - start) + 1;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at;
};

void WriteFrameMouse(std::vector<uint8_t>& out, int devices) {
    for (int d = 0; d < devices; ++d) {
        Put(out, g_MousePosX[d]);
        Put(out, g_MousePosY[d]);
        Put(out, g_IO_LastButton[d]);
        Put(out, g_IO_CurrentButton[d]);
        for (int b = 0; b < IO_BUTTONS; ++b) {
            const int slot = d * IO_BUTTONS + b;
            Put(out, g_IO_ButtonDown[slot]);
            Put(out, g_IO_ButtonReleased[slot]);
            Put(out, g_IO_ButtonPressed[slot]);
        }
        Put(out, g_IO_WheelUp[d]);
        Put(out, g_IO_WheelDown[d]);
    }
}

void ReadFrameMouse(Reader& in, int devices) {
    for (int d = 0; d < devices; ++d) {
        g_MousePosX[d] = in.S32();
        g_MousePosY[d] = in.S32();
        g_IO_LastButton[d] = in.S32();
        g_IO_CurrentButton[d] = in.S32();
        for (int b = 0; b < IO_BUTTONS; ++b) {
            const int slot = d * IO_BUTTONS + b;
            g_IO_ButtonDown[slot] = uint8_t(in.S32());
            g_IO_ButtonReleased[slot] = uint8_t(in.S32());
            g_IO_ButtonPressed[slot] = uint8_t(in.S32());
        }
        g_IO_WheelUp[d] = uint8_t(in.S32());
        g_IO_WheelDown[d] = uint8_t(in.S32());
    }
}

void PostStopEvent() {
    const int map = CreateDsMap(1, "event_type", 0.0, "debug_input_playback_stopped");
    CreateAsynEventWithDSMap(map, 75);
}

// Inflates a whole zlib stream of at most INPUT_RECORDING_MAX_BYTES (R2)
// into `out`; false when the stream is bad or larger.
bool Inflate(const void* data, size_t size, std::vector<uint8_t>& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    z.avail_in = uInt(std::min<size_t>(size, 0xFFFFFFFFu));
    out.resize(std::min<size_t>(std::max<size_t>(size * 4, 4096), INPUT_RECORDING_MAX_BYTES));
    int rc = Z_OK;
    size_t total = 0;
    for (;;) {
        if (total == out.size()) {
            if (out.size() >= INPUT_RECORDING_MAX_BYTES) break;
            out.resize(std::min<size_t>(out.size() * 2, INPUT_RECORDING_MAX_BYTES));
        }
        z.next_out = out.data() + total;
        z.avail_out = uInt(out.size() - total);
        rc = inflate(&z, Z_NO_FLUSH);
        total = out.size() - z.avail_out;
        if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR)) break;
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;
    }
    inflateEnd(&z);
    out.resize(total);
    return rc == Z_STREAM_END;
}

// Grows a grow buffer by doubling so that n more bytes fit at its position.
void WriteBytes(IBuffer* buffer, const std::vector<uint8_t>& bytes) {
    const uint64_t end = uint64_t(buffer->m_position) + bytes.size();
    if (end > buffer->m_size) buffer->Resize(int(std::max<uint64_t>(end, uint64_t(buffer->m_size) * 2)));
    buffer->Write(bytes.data(), 1, bytes.size());
}

void StepHook() { g_pInputSink->Step(); }

}  // namespace

cInputSink* g_pInputSink = &g_InputSink;

// ---- Raw step dump ------------------------------------------------------------------------

void IO_Record() {
    if (!g_hIOFile) return;
    for (const RawField& f : kRawFields) std::fwrite(f.at, 1, f.size, g_hIOFile);
    std::fflush(g_hIOFile);
}

void IO_Playback_Update() {
    if (!g_hIOFile || std::feof(g_hIOFile)) return;
    uint8_t step[IO_RAW_STEP_BYTES];
    if (std::fread(step, 1, sizeof step, g_hIOFile) != sizeof step) return;
    size_t at = 0;
    for (const RawField& f : kRawFields) {
        std::memcpy(f.at, step + at, f.size);
        at += f.size;
    }
    g_IO_InputString[IO_STRING_MAX] = 0;
    g_mac_IO_StringReach = IO_STRING_MAX;  // I7: the next transfer copies all
    // The position the transfer would have taken from the pointer.
    g_MousePosX[0] = g_MouseX;
    g_MousePosY[0] = g_MouseY;
}

// ---- Recorder -------------------------------------------------------------------------------

void cInputSink::StartRecording(int32_t flags) {
    if (m_playing) {
        dbg_csol->Output("Input already playing back, can't record\n");
        return;
    }
    if (m_recording) {
        dbg_csol->Output("Input already recording, can't record\n");
        return;
    }
    if (m_recordBuffer != -1) {
        dbg_csol->Output("Record buffer already set, can't record\n");
        return;
    }
    m_recordBuffer = CreateBuffer(1024, eBuffer_Format_Grow, 1);
    m_recording = true;
    m_flags = flags;
    RndState rnd;
    GetRndState(rnd);
    std::vector<uint8_t> header;
    Put(header, INPUT_RECORDING_VERSION);
    Put(header, rnd.seed);
    Put(header, rnd.index);
    for (uint32_t word : rnd.state) Put(header, int32_t(word));
    Put(header, m_reserved);
    IBuffer* buffer = GetIBuffer(m_recordBuffer);
    WriteBytes(buffer, header);
    m_frameCountPos = int32_t(buffer->m_position);
    header.clear();
    Put(header, 0);
    Put(header, m_flags);
    const char* name = m_pName ? m_pName : "\x04";
    header.insert(header.end(), name, name + std::strlen(name) + 1);
    WriteBytes(buffer, header);
    m_frameCount = 0;
    m_currentFrame = 0;
    m_lastTextLength = g_IO_String_Curr;
}

void cInputSink::RecordFrame() {
    if (!m_recording) {
        dbg_csol->Output("Not recording, can't record frame\n");
        return;
    }
    IBuffer* buffer = GetIBuffer(m_recordBuffer);
    if (!buffer) {
        dbg_csol->Output("Unable to find RecordBuffer, can't record frame\n");
        return;
    }
    std::vector<uint8_t> frame;
    WriteFrameMouse(frame, MouseDevices(m_flags));
    if (m_flags & INPUT_RECORD_KEYBOARD) {
        Put(frame, g_IO_LastKey);
        Put(frame, g_IO_CurrentKey);
        Put(frame, g_IO_LastChar);
        const int length = std::clamp(g_IO_String_Curr, 0, IO_STRING_MAX);
        const int n = length - m_lastTextLength;
        Put(frame, n);
        for (int i = length - std::max(n, 0); i < length; ++i) Put(frame, g_IO_InputString[i]);
        for (int key = 0; key < IO_KEYS; ++key) {
            Put(frame, g_IO_KeyDown[key]);
            Put(frame, g_IO_KeyReleased[key]);
            Put(frame, g_IO_KeyPressed[key]);
        }
        Put(frame, g_IO_AnySpecialKeysPressed);
        Put(frame, g_IO_AnySpecialKeysReleased);
        Put(frame, g_IO_AnySpecialKeysDown);
    }
    // R6: what is recorded can be played back.
    if (uint64_t(buffer->m_position) + frame.size() > INPUT_RECORDING_MAX_BYTES) {
        dbg_csol->Output("Recording stopped at its size limit of %u bytes\n", INPUT_RECORDING_MAX_BYTES);
        StopRecording();
        return;
    }
    if (m_flags & INPUT_RECORD_KEYBOARD) m_lastTextLength = std::clamp(g_IO_String_Curr, 0, IO_STRING_MAX);
    ++m_frameCount;
    ++m_currentFrame;
    WriteBytes(buffer, frame);
}

void cInputSink::StopRecording() { m_recording = false; }

void cInputSink::SaveRecording(const char* filename) {
    if (m_recording) StopRecording();
    IBuffer* buffer = m_recordBuffer == -1 ? nullptr : GetIBuffer(m_recordBuffer);
    if (!buffer) {
        dbg_csol->Output("Unable to find RecordBuffer, can't save recording\n");
        return;
    }
    std::memcpy(buffer->m_pData + m_frameCountPos, &m_frameCount, 4);
    unsigned int length = 0;
    unsigned char* packed = buffer->Compress(0, int(buffer->m_usedSize), length);
    if (!packed || length == 0) {
        if (packed) KV_FREE(packed);
        dbg_csol->Output("Unable to Compress buffer\n");
        return;
    }
    LoadSave::WriteFile(filename, packed, length);
    KV_FREE(packed);
    FreeIBuffer(m_recordBuffer);
    m_recordBuffer = -1;
}

void cInputSink::LoadPlaybackBuffer(const char* filename) {
    size_t size = 0;
    char* data = nullptr;
    if (filename && LoadSave::BundleFileExists(filename))
        data = LoadSave::ReadBundleFile(filename, &size);
    else if (filename && LoadSave::SaveFileExists(filename))
        data = LoadSave::ReadSaveFile(filename, &size);
    if (!data) {
        dbg_csol->Output("Unable to load file unable to playback input %s\n", filename ? filename : "");
        return;
    }
    LoadPlaybackFromMemory(data, size);
    KV_FREE(data);
}

bool cInputSink::LoadPlaybackFromMemory(const void* data, size_t size) {
    // What was loaded before is replaced, also when this load fails (R2).
    if (m_playbackBuffer != -1) FreeIBuffer(m_playbackBuffer);
    m_playbackBuffer = -1;
    m_playbackSize = 0;
    std::vector<uint8_t> bytes;
    if (!Inflate(data, size, bytes) || bytes.empty()) {
        dbg_csol->Output("Unable to decompress input playback\n");
        m_playbackBuffer = CreateBuffer(1, eBuffer_Format_Fixed, 1);  // plays nothing (R2)
        return false;
    }
    auto* block = static_cast<uint8_t*>(KV_ALLOC_NOCLEAR(bytes.size()));
    std::memcpy(block, bytes.data(), bytes.size());
    m_playbackBuffer = AllocateIBuffer(block, int(bytes.size()), true, eBuffer_Format_Fixed, 1);
    IBuffer* buffer = GetIBuffer(m_playbackBuffer);

    Reader in(bytes.data(), bytes.size(), 0);
    const int32_t version = in.Has(4) ? in.S32() : 0;
    if (version != INPUT_RECORDING_VERSION) {
        dbg_csol->Output("Version mismatch in input playback %d to %d \n", version, INPUT_RECORDING_VERSION);
        return false;
    }
    constexpr int kHeaderValues = 2 + 16 + 3;
    const char* name = nullptr;
    if (!in.Has(kHeaderValues * 4)) {
        dbg_csol->Output("Input playback header cut short\n");
        return false;
    }
    RndState rnd;
    rnd.seed = in.S32();
    rnd.index = in.S32();
    for (uint32_t& word : rnd.state) word = uint32_t(in.S32());
    in.S32();  // reserved
    const int32_t frames = in.S32();
    const int32_t flags = in.S32();
    if (!in.Text(&name)) {
        dbg_csol->Output("Input playback header cut short\n");
        return false;
    }
    SetRndState(rnd);
    g_nRandSeed = rnd.seed;
    m_frameCount = frames;
    m_flags = flags;
    VXFree(m_pName);
    m_pName = VXStrDup(name);
    buffer->m_position = uint32_t(in.At());
    m_playbackSize = int32_t(bytes.size());
    m_currentFrame = 0;
    dbg_csol->Output("Found input playback of %d frames \n", frames);
    return true;
}

void cInputSink::StartPlayback() {
    if (m_playing) {
        dbg_csol->Output("Input already playing back\n");
        return;
    }
    if (m_recording) {
        dbg_csol->Output("Input already recording, can't playback\n");
        return;
    }
    m_playing = true;
}

void cInputSink::PlaybackFrame() {
    if (m_recording) {
        dbg_csol->Output("Recording, can't playback frame\n");
        return;
    }
    IBuffer* buffer = m_playbackBuffer == -1 ? nullptr : GetIBuffer(m_playbackBuffer);
    if (!buffer) {
        dbg_csol->Output("Unable to find PlayBuffer, can't playback frame\n");
        return;
    }
    const size_t size = std::min<size_t>(size_t(std::max(m_playbackSize, 0)), buffer->m_usedSize);
    // Flags that record nothing read no frame: the end, not a step for ever.
    const int64_t fixed = FixedFrameBytes(m_flags);
    if (int64_t(buffer->m_position) >= int64_t(m_playbackSize) - kSlack || fixed == 0) {
        dbg_csol->Output("Ending playback as we have reached the end of the buffer %d\n", m_playbackSize);
        StopPlayback();
        return;
    }
    Reader in(buffer->m_pData, size, buffer->m_position);
    // R3: the whole frame is there before anything is applied.
    int32_t n = 0;
    if (m_flags & INPUT_RECORD_KEYBOARD) {
        Reader peek(buffer->m_pData, size, buffer->m_position + size_t(MouseDevices(m_flags)) * kMouseValues * 4 + 12);
        n = peek.Has(4) ? peek.S32() : 0;
    }
    if (!in.Has(fixed + (n > 0 ? int64_t(n) * 4 : 0))) {
        dbg_csol->Output("Ending playback as the frame at %d is cut short\n", int(buffer->m_position));
        StopPlayback();
        return;
    }
    ++m_currentFrame;
    ReadFrameMouse(in, MouseDevices(m_flags));
    if (m_flags & INPUT_RECORD_KEYBOARD) {
        g_IO_LastKey = in.S32();
        g_IO_CurrentKey = in.S32();
        g_IO_LastChar = in.S32();
        in.S32();  // n, read above
        int length = std::clamp(g_IO_String_Curr, 0, IO_STRING_MAX);
        for (int32_t i = 0; i < n; ++i) {
            const int32_t ch = in.S32();
            if (length + i < IO_STRING_MAX) g_mac_IO_String[length + i] = ch;
        }
        length = int(std::clamp<int64_t>(int64_t(length) + n, 0, IO_STRING_MAX));
        g_mac_IO_String[length] = 0;
        g_mac_IO_StringReach = std::max(g_mac_IO_StringReach, length + 1);
        g_IO_String_Curr = length;
        for (int key = 0; key < IO_KEYS; ++key) {
            g_IO_KeyDown[key] = uint8_t(in.S32());
            g_IO_KeyReleased[key] = uint8_t(in.S32());
            g_IO_KeyPressed[key] = uint8_t(in.S32());
        }
        g_IO_AnySpecialKeysPressed = uint8_t(in.S32());
        g_IO_AnySpecialKeysReleased = uint8_t(in.S32());
        g_IO_AnySpecialKeysDown = uint8_t(in.S32());
    }
    buffer->m_position = uint32_t(in.At());
}

void cInputSink::StopPlayback() {
    m_playing = false;
    PostStopEvent();
}

void cInputSink::Step() {
    if (m_recording)
        RecordFrame();
    else if (m_playing)
        PlaybackFrame();
}

void cInputSink::Reset() {
    if (m_recordBuffer != -1) FreeIBuffer(m_recordBuffer);
    if (m_playbackBuffer != -1) FreeIBuffer(m_playbackBuffer);
    VXFree(m_pName);
    *this = cInputSink{};
}

void InstallInputRecording() {
    g_InputStepServices.rawPlaybackStep = IO_Playback_Update;
    g_InputStepServices.rawRecordStep = IO_Record;
    g_InputStepServices.recorderStep = StepHook;
}
