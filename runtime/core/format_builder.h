#pragma once
// VXStrBuilderVX: a growing text appended to printf-style, for the platform
// code's formatted texts.
//
//  F1. Capacity grows by half again (at least), never shrinks; the text is
//      always terminated once anything was appended.
//  F2. Each formatting attempt reads its own copy of the argument list, so a
//      retry after growing formats the same values again.
//  F3. A formatting error (or a text that would pass 2^31 - 1 bytes) ends the
//      append: the text stays as it was before the call.
#include <cstdarg>

class VXStrBuilderVX {
public:
    VXStrBuilderVX() = default;
    VXStrBuilderVX(const VXStrBuilderVX&) = delete;
    VXStrBuilderVX& operator=(const VXStrBuilderVX&) = delete;
    ~VXStrBuilderVX();

    void AddFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AddVarArgs(const char* format, va_list args);

    // "" until something was appended.
    const char* c_str() const { return m_pText != nullptr ? m_pText : ""; }
    int length() const { return m_Length; }
    int capacity() const { return m_Capacity; }

private:
    // False when the capacity would pass the int range (nothing changes).
    bool Grow(long long capacity);

    char* m_pText = nullptr;
    int m_Capacity = 0;
    int m_Length = 0;
};
