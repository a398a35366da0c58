/*
 * Bytes go in at the back through Append and whole messages come out at the front through Next,
 * while m_start marks how much of the buffer is already taken.
 */
#include "runtime/run/wallpaper/wallpaper_reader.h"

namespace Wallpaper {

void MessageReader::Append(const uint8_t* data, size_t length) {
    if (length == 0) return;
    // Taken bytes are erased only once they fill about half the buffer, so a long unread tail is
    // not moved for every small message.
    if (m_start > 0 && m_start >= m_bytes.size() / 2) {
        m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(m_start));
        m_start = 0;
    }
    m_bytes.insert(m_bytes.end(), data, data + length);
}

MessageReader::Result MessageReader::Next(std::string* text) {
    if (Held() < 4) return Result::NeedMore;
    const uint8_t* p = m_bytes.data() + m_start;
    const uint32_t count = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    if ((count & 0x80000000u) != 0 || count > kWallpaperMessageLimit) {
        Clear();
        return Result::Broken;
    }
    if (Held() - 4 < count) return Result::NeedMore;
    text->assign(reinterpret_cast<const char*>(p + 4), count);
    m_start += 4 + size_t(count);
    if (m_start == m_bytes.size()) Clear();
    return Result::Message;
}

void MessageReader::Clear() {
    m_bytes.clear();
    m_start = 0;
}

}  // namespace Wallpaper
