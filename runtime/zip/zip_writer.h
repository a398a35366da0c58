#pragma once
// Building zip archives: data sources, adding and replacing entries, and the
// writer behind zip_close. An archive opened from a buffer with an output
// buffer is written into the output buffer and then copied back into the
// input buffer; an archive opened from a file is written to a temporary file
// beside it that then replaces the archive file (rename, so a failure never
// leaves a half-written archive).
//
// Rules (besides Z1-Z4 of zip_reader.h):
//  W1. A source belongs to the entry it was given to; the archive frees it
//      when the entry's data is replaced or the archive is freed. A source
//      that zip_add refused stays the caller's (zip_source_free).
//  W2. A failed zip_close leaves the archive open with its changes and its
//      error set; nothing half-written is left behind.
//  W3. No ZIP64: an archive whose entries, sizes or offsets do not fit the
//      32-bit fields, or that holds more than 65535 entries (the end record's
//      16-bit count), is refused ("Invalid argument") instead of being
//      written wrong.
#include <cstdint>

#include "runtime/zip/zip_reader.h"

// Source commands.
enum : int {
    ZIP_SOURCE_OPEN = 0,  // start reading from the beginning
    ZIP_SOURCE_READ = 1,  // copy up to len bytes; the count, 0 at the end
    ZIP_SOURCE_CLOSE = 2,
    ZIP_SOURCE_STAT = 3,   // fill a zip_stat, return its size (48)
    ZIP_SOURCE_ERROR = 4,  // store two ints (zip code, system code), return 8
    ZIP_SOURCE_FREE = 5,   // release the user data
};

// Returns a count, or -1.
using zip_source_callback = int64_t (*)(void* state, void* data, uint64_t len, int cmd);

struct zip_source {
    zip_source_callback f = nullptr;
    void* ud = nullptr;
};

// A new source over a callback, or null (error 14; null archive: null).
zip_source* zip_source_function(zip* za, zip_source_callback f, void* userData);
// A memory source over `length` bytes at `data` (not copied: they must stay
// valid until the archive is closed or freed). With freeData the block is
// released with KV_FREE when the source is freed. Null with error 18 for a
// negative length or a null block with bytes, 14 when out of memory. Its stat
// reports method 0 (the writer deflates it) and the creation time.
zip_source* zip_source_buffer(zip* za, const void* data, int64_t length, int freeData);
// Frees a source not given to an archive; null is ignored.
void zip_source_free(zip_source* source);
// Index of the new entry, or -1 (error 18 for null arguments, 10 when the
// name is taken; the source then stays the caller's).
int zip_add(zip* za, const char* name, zip_source* source);
int zip_replace(zip* za, int index, zip_source* source);
// Writes the archive when anything changed and frees it: 0. -1 with the
// archive left open (W2).
int zip_close(zip* za);
