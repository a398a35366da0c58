#pragma once
// Decode streams: one sound's encoded data (Ogg Vorbis in memory or in a
// file, or a WAV file) turned block by block into interleaved PCM in the
// decoding buffers of a buffer queue, honouring the voice's loop section.
//
// Rules:
//  S1. A stream is used by one thread at a time.
//  S2. Every failure ends in CloseWithFailure with its message and state 4;
//      nothing reads outside the memory block or the file's data chunk.
//  S3. Positions are sample frames; loop end is set to the total when the
//      stream opens.
#include <cstdint>
#include <string>

#include <vorbis/vorbisfile.h>

#include "runtime/audio/buffer_queue.h"
#include "runtime/audio/file_manager.h"

struct AssetMetadata {
    double duration = -1.0;
    int32_t sampleRate = 0;
    int32_t channels = 0;
};

class CompressedAudioStream {
public:
    enum State { kClosed = 0, kOpening = 1, kOpen = 2, kAtEnd = 3, kFailed = 4 };
    virtual ~CompressedAudioStream() = default;
    virtual void Open() = 0;
    virtual void CloseWithSuccess() = 0;
    virtual void CloseWithFailure(const char* error) = 0;
    virtual void Read(DecodingBuffer& buffer) = 0;
    virtual void TimeSeek(double seconds) = 0;

    bool IsInLoopSection() const { return m_loopStart <= m_position && m_position < m_loopEnd; }
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    void SetLoopState(bool loop);
    void CheckState();
    int GetState() const { return m_state; }
    const std::string& GetError() const { return m_error; }
    bool IsOpen() const { return m_state == kOpen || m_state == kAtEnd; }
    const AssetMetadata& GetMetadata() const { return m_metadata; }
    int64_t GetPosition() const { return m_position; }
    int64_t GetTotalFrames() const { return m_totalFrames; }
    int64_t GetLoopStart() const { return m_loopStart; }
    int64_t GetLoopEnd() const { return m_loopEnd; }

protected:
    // Frames for a time in seconds, truncated (held inside int64).
    int64_t FramesOf(double seconds) const;

    const void* m_source = nullptr;
    int64_t m_sourceSize = 0;
    int64_t m_totalFrames = 0;
    int64_t m_readCursor = 0;
    int64_t m_position = 0;
    int64_t m_loopStart = 0;
    int64_t m_loopEnd = 0;
    bool m_loopState = false;
    AssetMetadata m_metadata;
    int m_state = kClosed;
    std::string m_error;
};

class VorbisStream : public CompressedAudioStream {
public:
    static const char* TranslateCode(int code);
    // Fills `out` from an open decoder; with a stream, also its frame counts.
    // A failure closes the stream with its message, or without one logs it.
    static bool ReadMetadata(OggVorbis_File* decoder, AssetMetadata* out, VorbisStream* stream);

    void CloseWithSuccess() override;
    void CloseWithFailure(const char* error) override;
    void Read(DecodingBuffer& buffer) override;
    void TimeSeek(double seconds) override;

protected:
    void Release();
    OggVorbis_File m_decoder = {};
    bool m_decoderOpen = false;
};

class VorbisMemoryStream : public VorbisStream {
public:
    VorbisMemoryStream(const void* block, int64_t size);
    ~VorbisMemoryStream() override { Release(); }
    void Open() override;

    static bool PeekMetadata(const void* block, int64_t size, AssetMetadata* out);
    // The whole sound decoded into one new buffer (no mixer buffer) whose
    // block, from vxal::malloc, the caller owns; null on failure (logged).
    static DecodingBuffer* DecodeStream(const void* block, int64_t size);
    // The most a whole-sound decode allocates.
    static constexpr int64_t kMaxDecodedBytes = int64_t(256) << 20;

private:
    static size_t MemRead(void* ptr, size_t size, size_t count, void* stream);
    static int MemSeek(void* stream, ogg_int64_t offset, int whence);
    static int MemClose(void*) { return 0; }
    static long MemTell(void* stream);
    int64_t m_blockSize = 0;
};

class VorbisFileStream : public VorbisStream {
public:
    explicit VorbisFileStream(std::string path) : m_path(std::move(path)) {}
    ~VorbisFileStream() override { Release(); }
    void Open() override;
    static void PeekMetadata(const char* path, AssetMetadata* out);

private:
    static void OnLoad(vxal::AudioFile* file, void* user);
    static void OnError(void* user);
    std::string m_path;
};

class WavFile {
public:
    // Parses the RIFF header and finds the format and data chunks; on an
    // error the reader forgets the handle (the caller closes it).
    bool Open(vxal::AudioFile* file);
    bool ValidateRiff(vxal::AudioFile* file);
    bool Failed() const { return !m_error.empty(); }
    bool IsOpen() const { return m_file != nullptr; }
    const std::string& GetError() const { return m_error; }
    int GetChannels() const { return m_channels; }
    int GetSampleRate() const { return int(m_sampleRate); }
    int GetBitDepth() const { return m_bitsPerSample; }
    int GetFrameSize() const { return m_blockAlign; }
    uint32_t GetDataSize() const { return m_dataSize; }
    uint32_t GetDataOffset() const { return m_dataOffset; }
    vxal::AudioFile* GetFile() const { return m_file; }
    void Clear() { *this = WavFile(); }

private:
    bool Fail(const char* error);
    bool ReadFormat(vxal::AudioFile* file, uint32_t chunkSize);

    char m_riffId[4] = {};
    uint32_t m_riffSize = 0;
    char m_form[4] = {};
    uint16_t m_audioFormat = 0;
    uint16_t m_channels = 0;
    uint32_t m_sampleRate = 0;
    uint32_t m_byteRate = 0;
    uint16_t m_blockAlign = 0;
    uint16_t m_bitsPerSample = 0;
    uint32_t m_dataSize = 0;
    uint32_t m_dataOffset = 0;
    vxal::AudioFile* m_file = nullptr;
    std::string m_error;
};

class WavFileStream : public CompressedAudioStream {
public:
    explicit WavFileStream(std::string path) : m_path(std::move(path)) {}
    ~WavFileStream() override;
    void Open() override;
    void CloseWithSuccess() override;
    void CloseWithFailure(const char* error) override;
    void Read(DecodingBuffer& buffer) override;
    void TimeSeek(double seconds) override;
    static void ReadMetadata(const WavFile& reader, AssetMetadata* out, WavFileStream* stream);
    static void PeekMetadata(const char* path, AssetMetadata* out);

private:
    static void OnLoad(vxal::AudioFile* file, void* user);
    static void OnError(void* user);
    void Reposition(int64_t frame);
    void Release();
    std::string m_path;
    WavFile m_reader;
};
