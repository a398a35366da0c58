// Digest texts of bytes, of the 16-bit text form and of files.
#include "runtime/core/digest_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>

#include "runtime/core/memory_manager.h"
#include "runtime/core/utf8.h"

CDigestText::CDigestText(EDigestKind kind) : m_kind(kind) {
    if (kind == EDigestKind::MD5) {
        MD5Init(&m_md5);
    } else {
        SHA1Reset(&m_sha1);
    }
}

void CDigestText::Update(const void* data, size_t length) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    // The digests take 32-bit counts.
    while (length > 0) {
        // Long input goes in pieces of at most 0x40000000 bytes: 0x50000000 bytes become one full
        // piece and one of 0x10000000.
        unsigned int n = length > 0x40000000u ? 0x40000000u : unsigned(length);
        if (m_kind == EDigestKind::MD5) {
            MD5Update(&m_md5, p, n);
        } else {
            SHA1Input(&m_sha1, p, n);
        }
        p += n;
        length -= n;
    }
}

// Writes 32 hex digits for MD5 or 40 for the other kind. Each snprintf also writes a terminator,
// which the next one overwrites, so only the last remains.
void CDigestText::Finish(char out[DIGEST_TEXT_SIZE]) {
    if (m_kind == EDigestKind::MD5) {
        MD5Final(&m_md5);
        for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", m_md5.digest[i]);
    } else {
        SHA1Result(&m_sha1);
        for (int i = 0; i < 5; ++i) std::snprintf(out + 8 * i, 9, "%08x", unsigned(m_sha1.Message_Digest[i]));
    }
}

void DigestText(EDigestKind kind, const void* data, size_t length, char out[DIGEST_TEXT_SIZE]) {
    CDigestText digest(kind);
    digest.Update(data, length);
    digest.Finish(out);
}

// Must count exactly as ConvertVXWCharToUint16 writes, because DigestTextUnicode sizes its buffer
// from this result.
int CountNum16BitChars(const char* text) {
    if (text == nullptr) return 0;
    int count = 0;
    while (*text != 0) {
        int c = utf8_extract_char(&text);
        count += c >= 0x10000 ? 2 : 1;
    }
    return count;
}

// out needs room for count + 1 units, the last for the terminator. Code points from 0x10000 up are
// stored as low half, then high half, not as a surrogate pair: 0x1F600 becomes 0xF600, 0x0001.
void ConvertVXWCharToUint16(const char* text, int count, uint16_t* out) {
    int n = 0;
    while (text != nullptr && *text != 0 && n < count) {
        int c = utf8_extract_char(&text);
        if (c >= 0x10000) {
            out[n++] = uint16_t(c);
            if (n < count) out[n++] = uint16_t(uint32_t(c) >> 16);
        } else {
            out[n++] = uint16_t(c);
        }
    }
    out[n] = 0;
}

void DigestTextUnicode(EDigestKind kind, const char* text, char out[DIGEST_TEXT_SIZE]) {
    int units = CountNum16BitChars(text);
    uint16_t* form = static_cast<uint16_t*>(KV_ALLOC_NOCLEAR(size_t(units) * 2 + 2));
    ConvertVXWCharToUint16(text, units, form);
    // Little-endian bytes of each unit (the host order here).
    unsigned char* bytes = reinterpret_cast<unsigned char*>(form);
    for (int i = 0; i < units; ++i) {
        // The unit is read before its own two bytes are overwritten, which lets the conversion run
        // in place.
        uint16_t u = form[i];
        bytes[2 * i] = uint8_t(u);
        bytes[2 * i + 1] = uint8_t(u >> 8);
    }
    // The terminating unit is left out of the digest.
    DigestText(kind, bytes, size_t(units) * 2, out);
    KV_FREE(form);
}

// On a false return out is untouched.
bool DigestTextFile(EDigestKind kind, const char* path, char out[DIGEST_TEXT_SIZE]) {
    if (path == nullptr) return false;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    // Only regular files are accepted, because the loop below relies on st_size for the amount to
    // read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    // The size is taken once, so bytes appended while reading are not included.
    int64_t left = int64_t(st.st_size);
    CDigestText digest(kind);
    unsigned char block[2048];
    while (left > 0) {
        ssize_t n = read(fd, block, size_t(left < 2048 ? left : 2048));
        // A read interrupted by a signal has consumed nothing and is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        digest.Update(block, size_t(n));
        left -= n;
    }
    close(fd);
    digest.Finish(out);
    return true;
}
