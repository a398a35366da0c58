/*
 * Appends formatted text to one heap block. AddVarArgs guesses a first size from the format's
 * length, then formats, grows and formats again until the text fits or Grow refuses.
 */
#include "runtime/core/format_builder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "runtime/core/memory_manager.h"

VXStrBuilderVX::~VXStrBuilderVX() { KV_FREE(m_pText); }

bool VXStrBuilderVX::Grow(long long capacity) {
    if (capacity > INT_MAX) return false;
    char* block = static_cast<char*>(KV_ALLOC(size_t(capacity)));
    // Copies the whole old block, so the new capacity must not be smaller than the old one.
    if (m_pText != nullptr) std::memcpy(block, m_pText, size_t(m_Capacity));
    KV_FREE(m_pText);
    m_pText = block;
    m_Capacity = int(capacity);
    return true;
}

void VXStrBuilderVX::AddFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    AddVarArgs(format, args);
    va_end(args);
}

void VXStrBuilderVX::AddVarArgs(const char* format, va_list args) {
    const long long formatLength = (long long)std::strlen(format);
    // An empty builder given "%d" needs 16 and starts with 16 * 3 / 2 = 24 bytes. Space is then
    // 23, so 22 characters fit and a longer text is tried again with 108 bytes.
    const long long need = std::max(formatLength, 16LL);
    long long cap = m_Capacity, len = m_Length;
    if (cap - len - 1 < need) {
        const long long grown = std::max((cap != 0 ? cap : need) * 3 / 2, (len + need) * 3 / 2);
        if (!Grow(grown)) return;
        cap = m_Capacity;
    }
    for (;;) {
        m_pText[m_Length] = 0;
        const long long space = cap - len - 1;
        va_list attempt;
        va_copy(attempt, args);
        const int written = std::vsnprintf(m_pText + m_Length, size_t(space), format, attempt);
        va_end(attempt);
        if (written < 0) {
            // Cuts off whatever the failed attempt wrote after the old text.
            m_pText[m_Length] = 0;
            return;
        }
        if (written < space) {
            m_Length += written;
            m_pText[m_Length] = 0;
            return;
        }
        const long long b = std::max(formatLength, 32LL) * 3 / 2;
        const long long grown = std::max((cap != 0 ? cap : b) * 3 / 2, (b + cap + len) * 3 / 2);
        if (!Grow(grown)) {
            m_pText[m_Length] = 0;
            return;
        }
        cap = m_Capacity;
    }
}
