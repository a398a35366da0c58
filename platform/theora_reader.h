#pragma once
// Reads the first Theora stream of an Ogg file: its headers, its frames in
// order (other streams, sound among them, are skipped) and seeks to a frame.
// The frame size is checked before the decoder allocates anything: both
// sides of the coded frame at most the reader's limit, the picture inside it.
// Not thread-safe: one thread uses a reader at a time.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvplatform {

// Largest side of a coded video frame accepted, in pixels.
inline constexpr int kTheoraMaxSide = 16384;

class TheoraReader {
public:
    // The shown part of the coded frame and its chroma layout.
    struct Info {
        int width = 0, height = 0;  // the picture, in pixels
        // Chroma subsampling shifts: 4:2:0 (1, 1), 4:2:2 (1, 0), 4:4:4 (0, 0).
        int chromaShiftX = 0, chromaShiftY = 0;
        double framesPerSecond = 0;
        int frameCount = 0;  // frame packets in the stream
    };

    explicit TheoraReader(int maxSide = kTheoraMaxSide);
    ~TheoraReader();
    TheoraReader(const TheoraReader&) = delete;
    TheoraReader& operator=(const TheoraReader&) = delete;

    // Opens a file or a copy-free view of bytes (which must outlive the
    // reader); false with the reason in *error when there is no Theora stream
    // or its headers are bad or too large. The stream is then at frame 0.
    bool OpenFile(const char* path, std::string* error);
    bool OpenMemory(const uint8_t* data, size_t size, std::string* error);

    const Info& info() const { return m_info; }
    double DurationSeconds() const;
    // Index of the frame NextFrame decodes next.
    int NextFrameIndex() const { return m_nextFrame; }

    // Decodes the next frame; with `rgba` (width x height x 4 bytes) writes
    // its picture there as R, G, B, A bytes. A frame that repeats the one
    // before writes that one again. False at the end or on undecodable data.
    bool NextFrame(uint8_t* rgba);
    // The picture of the frame NextFrame decoded last as planes: luma width x
    // height, then each chroma plane at its subsampled size (sides rounded
    // up). False before the first frame.
    bool CopyPlanes(std::vector<uint8_t>* planes) const;
    // The next NextFrame gives `frame` (clamped to the stream): decoding
    // starts again from the last key frame at or before it.
    bool SeekToFrame(int frame);

    struct Source;  // where the bytes come from (a file or memory)

private:
    struct Codec;
    bool Open(std::unique_ptr<Source> source, std::string* error);
    bool ReadHeaders(std::string* error);
    bool CheckSize(std::string* error);
    bool ScanFrames();
    bool Rewind();
    // The next packet of the Theora stream; false at the end of the data.
    bool NextPacket();
    bool DecodePacket(bool keep);

    int m_maxSide;
    std::unique_ptr<Source> m_source;
    std::unique_ptr<Codec> m_codec;
    Info m_info;
    std::vector<int> m_keyFrames;  // ascending frame indices
    int m_headerPackets = 0;
    int m_nextFrame = 0;
    bool m_haveFrame = false;
};

}  // namespace kvplatform
