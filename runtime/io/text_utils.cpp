// URL encoding, quote removal and stored-string unscrambling.
#include "runtime/io/text_utils.h"

#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/script/value/string.h"

namespace {

bool Unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

char* urlEncode(const char* text) {
    static const char kHex[] = "0123456789ABCDEF";
    size_t n = text != nullptr ? std::strlen(text) : 0;
    // Every byte takes at most three characters.
    char* out = static_cast<char*>(KV_ALLOC_NOCLEAR(n * 3 + 1));
    char* p = out;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so byte 0xE9 gives indexes 14 and 9, hence "%E9"; a negative char would index
        // outside kHex.
        unsigned char c = uint8_t(text[i]);
        if (Unreserved(c)) {
            *p++ = char(c);
        } else {
            *p++ = '%';
            *p++ = kHex[c >> 4];
            *p++ = kHex[c & 15];
        }
    }
    *p = 0;
    return out;
}

// The text must be writable; its length does not change, as each quote becomes one blank.
char* RemoveQuotes(char* text) {
    if (text == nullptr) return text;
    for (char* p = text; *p != 0; ++p)
        if (*p == '"') *p = ' ';
    return text;
}

const char* DecodeString(const char* text) {
    static char s_buffers[4][4096];
    static unsigned s_next = 0;
    char* out = s_buffers[s_next++ & 3];
    // Stopping at 4095 leaves room for the zero written at out[n].
    size_t n = text != nullptr ? VXstrnlen(text, sizeof s_buffers[0] - 1) : 0;
    // Exclusive or with the same key undoes itself; a stored byte equal to the key turns into zero
    // and ends the text early for C-string readers.
    for (size_t i = 0; i < n; ++i) out[i] = char(uint8_t(text[i]) ^ kStoredStringKey);
    out[n] = 0;
    return out;
}
