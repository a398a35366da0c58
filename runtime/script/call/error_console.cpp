/*
 * Gathers report text into one growing heap block: each Output call formats a piece on the stack,
 * then appends it, so Text() is one NUL-terminated string. A pointer from Text() may go stale at
 * the next Output, which can move the block.
 */
#include "runtime/script/call/error_console.h"

#include "runtime/core/memory_manager.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
constexpr uint32_t kInitialCapacity = 102400;  // bytes
constexpr size_t kPieceBytes = 16384;          // one formatted piece, terminator included
}  // namespace

TErrStreamConsole::TErrStreamConsole()
    : m_pText(static_cast<char*>(KV_ALLOC(kInitialCapacity))), m_capacity(kInitialCapacity), m_length(0) {
    m_pText[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { KV_FREE(m_pText); }

void TErrStreamConsole::Output(const char* format, ...) {
    char piece[kPieceBytes];
    va_list ap;
    va_start(ap, format);
    int n = std::vsnprintf(piece, sizeof piece, format, ap);
    va_end(ap);
    if (n < 0) return;
    uint32_t pieceLength = static_cast<uint32_t>(std::strlen(piece));
    // With 102300 bytes used, a 100-byte piece gives 102402, so the block grows to 103524.
    if (m_length + pieceLength + 2 >= m_capacity) {
        m_capacity = m_capacity + pieceLength + 1024;
        m_pText = static_cast<char*>(KV_REALLOC(m_pText, m_capacity));
    }
    std::memcpy(m_pText + m_length, piece, pieceLength + 1);
    m_length += pieceLength;
}
