// Ogg Theora reading over libogg and libtheora's decoder.
#include "platform/theora_reader.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace kvplatform {

// ---- byte sources ----------------------------------------------------------------------

struct TheoraReader::Source {
    virtual ~Source() = default;
    // Up to n bytes; 0 at the end.
    virtual size_t Read(char* out, size_t n) = 0;
    // Opening reads the stream through more than once, and a seek starts again from its first
    // byte, so a source that cannot go back to the start cannot be used.
    virtual bool Rewind() = 0;
};

namespace {

// Owns the FILE it is given and closes it when destroyed; `file` must not be null.
class FileSource final : public TheoraReader::Source {
public:
    explicit FileSource(FILE* file) : m_file(file) {}
    ~FileSource() override { std::fclose(m_file); }
    size_t Read(char* out, size_t n) override { return std::fread(out, 1, n, m_file); }
    bool Rewind() override { return std::fseek(m_file, 0, SEEK_SET) == 0; }

private:
    FILE* m_file;
};

// Borrows the bytes and keeps only a position in them, so they must stay valid as long as the
// source does.
class MemorySource final : public TheoraReader::Source {
public:
    MemorySource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    size_t Read(char* out, size_t n) override {
        // m_at never passes m_size, so the subtraction cannot wrap; at the end it gives 0, which
        // callers take as the end of the data.
        n = std::min(n, m_size - m_at);
        if (n > 0) std::memcpy(out, m_data + m_at, n);
        m_at += n;
        return n;
    }
    bool Rewind() override {
        m_at = 0;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

constexpr long kReadChunk = 4096;

uint8_t Clamp255(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Picture rows of a Y'CbCr frame (BT.601, video range) as R, G, B, A bytes;
// chroma taken from the sample covering each pixel.
void ToRgba(const th_ycbcr_buffer planes, int x0, int y0, int width, int height, int sx, int sy, uint8_t* out) {
    for (int y = 0; y < height; ++y) {
        // The picture offset is added before the shift, so chroma lines up with the coded frame
        // and not with the picture. With x0 = 3 and sx = 1, pixel 0 is coded column 3 and uses
        // chroma sample 1, and pixel 1 is column 4 and uses sample 2.
        const int py = y0 + y, cy = py >> sy;
        const uint8_t* lumaRow = planes[0].data + ptrdiff_t(py) * planes[0].stride;
        const uint8_t* cbRow = planes[1].data + ptrdiff_t(cy) * planes[1].stride;
        const uint8_t* crRow = planes[2].data + ptrdiff_t(cy) * planes[2].stride;
        for (int x = 0; x < width; ++x) {
            const int px = x0 + x, cx = px >> sx;
            // Fixed point with 8 fraction bits: 298 / 256 stretches luma 16..235 to 0..255, and
            // the 128 rounds. Luma 235 with neutral chroma gives 298 * 219 + 128 = 65390, and >> 8
            // makes that 255. Luma 255 would give 278, hence the clamp.
            const int luma = 298 * (lumaRow[px] - 16) + 128;
            const int cb = cbRow[cx] - 128, cr = crRow[cx] - 128;
            *out++ = Clamp255((luma + 409 * cr) >> 8);
            *out++ = Clamp255((luma - 100 * cb - 208 * cr) >> 8);
            *out++ = Clamp255((luma + 516 * cb) >> 8);
            *out++ = 255;
        }
    }
}

}  // namespace

// ---- decoder state ---------------------------------------------------------------------

struct TheoraReader::Codec {
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    // Set once ReadHeaders has moved an initialised stream state into `stream`; until then there
    // is nothing in it to clear.
    bool haveStream = false;
    ogg_packet packet{};  // the last packet NextPacket gave; owned by `stream`
    th_info info{};
    th_comment comment{};
    // Filled in by th_decode_headerin and kept as long as the codec, because Rewind allocates a
    // new decoder from it.
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    th_ycbcr_buffer frame{};  // the decoder's last output

    Codec() {
        ogg_sync_init(&sync);
        th_info_init(&info);
        th_comment_init(&comment);
    }
    ~Codec() {
        if (decoder) th_decode_free(decoder);
        if (setup) th_setup_free(setup);
        th_comment_clear(&comment);
        th_info_clear(&info);
        if (haveStream) ogg_stream_clear(&stream);
        ogg_sync_clear(&sync);
    }
    // A copy would release the same libogg and libtheora memory a second time.
    Codec(const Codec&) = delete;
    Codec& operator=(const Codec&) = delete;

    // Gives the next page of whichever logical stream comes next, reading more bytes as libogg
    // asks for them. The page points into the sync buffer, so it must be used before the next
    // call. False when the source is at its end or no buffer could be had.
    bool NextPage(Source& source, ogg_page* page) {
        for (;;) {
            const int found = ogg_sync_pageout(&sync, page);
            if (found == 1) return true;
            if (found < 0) continue;  // bytes skipped to the next capture pattern
            char* buffer = ogg_sync_buffer(&sync, kReadChunk);
            if (buffer == nullptr) return false;
            const size_t n = source.Read(buffer, size_t(kReadChunk));
            if (n == 0) return false;
            // Reports the bytes really read; a short read is normal, and the loop then asks for a
            // page again.
            ogg_sync_wrote(&sync, long(n));
        }
    }
};

// ---- the reader ------------------------------------------------------------------------

TheoraReader::TheoraReader(int maxSide) : m_maxSide(maxSide) {}
TheoraReader::~TheoraReader() = default;

bool TheoraReader::OpenFile(const char* path, std::string* error) {
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        *error = std::string("cannot open ") + path;
        return false;
    }
    // The source owns the file from here on. After a failed Open it stays in m_source, so the file
    // is closed by the next open or by the destructor.
    return Open(std::make_unique<FileSource>(file), error);
}

bool TheoraReader::OpenMemory(const uint8_t* data, size_t size, std::string* error) {
    return Open(std::make_unique<MemorySource>(data, size), error);
}

// Parses the headers, makes the decoder, then reads the whole stream once to count frames and note
// key frames. The time this takes grows with the size of the stream.
bool TheoraReader::Open(std::unique_ptr<Source> source, std::string* error) {
    m_source = std::move(source);
    m_codec = std::make_unique<Codec>();
    m_info = Info{};
    m_keyFrames.clear();
    if (!ReadHeaders(error)) return false;
    m_codec->decoder = th_decode_alloc(&m_codec->info, m_codec->setup);
    if (m_codec->decoder == nullptr) {
        *error = "the decoder refused the stream's set-up";
        return false;
    }
    // ScanFrames leaves the source at its end; the second Rewind brings back frame 0 with a new
    // decoder.
    if (!ScanFrames() || !Rewind()) {
        *error = "the stream cannot be read again";
        return false;
    }
    return true;
}

// Works in two stages: it tries the first packet of each opening page until one is a Theora
// header, then feeds that stream's packets to the header parser until a frame packet turns up.
bool TheoraReader::ReadHeaders(std::string* error) {
    Codec& c = *m_codec;
    ogg_page page;
    // The streams' first pages come before any other page.
    while (!c.haveStream) {
        if (!c.NextPage(*m_source, &page) || !ogg_page_bos(&page)) {
            *error = "no Theora stream";
            return false;
        }
        // Each candidate gets its own state, since a stream state accepts only pages with its
        // serial number.
        ogg_stream_state stream;
        ogg_stream_init(&stream, ogg_page_serialno(&page));
        ogg_packet packet;
        if (ogg_stream_pagein(&stream, &page) == 0 && ogg_stream_packetout(&stream, &packet) == 1 &&
            th_decode_headerin(&c.info, &c.comment, &c.setup, &packet) > 0) {
            c.stream = stream;  // takes over its buffers
            c.haveStream = true;
        } else {
            // A refused candidate gives its state back, and info and comment start afresh for the
            // next one.
            ogg_stream_clear(&stream);
            th_comment_clear(&c.comment);
            th_info_clear(&c.info);
            th_comment_init(&c.comment);
            th_info_init(&c.info);
        }
    }
    // The first header packet was taken in the loop above. Rewind skips this many packets to reach
    // frame 0, so the count must match the headers exactly.
    m_headerPackets = 1;
    // The first header already holds the sizes, so a frame over the limit is turned down before
    // the remaining headers are parsed.
    if (!CheckSize(error)) return false;
    // The headers end at the first frame packet.
    while (NextPacket()) {
        const int answer = th_decode_headerin(&c.info, &c.comment, &c.setup, &c.packet);
        // This packet is the first frame and is now used up; nothing is lost, because ScanFrames
        // rewinds before it counts.
        if (answer == 0) break;
        if (answer < 0) {
            *error = "bad Theora header";
            return false;
        }
        ++m_headerPackets;
    }
    // Still null when the data ended before the set-up header.
    if (c.setup == nullptr) {
        *error = "the Theora headers are incomplete";
        return false;
    }
    return CheckSize(error);
}

// Tests the header values and, when they pass, fills m_info except for frameCount, which
// ScanFrames sets.
bool TheoraReader::CheckSize(std::string* error) {
    const th_info& i = m_codec->info;
    const bool sides = i.frame_width > 0 && i.frame_height > 0 && i.frame_width <= uint32_t(m_maxSide) &&
                       i.frame_height <= uint32_t(m_maxSide);
    // Written as subtractions because pic_x + pic_width could wrap in 32 bits. For a frame 640
    // wide with pic_x 16, pic_width may be at most 624; testing pic_x first keeps the difference
    // from going below 0.
    const bool picture = i.pic_width > 0 && i.pic_height > 0 && i.pic_x <= i.frame_width &&
                         i.pic_width <= i.frame_width - i.pic_x && i.pic_y <= i.frame_height &&
                         i.pic_height <= i.frame_height - i.pic_y;
    // A zero rate is refused because the duration, and the player's frame length, are found by
    // dividing by it.
    if (!sides || !picture || i.pixel_fmt == TH_PF_RSVD || i.fps_numerator == 0 || i.fps_denominator == 0) {
        *error = "unsupported Theora frame " + std::to_string(i.frame_width) + " x " + std::to_string(i.frame_height) +
                 " (picture " + std::to_string(i.pic_width) + " x " + std::to_string(i.pic_height) + ")";
        return false;
    }
    m_info.width = int(i.pic_width);
    m_info.height = int(i.pic_height);
    // The reserved format was refused above, so what is not 4:4:4 halves chroma across, and only
    // 4:2:0 halves it down as well.
    m_info.chromaShiftX = i.pixel_fmt == TH_PF_444 ? 0 : 1;
    m_info.chromaShiftY = i.pixel_fmt == TH_PF_420 ? 1 : 0;
    m_info.framesPerSecond = double(i.fps_numerator) / i.fps_denominator;
    return true;
}

// Counts the packets after the headers without decoding them. A frame's index is its place in this
// count, so NextFrame and SeekToFrame must also take exactly one packet per frame.
bool TheoraReader::ScanFrames() {
    if (!Rewind()) return false;
    int frames = 0;
    while (frames < INT_MAX && NextPacket()) {
        if (th_packet_iskeyframe(&m_codec->packet) == 1) m_keyFrames.push_back(frames);
        ++frames;
    }
    m_info.frameCount = frames;
    return true;
}

// Brings the bytes, libogg's buffers, the decoder and the counters back to the state just before
// frame 0. Needs the source and codec that Open sets.
bool TheoraReader::Rewind() {
    Codec& c = *m_codec;
    if (!m_source->Rewind()) return false;
    // Drops buffered bytes and packets from the old position, which would otherwise mix with those
    // read from the start. The stream keeps its serial number, so its pages are still recognised.
    ogg_sync_reset(&c.sync);
    ogg_stream_reset(&c.stream);
    // A fresh decoder, so that frames decode as they did the first time.
    if (c.decoder != nullptr) {
        th_decode_free(c.decoder);
        c.decoder = th_decode_alloc(&c.info, c.setup);
        if (c.decoder == nullptr) return false;
    }
    std::memset(c.frame, 0, sizeof c.frame);
    m_nextFrame = 0;
    m_haveFrame = false;
    // The headers were parsed when the stream was opened; here their packets are only passed over.
    for (int i = 0; i < m_headerPackets; ++i)
        if (!NextPacket()) return false;
    return true;
}

// A packet may span several pages, so pages are fed in until libogg can put one together. The
// packet's bytes belong to the stream state and last only until the next call.
bool TheoraReader::NextPacket() {
    Codec& c = *m_codec;
    for (;;) {
        const int answer = ogg_stream_packetout(&c.stream, &c.packet);
        if (answer == 1) return true;
        if (answer < 0) continue;  // a gap in the stream; the packets after it follow
        ogg_page page;
        if (!c.NextPage(*m_source, &page)) return false;
        ogg_stream_pagein(&c.stream, &page);  // pages of other streams are refused
    }
}

double TheoraReader::DurationSeconds() const {
    return m_info.framesPerSecond > 0 ? m_info.frameCount / m_info.framesPerSecond : 0;
}

// Passes the current packet to the decoder; with `keep` it also fetches the planes. True only when
// c.frame holds planes that can be drawn. Frames nobody will see must come through here too,
// because later ones are predicted from them.
bool TheoraReader::DecodePacket(bool keep) {
    Codec& c = *m_codec;
    ogg_int64_t granule = 0;
    const int answer = th_decode_packetin(c.decoder, &c.packet, &granule);
    // A refused packet repeats the frame before it.
    if (answer == 0 || answer == TH_DUPFRAME) m_haveFrame = true;
    // The old plane pointers are dropped first, so CopyPlanes gives false instead of reading them
    // when no new planes are fetched.
    std::memset(c.frame, 0, sizeof c.frame);
    if (!m_haveFrame || !keep) return false;
    if (th_decode_ycbcr_out(c.decoder, c.frame) != 0) return false;
    // The picture must lie inside the planes the decoder gave.
    const th_info& i = c.info;
    for (int p = 0; p < 3; ++p) {
        const int sx = p == 0 ? 0 : m_info.chromaShiftX, sy = p == 0 ? 0 : m_info.chromaShiftY;
        // The edge is rounded up to whole samples, in 64 bits so the sum cannot overflow. With
        // pic_x 3, pic_width 5 and sx 1 it is (3 + 5 + 1) >> 1 = 4: the last column, 7, needs
        // chroma sample 3.
        const int64_t right = (int64_t(i.pic_x) + i.pic_width + (1 << sx) - 1) >> sx;
        const int64_t bottom = (int64_t(i.pic_y) + i.pic_height + (1 << sy) - 1) >> sy;
        if (c.frame[p].data == nullptr || right > c.frame[p].width || bottom > c.frame[p].height) {
            std::memset(c.frame, 0, sizeof c.frame);
            return false;
        }
    }
    return true;
}

bool TheoraReader::NextFrame(uint8_t* rgba) {
    if (m_nextFrame >= m_info.frameCount || !NextPacket()) return false;
    const bool decoded = DecodePacket(true);
    // Counted even when decoding failed, since the packet is used up and the index must stay in
    // step with the packets.
    ++m_nextFrame;
    // Without a target the frame is decoded but not converted, which is how the player passes over
    // late frames.
    if (rgba == nullptr) return true;
    const size_t bytes = size_t(m_info.width) * size_t(m_info.height) * 4;
    if (!decoded) {
        // Nothing to show yet: opaque black.
        for (size_t at = 0; at < bytes; at += 4) rgba[at] = rgba[at + 1] = rgba[at + 2] = 0, rgba[at + 3] = 255;
        return true;
    }
    ToRgba(m_codec->frame, int(m_codec->info.pic_x), int(m_codec->info.pic_y), m_info.width, m_info.height,
           m_info.chromaShiftX, m_info.chromaShiftY, rgba);
    return true;
}

bool TheoraReader::CopyPlanes(std::vector<uint8_t>* planes) const {
    if (m_codec == nullptr || m_codec->frame[0].data == nullptr) return false;
    const th_info& i = m_codec->info;
    planes->clear();
    for (int p = 0; p < 3; ++p) {
        const int sx = p == 0 ? 0 : m_info.chromaShiftX, sy = p == 0 ? 0 : m_info.chromaShiftY;
        const int x0 = int(i.pic_x) >> sx, y0 = int(i.pic_y) >> sy;
        // Rounded up, so an odd side keeps its last sample: a width of 5 gives 3 chroma columns.
        const int w = (m_info.width + (1 << sx) - 1) >> sx, h = (m_info.height + (1 << sy) - 1) >> sy;
        const th_img_plane& plane = m_codec->frame[p];
        for (int y = 0; y < h; ++y) {
            // Rows are packed one after another; the stride's padding is left out.
            const uint8_t* row = plane.data + ptrdiff_t(y0 + y) * plane.stride + x0;
            planes->insert(planes->end(), row, row + w);
        }
    }
    return true;
}

bool TheoraReader::SeekToFrame(int frame) {
    frame = std::clamp(frame, 0, std::max(m_info.frameCount - 1, 0));
    // Finds the first key frame after `frame`; the one before it is where decoding starts. With
    // key frames 0, 64 and 128, frame 100 gives 64: packets 0 to 63 are passed over, 64 to 99 are
    // decoded, and NextFrame then gives 100.
    auto after = std::upper_bound(m_keyFrames.begin(), m_keyFrames.end(), frame);
    const int key = after == m_keyFrames.begin() ? 0 : *(after - 1);
    if (!Rewind()) return false;
    // These packets can skip the decoder, because a key frame needs nothing from before it.
    for (; m_nextFrame < key; ++m_nextFrame)
        if (!NextPacket()) return false;
    for (; m_nextFrame < frame; ++m_nextFrame) {
        if (!NextPacket()) return false;
        DecodePacket(false);
    }
    return true;
}

}  // namespace kvplatform
