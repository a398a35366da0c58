#pragma once
// Base64 (RFC 4648 alphabet "A-Za-z0-9+/", "=" padding, no line breaks) into
// and out of caller buffers.
#include <cstdint>

// The 64 characters of the alphabet, in value order.
extern const char base64_chars[];

// Characters base64_encode writes for `length` bytes, without the NUL:
// 4 x ceil(length / 3).
int64_t base64_encoded_length(int64_t length);
// Encodes `length` bytes into `destination` and terminates it with a NUL.
// When destinationSize cannot hold the text and its NUL, nothing is written
// and the runtime error "base64_encode:: error too small a buffer passed in to
// base64_encode, encoded size %d, buffer size %d\n" is raised.
void base64_encode(const void* source, int length, char* destination, int destinationSize);
// Decodes the NUL-terminated text up to its end, the first "=", or the first
// character outside the alphabet (nothing after it is read). Groups of 4
// characters give 3 bytes, a last group of 2 or 3 characters 1 or 2 bytes.
// Bytes are stored only while they fit: with `terminate` the last byte of the
// destination is kept for the NUL that follows the data. Returns the bytes
// stored (without the NUL).
int base64_decode(const char* text, int destinationSize, void* destination, bool terminate);
// Upper bound of what base64_decode stores for the text, from its length and
// its last group (exact for text without inner stops).
int base64_decoded_length(const char* text);
