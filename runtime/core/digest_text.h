#pragma once
// Message digests as the lower-case hex texts the runtime hands to scripts:
// MD5 as its 16 bytes ("%02x" each, 32 digits), SHA-1 as its five words
// ("%08x" each, 40 digits). Over bytes, over the 16-bit "unicode" form of a
// UTF-8 text, and over a file read in 2048-byte blocks.
#include <cstddef>
#include <cstdint>

#include "runtime/core/md5.h"
#include "runtime/core/sha1.h"

enum class EDigestKind { MD5, SHA1 };

// Room for either text and its NUL.
inline constexpr int DIGEST_TEXT_SIZE = 41;

// A running digest of either kind.
class CDigestText {
public:
    explicit CDigestText(EDigestKind kind);
    // Any number of bytes, in pieces of any size.
    void Update(const void* data, size_t length);
    // Writes the text (32 or 40 digits and a NUL); the digest is then spent.
    void Finish(char out[DIGEST_TEXT_SIZE]);

private:
    EDigestKind m_kind;
    MD5_CTX m_md5;
    SHA1Context m_sha1;
};

void DigestText(EDigestKind kind, const void* data, size_t length, char out[DIGEST_TEXT_SIZE]);

// Units of the 16-bit form of a UTF-8 text: one per code point below 0x10000,
// two (its low 16 bits, then its high bits) for each code point above.
int CountNum16BitChars(const char* text);
// Writes the `count` units of the text and a terminating 0 unit to out
// (count + 1 units of room).
void ConvertVXWCharToUint16(const char* text, int count, uint16_t* out);
// The digest of the 16-bit form, each unit as two little-endian bytes.
void DigestTextUnicode(EDigestKind kind, const char* text, char out[DIGEST_TEXT_SIZE]);

// Reads the file at `path` in blocks of at most 2048 bytes until its size is
// consumed or a read gives nothing, and digests what was read. False (out
// untouched) when it cannot be opened or is not a regular file.
bool DigestTextFile(EDigestKind kind, const char* path, char out[DIGEST_TEXT_SIZE]);
