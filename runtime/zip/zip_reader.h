#pragma once
// The runtime's zip archive component: archives held in a file or in a
// buffer, their entries, names and attributes, and the bytes of an entry
// (stored or deflated, CRC-checked). Building archives is zip_writer.h.
//
// Format: local file headers with their data, a central directory of file
// headers, the end-of-central-directory record; little-endian. One disk,
// methods 0 (stored) and 8 (deflated), at most 65535 entries in the end
// record (a count of 0 with directory bytes left reads as 65536), data
// descriptors (flag bit 3). No ZIP64, no encryption, no other methods (their
// raw bytes can still be read).
//
// Rules:
//  Z1. Every count, size and offset read from an archive is checked against
//      the bytes that exist before it is used; a record that does not fit is
//      "Not a zip archive" (or "Zip archive inconsistent"), never a read past
//      the end. An entry never delivers more bytes than its directory entry
//      announces.
//  Z2. A buffer archive is the buffer's used bytes [0, used size).
//  Z3. An archive is used by one thread at a time. Its buffers must not be
//      freed or resized by others while it is open (the callers hold them
//      through their asynchronous use counts).
//  Z4. Errors are recorded in the archive's or member's zip_error and
//      returned as null / -1 / the code; nothing is printed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <zlib.h>

class IBuffer;
struct zip_source;

// ---- error codes (zip_error::zip_err) -------------------------------------------

enum : int {
    ZIP_ER_OK = 0,
    ZIP_ER_MULTIDISK = 1,
    ZIP_ER_RENAME = 2,
    ZIP_ER_CLOSE = 3,
    ZIP_ER_SEEK = 4,
    ZIP_ER_READ = 5,
    ZIP_ER_WRITE = 6,
    ZIP_ER_CRC = 7,
    ZIP_ER_ZIPCLOSED = 8,
    ZIP_ER_NOENT = 9,
    ZIP_ER_EXISTS = 10,
    ZIP_ER_OPEN = 11,
    ZIP_ER_TMPOPEN = 12,
    ZIP_ER_ZLIB = 13,
    ZIP_ER_MEMORY = 14,
    ZIP_ER_CHANGED = 15,
    ZIP_ER_COMPNOTSUPP = 16,
    ZIP_ER_EOF = 17,
    ZIP_ER_INVAL = 18,
    ZIP_ER_NOZIP = 19,
    ZIP_ER_INTERNAL = 20,
    ZIP_ER_INCONS = 21,
    ZIP_ER_REMOVE = 22,
    ZIP_ER_DELETED = 23,
    ZIP_ER_ZIP64 = 24,
    ZIP_ER_COUNT = 25,
};

// What zip_error::sys_err holds for a code.
enum : int { ZIP_ET_NONE = 0, ZIP_ET_SYS = 1, ZIP_ET_ZLIB = 2 };

// ---- flags ------------------------------------------------------------------------

// zip_open
inline constexpr int ZIP_CREATE = 1;     // a missing file gives a new empty archive
inline constexpr int ZIP_EXCL = 2;       // an existing file is an error
inline constexpr int ZIP_CHECKCONS = 4;  // check the directory against the local headers
// entry access
inline constexpr int ZIP_FL_NOCASE = 1;      // names compare ignoring ASCII case
inline constexpr int ZIP_FL_NODIR = 2;       // compare only the part after the last "/"
inline constexpr int ZIP_FL_COMPRESSED = 4;  // deliver the raw stored bytes, no CRC check
inline constexpr int ZIP_FL_UNCHANGED = 8;   // the entry as read from the archive

// zip_entry::state
enum : int {
    ZIP_ST_UNCHANGED = 0,
    ZIP_ST_DELETED = 1,
    ZIP_ST_REPLACED = 2,
    ZIP_ST_ADDED = 3,
    ZIP_ST_RENAMED = 4,
};

// zip_file::flags
inline constexpr int ZIP_ZF_EOF = 1;
inline constexpr int ZIP_ZF_DECOMP = 2;
inline constexpr int ZIP_ZF_CRC = 4;

// Record sizes and signatures.
inline constexpr int ZIP_LOCAL_HEADER_SIZE = 30;
inline constexpr int ZIP_CENTRAL_HEADER_SIZE = 46;
inline constexpr int ZIP_EOCD_SIZE = 22;
// Largest tail that can hold the end record: 22 + a 65535-byte comment + 1.
inline constexpr int ZIP_TAIL_MAX = 65558;
inline constexpr int ZIP_BUFSIZE = 8192;

// ---- records ------------------------------------------------------------------------

struct zip_error {
    int zip_err = 0;
    int sys_err = 0;      // errno or zlib code, per zip_error_get_sys_type
    char* str = nullptr;  // never set here
};

// A central directory file header as read; a local header fills the same
// record and leaves the central-only fields 0.
struct zip_dirent {
    uint16_t version_madeby = 0;
    uint16_t version_needed = 0;
    uint16_t bitflags = 0;
    uint16_t comp_method = 0;
    time_t last_mod = 0;
    uint32_t crc = 0;
    uint32_t comp_size = 0;
    uint32_t uncomp_size = 0;
    std::string filename;  // NUL bytes read as spaces
    std::vector<unsigned char> extrafield;
    std::vector<unsigned char> comment;  // no terminator
    uint16_t disk_number = 0;
    uint16_t int_attrib = 0;
    uint32_t ext_attrib = 0;
    uint32_t offset = 0;  // of the local header
};

struct zip_cdir {
    std::vector<zip_dirent> entry;
    int nentry = 0;
    uint32_t size = 0;    // bytes
    uint32_t offset = 0;  // of its first byte
    std::vector<unsigned char> comment;
};

struct zip_entry {
    int state = ZIP_ST_UNCHANGED;
    zip_source* source = nullptr;  // owned
    char* ch_filename = nullptr;   // owned (KV_ALLOC), or null
    char* ch_comment = nullptr;    // owned, or null
    int ch_comment_len = -1;       // -1: unchanged
};

struct zip_file;

struct zip {
    char* zn = nullptr;         // path, "buff" for a buffer archive (owned)
    FILE* zp = nullptr;         // file archive, read access
    uint64_t zp_size = 0;       // bytes of the file when opened
    IBuffer* input = nullptr;   // buffer archive
    IBuffer* output = nullptr;  // receives a new archive on close
    zip_error error;
    unsigned int flags = 0;
    unsigned int ch_flags = 0;
    zip_cdir* cdir = nullptr;  // null for a new archive
    char* ch_comment = nullptr;
    int ch_comment_len = -1;  // -1: unchanged
    int nentry = 0;
    int nentry_alloc = 0;  // grows by 16
    zip_entry* entry = nullptr;
    int nfile = 0;
    int nfile_alloc = 0;  // grows by 10
    zip_file** file = nullptr;
    int directories_read = 0;  // distinct directories read and scored when opened
};

struct zip_file {
    zip* za = nullptr;  // null once the archive was freed
    zip_error error;
    int flags = 0;  // ZIP_ZF_*
    int method = 0;
    uint64_t fpos = 0;                // archive offset of the next raw byte
    uint64_t bytes_left = 0;          // still to deliver
    uint64_t cbytes_left = 0;         // raw bytes still to read
    uint32_t crc = 0;                 // running (zlib form)
    uint32_t crc_orig = 0;            // expected
    unsigned char* buffer = nullptr;  // ZIP_BUFSIZE input block (inflating)
    z_stream* zstr = nullptr;
    bool stream_end = false;  // inflate reported the end of the stream
};

// Entry information. 48 bytes: sources answer their stat command with it.
struct zip_stat {
    const char* name;
    int index;
    uint32_t crc;
    time_t mtime;
    int64_t size;
    int64_t comp_size;
    uint16_t comp_method;
    int16_t encryption_method;  // 0 none, 1 traditional, -1 unknown strong
};
static_assert(sizeof(zip_stat) == 48, "sources report 48 bytes of stat");

// ---- operations -------------------------------------------------------------------

// The message of a code ("No error", ..., "Entry has been deleted"); "Unknown
// error" outside 0..23.
const char* zip_error_string(int code);
// ZIP_ET_* of a code (0 outside 0..23).
int zip_error_get_sys_type(int code);
void zip_stat_init(struct zip_stat* st);

zip* zip_open(const char* path, int flags, int* error);
// An empty input buffer (used size 0) gives a new empty archive.
zip* zip_open_buff(IBuffer* input, int flags, int* error, IBuffer* output);
int zip_get_num_files(zip* za);
const char* zip_get_name(zip* za, int index, int flags);
int zip_name_locate(zip* za, const char* name, int flags);
int zip_stat(zip* za, const char* name, int flags, struct zip_stat* st);
int zip_stat_index(zip* za, int index, int flags, struct zip_stat* st);
zip_file* zip_fopen(zip* za, const char* name, int flags);
zip_file* zip_fopen_index(zip* za, int index, int flags);
// Bytes delivered, 0 at the end, -1 on error.
int64_t zip_fread(zip_file* zf, void* buffer, size_t length);
// 0, or the member's error code.
int zip_fclose(zip_file* zf);
void zip_file_error_get(zip_file* zf, int* code, int* system);
void zip_error_get(zip* za, int* code, int* system);
// The directory entry of an index as read (null beyond the directory).
const zip_dirent* zipGetDirent(zip* za, int index);
// External attributes of an index, or -1 beyond the directory.
int64_t zipEntryGetExternalAttr(zip* za, int index);

// ---- shared with the writer (zip_writer.cpp) ------------------------------------

// Records a code; errno-kind codes also set errno.
void _zip_error_set(zip_error* err, int code, int system);
// Frees everything of the archive without writing (open members get error 8).
void _zip_free(zip* za);
// Bytes of the archive's input at an absolute offset; a zip error code.
int _zip_read_at(zip* za, uint64_t offset, void* dst, size_t n, size_t* got);
// Total bytes of the input (file size or buffer used size).
uint64_t _zip_input_size(const zip* za);
// Reads a local header at an offset into `de`; the data starts at *dataOffset.
int _zip_read_local(zip* za, uint64_t offset, zip_dirent* de, uint64_t* dataOffset);
// Name lookup without recording "No such file".
int _zip_name_locate(zip* za, const char* name, int flags, zip_error* err);
// MS-DOS date and time <-> time value through the local calendar.
time_t _zip_d2u_time(uint16_t dtime, uint16_t ddate);
void _zip_u2d_time(time_t t, uint16_t* dtime, uint16_t* ddate);
// Appends an empty entry (state added); its index, or -1.
int _zip_entry_new(zip* za);
