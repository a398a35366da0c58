/*
 * Decodes Ogg Vorbis from memory or a file, and PCM WAV from a file, into DecodingBuffers, with
 * seeking and a loop section counted in frames. Opening leads to ReadMetadata, which sets the
 * length that the loop setters and the WAV reads are bounded by. Read then fills a buffer until it
 * is full, the stream ends or decoding fails, jumping back at the loop end and noting positions as
 * waypoints. m_state carries the outcome between calls: an ended stream can be woken by a seek or
 * a loop change, while a failed one has released its source and keeps a message.
 */
#include "runtime/audio/compressed_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kLogError = vxal::kLogError;

}  // namespace

// ---- the loop section ---------------------------------------------------------------------------

int64_t CompressedAudioStream::FramesOf(double seconds) const {
    // The result is cut to a whole frame: 1.5 s at 44100 Hz is frame 66150. NaN becomes 0, and
    // huge values are replaced before the cast, which would be undefined for them. Half the int64
    // limit leaves room for later sums.
    const double frames = double(m_metadata.sampleRate) * seconds;
    if (!(frames == frames)) return 0;
    if (frames >= 9.2e18) return INT64_MAX / 2;
    if (frames <= -9.2e18) return INT64_MIN / 2;
    return int64_t(frames);
}

void CompressedAudioStream::SetLoopStart(double seconds) {
    // Each setter fits its value to the other end as it stands, so the order of calls matters.
    // With 1000 frames and the loop end at 500, a start at 700 becomes 499; moving the end to 900
    // first keeps the 700.
    int64_t f = FramesOf(seconds);
    if (f >= m_totalFrames) f = m_totalFrames < 2 ? 0 : m_totalFrames - 1;
    else if (f < 0) f = 0;
    else if (f >= m_loopEnd) f = m_loopEnd < 2 ? 0 : m_loopEnd - 1;
    m_loopStart = f;
    CheckState();
}

void CompressedAudioStream::SetLoopEnd(double seconds) {
    int64_t f = FramesOf(seconds);
    // Frame 0 stands for the end of the stream, as does anything past it. An end at or before the
    // start moves to just after it: with the start at 300, an end of 200 becomes 301.
    if (f == 0 || f > m_totalFrames) f = m_totalFrames;
    else if (f < 0) f = 1;
    else if (m_loopStart >= f) f = std::min(m_loopStart + 1, m_totalFrames);
    m_loopEnd = f;
    CheckState();
}

void CompressedAudioStream::SetLoopState(bool loop) {
    m_loopState = loop;
    CheckState();
}

void CompressedAudioStream::CheckState() {
    // Only kAtEnd is changed, so a closed or failed stream stays as it is. Seeking back, or
    // turning looping on inside the loop section, makes an ended stream readable again.
    if (m_state == kAtEnd && (m_position < m_totalFrames || (m_loopState && IsInLoopSection()))) m_state = kOpen;
}

// ---- Ogg Vorbis ----------------------------------------------------------------------------------

const char* VorbisStream::TranslateCode(int code) {
    switch (code) {
    case -138: return "Bitstream is not seekable.\n";
    case -137:
        return "Invalid stream section supplied to libvorbis/libvorbisfile, or the requested link is corrupt.\n";
    case -136: return "Invalid packet submitted to vorbis_synthesis.\n";
    case -135: return "Packet data submitted to vorbis_synthesis is not audio data.\n";
    case -134: return "Vorbis version mismatch.\n";
    case -133: return "Invalid Vorbis bitstream header.\n";
    case -132: return "Bitstream/page/packet is not Vorbis data.\n";
    case -131: return "Invalid argument value.\n";
    case -130: return "The bitstream makes use of a feature not implemented in this library version.\n";
    case -129: return "Internal logic fault; indicates a bug or heap/stack corruption.\n";
    case -128: return "A read from media returned an error.\n";
    case -3:
        return "There was an interruption in the data (one of: garbage between pages, loss of sync followed by "
               "recapture, or a corrupt page)\n";
    case -2: return "Reached end of file.\n";
    case -1: return "The call returned a 'false' status.\n";
    default: return "Unknown error code.\n";
    }
}

namespace {
// A metadata failure closes the stream it belongs to, or is logged when
// there is none (a peek).
void ReportStreamError(VorbisStream* stream, const char* message) {
    if (stream != nullptr) stream->CloseWithFailure(message);
    else vxal::log::_prelog(kLogError, "%s", message);
}
}  // namespace

bool VorbisStream::ReadMetadata(OggVorbis_File* decoder, AssetMetadata* out, VorbisStream* stream) {
    // The chain stops at the first failure and reads both lengths inside its conditions, so out is
    // written only after every check has passed. Later code can then count on at least one channel
    // and one frame.
    const char* error = nullptr;
    vorbis_info* info = ov_info(decoder, -1);
    ogg_int64_t encoded = 0, decoded = 0;
    if (info == nullptr) error = "Failed to retrieve vorbis info\n";
    else if (info->rate < 1 || info->rate > INT32_MAX) error = "Sample rate was invalid\n";
    else if (info->channels < 1) error = "Number of channels was invalid\n";
    else if ((encoded = ov_raw_total(decoder, -1)) < 0) error = "Failed to read the length of the encoded stream\n";
    else if (encoded < 1) error = "Encoded stream contained no data\n";
    else if ((decoded = ov_pcm_total(decoder, -1)) < 0) error = "Failed to read the length of the decoded stream\n";
    else if (decoded <= 0) error = "Decoded stream contained no data\n";
    if (error != nullptr) {
        ReportStreamError(stream, error);
        return false;
    }
    out->sampleRate = int32_t(info->rate);
    out->channels = info->channels;
    out->duration = double(decoded) / double(info->rate);
    // The loop end becomes the full length, so one chosen before the stream opened is lost.
    if (stream != nullptr) {
        stream->m_sourceSize = encoded;
        stream->m_totalFrames = stream->m_loopEnd = decoded;
    }
    return true;
}

void VorbisStream::Release() {
    // ov_clear also calls the close callback, so this is where an opened Vorbis file gets closed.
    // The flag makes a second Release do nothing.
    if (m_decoderOpen) ov_clear(&m_decoder);
    m_decoderOpen = false;
}

void VorbisStream::CloseWithSuccess() {
    Release();
    m_state = kClosed;
}

void VorbisStream::CloseWithFailure(const char* error) {
    Release();
    m_state = kFailed;
    m_error = error;
}

void VorbisStream::Read(DecodingBuffer& buffer) {
    if (!m_decoderOpen) return;
    const int channels = m_metadata.channels;
    const int64_t frameBytes = int64_t(channels) * 2;
    buffer.SetAttributes(m_metadata.sampleRate, channels, 2);
    // A waypoint ties a frame in the buffer to a position in the stream; one is set at the start
    // and one after each loop jump. A stereo buffer of 16384 bytes holds 4096 frames: with a loop
    // from 1000 to 5000 and the position at 3000, the waypoints are (0, 3000) and (2000, 1000).
    buffer.PushWaypoint(buffer.GetUsedSize() / frameBytes, m_position);
    while (buffer.GetUnusedSize() >= frameBytes) {
        int64_t request = buffer.GetUnusedSize();
        const bool inLoop = m_loopState && IsInLoopSection();
        // Inside the loop the request stops at the loop end, so no sample past it gets into the
        // buffer.
        if (inLoop) request = frameBytes * std::min(request / frameBytes, m_loopEnd - m_position);
        // ov_read takes its length as an int. It may also return less than asked, which the outer
        // loop makes up for.
        request = std::min<int64_t>(request, INT32_MAX / 2);
        const int64_t before = m_position;
        int section = 0;
        const long got = ov_read(&m_decoder, reinterpret_cast<char*>(buffer.GetWritePtr()), int(request), 0, 2, 1,
                                 &section);
        if (got == 0) {
            m_state = kAtEnd;
            return;
        }
        if (got < 0) {
            CloseWithFailure(TranslateCode(int(got)));
            return;
        }
        buffer.WroteBytes(got);
        m_position = ov_pcm_tell(&m_decoder);
        // Only crossing the loop end jumps back: a position already beyond it, as after a seek,
        // plays on to the end of the stream.
        if (m_loopState && before < m_loopEnd && m_position >= m_loopEnd) {
            const int result = ov_pcm_seek(&m_decoder, m_loopStart);
            if (result != 0) {
                CloseWithFailure(TranslateCode(result));
                return;
            }
            m_position = ov_pcm_tell(&m_decoder);
            buffer.PushWaypoint(buffer.GetUsedSize() / frameBytes, m_position);
        }
    }
}

void VorbisStream::TimeSeek(double seconds) {
    if (!m_decoderOpen) return;
    const int64_t target = FramesOf(seconds);
    if (target == m_position) return;
    // libvorbisfile refuses a target outside the stream, and a refused seek closes this stream as
    // failed, so the caller must keep the time in range.
    const int result = ov_pcm_seek(&m_decoder, target);
    if (result != 0) {
        CloseWithFailure(TranslateCode(result));
        return;
    }
    m_position = ov_pcm_tell(&m_decoder);
    CheckState();
}

VorbisMemoryStream::VorbisMemoryStream(const void* block, int64_t size) {
    // The block is not copied, so it must stay valid for as long as the stream reads from it.
    m_source = block;
    m_sourceSize = size;
}

size_t VorbisMemoryStream::MemRead(void* ptr, size_t size, size_t count, void* stream) {
    auto* s = static_cast<VorbisMemoryStream*>(stream);
    // Follows fread: a read past the end is cut to what is left, and the count returned is of
    // whole items. Size 0 leaves early because the last line divides by it.
    if (size == 0) return 0;
    const int64_t left = std::max<int64_t>(s->m_blockSize - s->m_readCursor, 0);
    const size_t bytes = size_t(std::min<uint64_t>(uint64_t(size) * count, uint64_t(left)));
    std::memcpy(ptr, static_cast<const uint8_t*>(s->m_source) + s->m_readCursor, bytes);
    s->m_readCursor += int64_t(bytes);
    return bytes / size;
}

int VorbisMemoryStream::MemSeek(void* stream, ogg_int64_t offset, int whence) {
    auto* s = static_cast<VorbisMemoryStream*>(stream);
    int64_t target;
    switch (whence) {
    case SEEK_SET: target = offset; break;
    case SEEK_CUR: target = s->m_readCursor + offset; break;
    case SEEK_END: target = s->m_blockSize + offset; break;
    default: return -1;
    }
    // The end itself is a valid place, since the decoder seeks there to learn the length. Beyond
    // either end the cursor stops at the edge and the call fails: in a block of 1000 bytes, 900
    // plus 200 leaves it at 1000 and returns -1.
    if (target > s->m_blockSize) {
        s->m_readCursor = s->m_blockSize;
        return -1;
    }
    if (target < 0) {
        s->m_readCursor = 0;
        return -1;
    }
    s->m_readCursor = target;
    return 0;
}

long VorbisMemoryStream::MemTell(void* stream) { return long(static_cast<VorbisMemoryStream*>(stream)->m_readCursor); }

void VorbisMemoryStream::Open() {
    m_state = kOpening;
    // The callbacks need the block's own length, and ReadMetadata later overwrites m_sourceSize
    // with the encoded one. Length and cursor must be set before ov_open_callbacks, which starts
    // reading at once.
    m_blockSize = m_sourceSize;
    m_readCursor = 0;
    const ov_callbacks callbacks = {MemRead, MemSeek, MemClose, MemTell};
    const int result = ov_open_callbacks(this, &m_decoder, nullptr, 0, callbacks);
    if (result != 0) {
        CloseWithFailure(TranslateCode(result));
        return;
    }
    // Flag and state are set before ReadMetadata because it may call CloseWithFailure, which
    // clears the decoder only if the flag is set and whose kFailed must be the last word.
    m_decoderOpen = true;
    m_state = kOpen;
    ReadMetadata(&m_decoder, &m_metadata, this);
}

bool VorbisMemoryStream::PeekMetadata(const void* block, int64_t size, AssetMetadata* out) {
    VorbisMemoryStream stream(block, size);
    stream.Open();
    if (!stream.IsOpen()) {
        vxal::log::_prelog(kLogError, "%s", stream.GetError().c_str());
        return false;
    }
    *out = stream.GetMetadata();
    stream.CloseWithSuccess();
    return true;
}

DecodingBuffer* VorbisMemoryStream::DecodeStream(const void* block, int64_t size) {
    VorbisMemoryStream stream(block, size);
    stream.Open();
    if (!stream.IsOpen()) {
        vxal::log::_prelog(kLogError, "%s", stream.GetError().c_str());
        return nullptr;
    }
    const int64_t channels = stream.GetMetadata().channels;
    const int64_t frames = stream.GetTotalFrames();
    // The length is the file's own claim: refuse what overflows or is too big.
    if (frames > kMaxDecodedBytes / 2 / channels) {
        vxal::log::_prelog(kLogError, "Error: Decoded stream is too long (%lld frames of %lld channels)\n",
                           static_cast<long long>(frames), static_cast<long long>(channels));
        return nullptr;
    }
    const int64_t bytes = channels * frames * 2;
    auto* data = static_cast<uint8_t*>(vxal::malloc(size_t(bytes)));
    if (data == nullptr) {
        vxal::log::_prelog(kLogError, "Error: Failed to allocate %lld bytes for a decoded stream\n",
                           static_cast<long long>(bytes));
        return nullptr;
    }
    // No mixer buffer is made for this one, hence the id of -1. DecodingBuffer does not free its
    // data, so the caller must release both the samples and the object, as the failure path below
    // does.
    auto* buffer = new DecodingBuffer(data, bytes, uint32_t(-1));
    stream.Read(*buffer);
    if (stream.GetState() == kFailed) {
        vxal::log::_prelog(kLogError, "%s", stream.GetError().c_str());
        vxal::free(data);
        delete buffer;
        return nullptr;
    }
    // A short decode only earns a warning and the buffer is still returned; its used size tells
    // how much was written.
    if (buffer->GetUnusedSize() != 0 || stream.GetPosition() != frames)
        vxal::log::_prelog(vxal::kLogWarning, "Warning: Memory stream did not finish where expected\n");
    stream.CloseWithSuccess();
    return buffer;
}

namespace {

size_t FileRead(void* ptr, size_t size, size_t count, void* file) {
    return vxal::fread(ptr, size, count, static_cast<vxal::AudioFile*>(file));
}
int FileSeek(void* file, ogg_int64_t offset, int whence) {
    const int origin = whence == SEEK_CUR ? 1 : whence == SEEK_END ? 2 : whence == SEEK_SET ? 0 : -1;
    if (origin < 0) return -1;
    return vxal::fseek(static_cast<vxal::AudioFile*>(file), offset, origin);
}
int FileClose(void* file) { return vxal::fclose(static_cast<vxal::AudioFile*>(file)); }
long FileTell(void* file) { return long(vxal::ftell(static_cast<vxal::AudioFile*>(file))); }
const ov_callbacks kFileCallbacks = {FileRead, FileSeek, FileClose, FileTell};

}  // namespace

void VorbisFileStream::Open() {
    m_state = kOpening;
    // The stream stays kOpening until one of the two callbacks runs, and must live until then
    // because they get it as a bare pointer.
    vxal::fopen(m_path.c_str(), this, OnLoad, OnError);
}

void VorbisFileStream::OnLoad(vxal::AudioFile* file, void* user) {
    auto* s = static_cast<VorbisFileStream*>(user);
    const int result = ov_open_callbacks(file, &s->m_decoder, nullptr, 0, kFileCallbacks);
    if (result != 0) {
        // After a failed open the decoder does not own the file, so it is closed here; after a
        // good one ov_clear closes it.
        vxal::fclose(file);
        s->CloseWithFailure(TranslateCode(result));
        return;
    }
    s->m_decoderOpen = true;
    s->m_source = file;
    s->m_state = kOpen;
    ReadMetadata(&s->m_decoder, &s->m_metadata, s);
}

void VorbisFileStream::OnError(void* user) {
    static_cast<VorbisFileStream*>(user)->CloseWithFailure("Failed to open file stream\n");
}

void VorbisFileStream::PeekMetadata(const char* path, AssetMetadata* out) {
    vxal::fopen(
        path, out,
        [](vxal::AudioFile* file, void* user) {
            OggVorbis_File decoder = {};
            const int result = ov_open_callbacks(file, &decoder, nullptr, 0, kFileCallbacks);
            if (result != 0) {
                vxal::fclose(file);
                vxal::log::_prelog(kLogError, "Error: Failed to open file stream: %s\n", TranslateCode(result));
                return;
            }
            // Without a stream a metadata error is only logged, and out is left as it was.
            ReadMetadata(&decoder, static_cast<AssetMetadata*>(user), nullptr);
            ov_clear(&decoder);
        },
        [](void*) { vxal::log::_prelog(kLogError, "Error: Failed to open file stream\n"); });
}

// ---- WAV -----------------------------------------------------------------------------------------

namespace {

// Built byte by byte, so neither the host's byte order nor alignment matters: 0x44, 0xAC, 0, 0
// gives 44100.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

bool ReadExactly(vxal::AudioFile* file, void* destination, size_t bytes) {
    return vxal::fread(destination, 1, bytes, file) == bytes;
}

}  // namespace

bool WavFile::Fail(const char* error) {
    // The first error wins, so a general message later in Open cannot hide the precise cause.
    if (m_error.empty()) m_error = error;
    return false;
}

bool WavFile::ValidateRiff(vxal::AudioFile* file) {
    uint8_t header[12];
    if (!ReadExactly(file, header, sizeof header)) return Fail("Failed to read RIFF header\n");
    std::memcpy(m_riffId, header, 4);
    m_riffSize = U32(header + 4);
    std::memcpy(m_form, header + 8, 4);
    if (std::memcmp(m_riffId, "RIFF", 4) != 0) return Fail("File is not of RIFF format\n");
    if (m_riffSize < 4) return Fail("RIFF chunk size is invalid\n");
    if (std::memcmp(m_form, "WAVE", 4) != 0) return Fail("File is not of WAV format\n");
    return true;
}

bool WavFile::ReadFormat(vxal::AudioFile* file, uint32_t chunkSize) {
    uint8_t record[16];
    // A format chunk shorter than its record would lend bytes of the next chunk.
    if (chunkSize < 16 || !ReadExactly(file, record, sizeof record)) return Fail("Failed to read 'fmt' subchunk\n");
    m_audioFormat = U16(record);
    m_channels = U16(record + 2);
    m_sampleRate = U32(record + 4);
    m_byteRate = U32(record + 8);
    m_blockAlign = U16(record + 12);
    m_bitsPerSample = U16(record + 14);
    if (m_audioFormat != 1) return Fail("Invalid 'fmt' subchunk: Format is not uncompressed PCM\n");
    if (m_channels != 1 && m_channels != 2) return Fail("Invalid 'fmt' subchunk: Number of channels is not supported\n");
    static const uint32_t kRates[] = {5512, 11025, 22050, 32000, 44100, 48000};
    if (std::find(std::begin(kRates), std::end(kRates), m_sampleRate) == std::end(kRates))
        return Fail("Invalid 'fmt' subchunk: Sample rate is not supported\n");
    if (m_bitsPerSample != 8 && m_bitsPerSample != 16) return Fail("Invalid 'fmt' subchunk: Bit depth is not supported\n");
    // For 44100 Hz, 2 channels and 16 bits the byte rate must be 176400 and the block align 4.
    // After these checks the block align can only be 1, 2 or 4, and the later divisions by the
    // frame size rely on its not being 0.
    if (m_byteRate != m_sampleRate * m_channels * m_bitsPerSample / 8)
        return Fail("Invalid 'fmt' subchunk: Byte rate is invalid\n");
    if (m_blockAlign != m_bitsPerSample / 8 * m_channels) return Fail("Invalid 'fmt' subchunk: Block align is invalid\n");
    // A longer chunk has its remainder skipped, 2 bytes for one of 18, so that the file stands
    // after it.
    if (chunkSize > 16 && vxal::fseek(file, int64_t(chunkSize) - 16, 1) != 0) return Fail("Failed to read 'fmt' subchunk\n");
    return true;
}

bool WavFile::Open(vxal::AudioFile* file) {
    m_error.clear();
    bool ok = ValidateRiff(file);
    bool haveFormat = false, haveData = false;
    // The two chunks may come in either order. A failed header read just leaves the loop, and
    // whichever chunk is still missing then picks the message.
    while (ok && !(haveFormat && haveData)) {
        uint8_t chunk[8];
        if (!ReadExactly(file, chunk, sizeof chunk)) break;
        const uint32_t size = U32(chunk + 4);
        if (chunk[0] == 'f' && chunk[1] == 'm' && chunk[2] == 't') {
            if (!ReadFormat(file, size)) break;
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            const int64_t at = vxal::ftell(file);
            if (at < 0 || at > INT32_MAX) {
                Fail("Failed to find 'data' subchunk\n");
                break;
            }
            m_dataSize = size;
            m_dataOffset = uint32_t(at);
            haveData = true;
            // Samples before the format: skipped by their size to find it.
            if (!haveFormat && vxal::fseek(file, int64_t(size), 1) != 0) break;
        } else if (vxal::fseek(file, int64_t(size), 1) != 0) {
            break;
        }
    }
    if (m_error.empty() && !haveFormat) Fail("Failed to find 'fmt' subchunk\n");
    if (m_error.empty() && !haveData) Fail("Failed to find 'data' subchunk\n");
    if (Failed()) {
        // The reader keeps no file on failure; closing it is left to the caller.
        m_file = nullptr;
        return false;
    }
    // A data chunk that claims more than the file holds ends with the file.
    if (vxal::fseek(file, 0, 2) == 0) {
        const int64_t end = vxal::ftell(file);
        if (end >= int64_t(m_dataOffset) && end - int64_t(m_dataOffset) < int64_t(m_dataSize))
            m_dataSize = uint32_t(end - m_dataOffset);
    }
    // A trailing part of a frame is cut off: 1001 bytes at 4 per frame become 1000. The seek after
    // it is needed because measuring the file left it at its end.
    m_dataSize -= m_dataSize % m_blockAlign;
    vxal::fseek(file, m_dataOffset, 0);
    m_file = file;
    return true;
}

WavFileStream::~WavFileStream() { Release(); }

void WavFileStream::Release() {
    // The handle comes from the reader, so the file is closed before the reader is cleared.
    if (m_reader.GetFile() != nullptr) vxal::fclose(m_reader.GetFile());
    m_reader.Clear();
}

void WavFileStream::Open() {
    m_state = kOpening;
    vxal::fopen(m_path.c_str(), this, OnLoad, OnError);
}

void WavFileStream::ReadMetadata(const WavFile& reader, AssetMetadata* out, WavFileStream* stream) {
    out->sampleRate = reader.GetSampleRate();
    out->channels = reader.GetChannels();
    out->duration = double(reader.GetDataSize()) / (double(reader.GetFrameSize()) * double(reader.GetSampleRate()));
    if (stream != nullptr)
        stream->m_sourceSize = stream->m_totalFrames = stream->m_loopEnd = reader.GetDataSize() / reader.GetFrameSize();
}

void WavFileStream::OnLoad(vxal::AudioFile* file, void* user) {
    auto* s = static_cast<WavFileStream*>(user);
    if (!s->m_reader.Open(file)) {
        // Copied, so the message does not depend on the reader once that is cleared.
        const std::string error = s->m_reader.GetError();
        vxal::fclose(file);
        s->m_reader.Clear();
        s->CloseWithFailure(error.c_str());
        return;
    }
    s->m_source = file;
    s->m_state = kOpen;
    s->m_position = 0;
    ReadMetadata(s->m_reader, &s->m_metadata, s);
}

void WavFileStream::OnError(void* user) {
    static_cast<WavFileStream*>(user)->CloseWithFailure("Failed to open file stream\n");
}

void WavFileStream::PeekMetadata(const char* path, AssetMetadata* out) {
    vxal::fopen(
        path, out,
        [](vxal::AudioFile* file, void* user) {
            WavFile reader;
            if (!reader.Open(file)) {
                vxal::log::_prelog(kLogError, "Error: Failed to open file stream: %s\n", reader.GetError().c_str());
                vxal::fclose(file);
                return;
            }
            ReadMetadata(reader, static_cast<AssetMetadata*>(user), nullptr);
            // A WavFile does not close the file it reads, so success and failure both close it in
            // this callback.
            vxal::fclose(file);
        },
        [](void*) { vxal::log::_prelog(kLogError, "Error: Failed to open file stream\n"); });
}

void WavFileStream::CloseWithSuccess() {
    Release();
    m_state = kClosed;
}

void WavFileStream::CloseWithFailure(const char* error) {
    Release();
    m_state = kFailed;
    m_error = error;
}

void WavFileStream::Reposition(int64_t frame) {
    vxal::AudioFile* file = m_reader.GetFile();
    const int64_t frameSize = m_reader.GetFrameSize();
    // Frames outside the data are pulled to its ends. The position is then worked out from where
    // the file really stands: with data at 44 and 4-byte frames, frame 100 is offset 444, and (444
    // - 44) / 4 gives 100 again. If ftell fails, the old position stays.
    frame = std::clamp<int64_t>(frame, 0, m_totalFrames);
    vxal::fseek(file, int64_t(m_reader.GetDataOffset()) + frame * frameSize, 0);
    const int64_t at = vxal::ftell(file);
    m_position = at >= 0 ? (at - m_reader.GetDataOffset()) / frameSize : m_position;
}

void WavFileStream::Read(DecodingBuffer& buffer) {
    vxal::AudioFile* file = m_reader.GetFile();
    if (file == nullptr) return;
    const int64_t frameSize = m_reader.GetFrameSize();
    buffer.SetAttributes(m_reader.GetSampleRate(), m_reader.GetChannels(), m_reader.GetBitDepth() / 8);
    buffer.PushWaypoint(buffer.GetUsedSize() / frameSize, m_position);
    while (buffer.GetUnusedSize() >= frameSize) {
        int64_t frames = buffer.GetUnusedSize() / frameSize;
        if (m_loopState && IsInLoopSection()) frames = std::min(frames, m_loopEnd - m_position);
        // Other chunks may follow the samples, so reading stops at the last frame and not at the
        // end of the file.
        frames = std::min(frames, m_totalFrames - m_position);
        const int64_t before = m_position;
        const size_t got = frames > 0 ? vxal::fread(buffer.GetWritePtr(), 1, size_t(frames * frameSize), file) : 0;
        // Only whole frames count: of 4098 bytes at 4 per frame, 4096 are kept. The stray 2 are
        // not counted as written, and Reposition takes the file back to the frame boundary.
        const int64_t whole = int64_t(got) - int64_t(got) % frameSize;
        if (whole <= 0) {
            m_state = kAtEnd;
            return;
        }
        buffer.WroteBytes(whole);
        m_position = before + whole / frameSize;
        if (int64_t(got) != whole) Reposition(m_position);
        if (m_loopState && before < m_loopEnd && m_position >= m_loopEnd) {
            Reposition(m_loopStart);
            buffer.PushWaypoint(buffer.GetUsedSize() / frameSize, m_position);
        }
    }
}

void WavFileStream::TimeSeek(double seconds) {
    if (m_reader.GetFile() == nullptr) return;
    const int64_t target = FramesOf(seconds);
    if (target == m_position) return;
    // Reposition clamps, so a time before the start or past the end lands on the nearest edge
    // instead of failing the stream.
    Reposition(target);
    CheckState();
}
