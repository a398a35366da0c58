// In-memory files of the file layer: a file is read whole when it is opened
// and written back whole (through LoadSave::WriteFile) when it is closed.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"

// ---- types -------------------------------------------------------------------

// Invariants: length <= capacity; data (when not null) holds capacity + 1
// bytes and data[length] == 0, so text readers (strtod) stop at the end;
// position may exceed length by one after fgetc at the end.
struct _VXFILE {
    char* data = nullptr;
    size_t length = 0;
    // Usable bytes without the terminator: the block is always asked for with one byte more.
    size_t capacity = 0;
    size_t position = 0;
    bool text = false;
    char* path = nullptr;  // write-back path, owned
    // Set for the modes that can write; fdiscard clears it to drop the contents.
    bool writeBack = false;
};

// ---- internal helpers ------------------------------------------------------

namespace {

// Grows by half so that many small writes do not each reallocate: with capacity 64 and needed 65
// it takes 96, a block of 97 bytes. Neither length nor the terminating 0 is set here; callers do
// that.
void Reserve(_VXFILE* f, size_t needed) {
    // The null test makes a first call with needed 0 allocate too, so callers can store data[0] at
    // once.
    if (f->data && needed <= f->capacity) return;
    size_t capacity = std::max<size_t>(needed, f->capacity + f->capacity / 2);
    capacity = std::max<size_t>(capacity, 64);
    f->data = static_cast<char*>(KV_REALLOC(f->data, capacity + 1));
    f->capacity = capacity;
}

// Copies bytes in at the position, extending the length when needed.
size_t Put(_VXFILE* f, const char* bytes, size_t n) {
    if (n == 0) return 0;
    // After fgetc at the end, position is length + 1; the clamp puts the write right at the end
    // instead of leaving a gap of one byte.
    size_t at = std::min(f->position, f->length);
    // May move the block, so bytes must not point into f->data.
    Reserve(f, at + n);
    std::memcpy(f->data + at, bytes, n);
    f->position = at + n;
    // An overwrite within the data keeps length and the terminator as they are.
    if (f->position > f->length) {
        f->length = f->position;
        f->data[f->length] = 0;
    }
    return n;
}

bool HasLetter(const char* mode, char c) { return std::strchr(mode, c) != nullptr; }

}  // namespace

// ---- opening and closing -----------------------------------------------------

_VXFILE* LoadSave::fopen(const char* path, const char* mode) {
    if (!path || !*path || !mode) return nullptr;
    bool text = HasLetter(mode, 't');
    bool append = HasLetter(mode, 'a');
    bool writes = HasLetter(mode, 'w') || append || HasLetter(mode, '+');

    size_t size = 0;
    char* bytes = nullptr;
    // Mode "w" skips the read, so the old contents are gone once the file is closed.
    if (HasLetter(mode, 'r') || append) bytes = _ReadFile(path, &size);
    // Only a pure read fails on a missing file; "r+" and "a" start with an empty one.
    if (!bytes && !writes) return nullptr;

    auto* f = new _VXFILE;
    f->text = text;
    if (bytes) {
        // _ReadFile's block already holds the terminating 0 after the data.
        f->data = bytes;
        f->length = f->capacity = size;
        // The UTF-8 mark is stepped over, not removed: it still counts in length, is written back,
        // and is seen again after a seek to 0.
        if (text && size >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
            static_cast<unsigned char>(bytes[1]) == 0xBB && static_cast<unsigned char>(bytes[2]) == 0xBF)
            f->position = 3;
        // Sets the starting position only; a later fseek can move writes to any place in the data.
        if (append) f->position = size;
    } else {
        Reserve(f, 0);
        f->data[0] = 0;
    }
    if (writes) {
        size_t n = std::strlen(path);
        // A private copy, since the path is needed again at fclose, when the caller's string may
        // be gone.
        f->path = static_cast<char*>(KV_ALLOC_NOCLEAR(n + 1));
        std::memcpy(f->path, path, n + 1);
        f->writeBack = true;
    }
    return f;
}

// Works on a copy of data. With no path and writeBack unset, fclose frees it without writing.
_VXFILE* LoadSave::fopenMemory(const void* data, size_t length) {
    auto* f = new _VXFILE;
    Reserve(f, length);
    if (length) std::memcpy(f->data, data, length);
    f->length = length;
    f->data[length] = 0;
    return f;
}

// True only when a write was made and succeeded, so closing a file opened for reading gives false
// as well. The handle is freed in every case and must not be used again.
bool LoadSave::fclose(_VXFILE* file) {
    if (!file) return false;
    bool written = false;
    if (file->writeBack && file->path) written = WriteFile(file->path, file->data, file->length);
    KV_FREE(file->path);
    KV_FREE(file->data);
    delete file;
    return written;
}

void LoadSave::fdiscard(_VXFILE* file) {
    if (!file) return;
    file->writeBack = false;
    fclose(file);
}

// ---- position --------------------------------------------------------------------

int64_t LoadSave::ftell(_VXFILE* file) { return static_cast<int64_t>(file->position); }
int64_t LoadSave::flength(_VXFILE* file) { return static_cast<int64_t>(file->length); }

// Origins are 0 for the start, 1 for the current position and 2 for the end. Returns the new
// position, not a status as the C library does; an unknown origin moves nothing.
int64_t LoadSave::fseek(_VXFILE* file, int64_t offset, int origin) {
    int64_t base;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = static_cast<int64_t>(file->position);
        break;
    case 2:
        base = static_cast<int64_t>(file->length);
        break;
    default:
        return static_cast<int64_t>(file->position);
    }
    // Kept within the data: with length 10, offset -20 from the end lands on 0 and offset 20 from
    // position 4 lands on 10.
    int64_t to = std::clamp<int64_t>(base + offset, 0, static_cast<int64_t>(file->length));
    file->position = static_cast<size_t>(to);
    return to;
}

// True as soon as the last byte has been consumed; unlike the C library's feof, no failed read is
// needed first.
bool LoadSave::vxfeof(_VXFILE* file) { return file->position >= file->length; }

bool LoadSave::vxfeoln(_VXFILE* file) {
    // The end of the data counts as a line end, so loops that read up to a line end stop on a last
    // line without one.
    if (vxfeof(file)) return true;
    char c = file->data[file->position];
    return c == '\r' || c == '\n';
}

// ---- reading ---------------------------------------------------------------------

int LoadSave::fgetc(_VXFILE* file) {
    if (vxfeof(file)) {
        // One step past the end at most, so that a caller's step back lands on the end.
        file->position = file->length + 1;
        return -1;
    }
    return static_cast<signed char>(file->data[file->position++]);
}

int LoadSave::freadreal(_VXFILE* file, double* value) {
    *value = 0;
    // Brings the position left by fgetc at the end back onto the terminator.
    size_t start = std::min(file->position, file->length);
    size_t p = start;
    while (p < file->length && std::isspace(static_cast<unsigned char>(file->data[p]))) ++p;
    char* end = nullptr;
    // Cannot run past the data, because data[length] is 0. For "  12.5x" from position 0, value
    // becomes 12.5, the position 6 and the result 6, leading blanks included.
    double v = std::strtod(file->data + p, &end);
    size_t consumed = static_cast<size_t>(end - (file->data + p));
    if (consumed == 0) {
        // No number: the blanks stay consumed, value stays 0 and the result is the count of
        // blanks.
        file->position = p;
        return static_cast<int>(p - start);
    }
    *value = v;
    file->position = p + consumed;
    return static_cast<int>(file->position - start);
}

size_t LoadSave::fread(void* data, size_t elementSize, size_t count, _VXFILE* file) {
    // The end test also protects the subtraction below, which would wrap around when position is
    // length + 1.
    if (elementSize == 0 || vxfeof(file)) return 0;
    // Whole elements only: with 10 bytes left and elements of 4, two are copied and the last 2
    // bytes stay unread.
    size_t whole = std::min(count, (file->length - file->position) / elementSize);
    std::memcpy(data, file->data + file->position, whole * elementSize);
    file->position += whole * elementSize;
    return whole;
}

// ---- writing ---------------------------------------------------------------------

size_t LoadSave::fwrite(const void* data, size_t elementSize, size_t count, _VXFILE* file) {
    if (elementSize == 0 || count == 0) return 0;
    Put(file, static_cast<const char*>(data), elementSize * count);
    // Counts elements, where Put counts bytes.
    return count;
}

size_t LoadSave::fputs(_VXFILE* file, const char* text) {
    if (!text || !*text) return 0;
    size_t n = std::strlen(text);
    std::string converted;
    converted.reserve(n + n / 8);
    for (size_t i = 0; i < n; ++i) {
        // Gives a bare line feed its carriage return and leaves existing pairs alone: "a\nb\r\n"
        // is stored as "a\r\nb\r\n", and the result is 6, the bytes stored, not the 5 passed in.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) converted += '\r';
        converted += text[i];
    }
    return Put(file, converted.data(), converted.size());
}
