/*
 * Turns failed image checks into exceptions: they end in Fail, which throws GameDataError with the
 * tag last given to SetChunk, while TextAt checks a whole text before returning it.
 */
#include "runtime/game/game_image.h"

#include <cstdio>

namespace gamedata {

namespace {

std::string Describe(const std::string& chunk, uint32_t offset, const std::string& what) {
    char where[64];
    std::snprintf(where, sizeof where, " at offset %u (0x%x): ", offset, offset);
    // The tag is empty while WalkChunks reads a header; OBJT and 16 give "chunk OBJT at offset 16
    // (0x10): ".
    return "bad game data in " + (chunk.empty() ? std::string("the chunk table") : "chunk " + chunk) + where + what;
}

}  // namespace

GameDataError::GameDataError(const std::string& c, uint32_t o, const std::string& what)
    : std::runtime_error(Describe(c, o, what)), chunk(c), offset(o) {}

// Holds four letters and the NUL; a longer tag is cut.
void ImageView::SetChunk(const char* tag, uint32_t, uint32_t) { std::snprintf(m_chunk, sizeof m_chunk, "%s", tag); }

void ImageView::Fail(uint32_t offset, const std::string& what) const { throw GameDataError(m_chunk, offset, what); }

const char* ImageView::TextAt(uint32_t target, uint32_t from) const {
    if (target == 0) return nullptr;
    if (target >= m_length) Fail(from, "text offset outside the file");
    // With length 100 and target 96, only bytes 96 to 99 are searched.
    const void* end = std::memchr(m_base + target, 0, m_length - target);
    if (!end) Fail(from, "text runs past the end of the file");
    // Not a copy: valid only as long as the image memory.
    return reinterpret_cast<const char*>(m_base + target);
}

void ImageView::PastEnd(uint32_t offset) const { Fail(offset, "reads past the end of the file"); }

void ImageView::CountFail(uint32_t o, uint32_t n) const {
    Fail(o, "count of " + std::to_string(n) + " runs past the end of the file");
}

}  // namespace gamedata
