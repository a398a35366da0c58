#pragma once
// The wallpaper host's message stream: each message is a 32-bit little-endian
// byte count followed by that many bytes of JSON text. The reader keeps the
// bytes of a message that is still incomplete between steps, so a message
// split over several reads (or steps) is whole when its last byte comes. A
// count with the top bit set or above kWallpaperMessageLimit cannot be a
// message of the link: the reader reports the stream as broken and the
// caller drops the connection.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Wallpaper {

// The longest JSON text a message may carry (the link's buffer size).
inline constexpr uint32_t kWallpaperMessageLimit = 65536;

class MessageReader {
public:
    enum class Result { Message, NeedMore, Broken };

    void Append(const uint8_t* data, size_t length);
    // The next whole message's text, or NeedMore (nothing taken), or Broken
    // (everything held is dropped; later input starts a new stream).
    Result Next(std::string* text);
    size_t Held() const { return m_bytes.size() - m_start; }
    void Clear();

private:
    std::vector<uint8_t> m_bytes;
    size_t m_start = 0;
};

}  // namespace Wallpaper
