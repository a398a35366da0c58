// Reading zip archives: the end record and central directory, entry names and
// information, and the bytes of an entry.
#include "runtime/zip/zip_reader.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>

#include "runtime/buffer/buffer.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"
#include "runtime/zip/zip_writer.h"

namespace {

// Indexed by the ZIP_ER_ code, so the order must follow those constants and match kErrorKind
// below. A new code needs a line in both tables.
const char* const kErrorText[ZIP_ER_COUNT] = {
    "No error",
    "Multi-disk zip archives not supported",
    "Renaming temporary file failed",
    "Closing zip archive failed",
    "Seek error",
    "Read error",
    "Write error",
    "CRC error",
    "Containing zip archive was closed",
    "No such file",
    "File already exists",
    "Can't open file",
    "Failure to create temporary file",
    "Zlib error",
    "Malloc failure",
    "Entry has been changed",
    "Compression method not supported",
    "Premature EOF",
    "Invalid argument",
    "Not a zip archive",
    "Internal error",
    "Zip archive inconsistent",
    "Can't remove file",
    "Entry has been deleted",
    "Zip64 archives (over 65,535 entries or 4 GiB) not supported",
};

// Tells what the second number of a zip_error means for each code: an errno value, a zlib result,
// or nothing. _zip_error_set uses it to drop a system value that has no meaning.
const int kErrorKind[ZIP_ER_COUNT] = {
    ZIP_ET_NONE, ZIP_ET_NONE, ZIP_ET_SYS,  ZIP_ET_SYS,  ZIP_ET_SYS,  ZIP_ET_SYS,  ZIP_ET_SYS,  ZIP_ET_NONE, ZIP_ET_NONE,
    ZIP_ET_NONE, ZIP_ET_NONE, ZIP_ET_SYS,  ZIP_ET_SYS,  ZIP_ET_ZLIB, ZIP_ET_NONE, ZIP_ET_NONE, ZIP_ET_NONE, ZIP_ET_NONE,
    ZIP_ET_NONE, ZIP_ET_NONE, ZIP_ET_NONE, ZIP_ET_NONE, ZIP_ET_SYS,  ZIP_ET_NONE, ZIP_ET_NONE,
};

const unsigned char kCentralMagic[4] = {'P', 'K', 1, 2};
const unsigned char kLocalMagic[4] = {'P', 'K', 3, 4};
const unsigned char kEocdMagic[4] = {'P', 'K', 5, 6};
const unsigned char kZip64LocatorMagic[4] = {'P', 'K', 6, 7};
constexpr size_t kZip64LocatorSize = 20;

// Assembles bytes one by one, so neither host byte order nor alignment matters: the bytes 0x34
// 0x12 give 0x1234.
uint16_t Le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const unsigned char* p) {
    // Each byte is widened to uint32_t before the shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Parses one header (central or local) from memory. `budget` is the number of
// bytes the record may take; it is reduced by the record. A zip error code.
int _zip_dirent_read(const unsigned char* p, uint64_t& budget, bool local, zip_dirent& de) {
    const uint64_t fixed = local ? ZIP_LOCAL_HEADER_SIZE : ZIP_CENTRAL_HEADER_SIZE;
    // Tested before the signature is compared, so a short rest of a directory is not read past its
    // end.
    if (budget < fixed) return ZIP_ER_NOZIP;
    if (std::memcmp(p, local ? kLocalMagic : kCentralMagic, 4) != 0) return ZIP_ER_NOZIP;
    const unsigned char* q = p + 4;
    de = zip_dirent();
    if (!local) {
        de.version_madeby = Le16(q);
        // A central header has one more 16-bit field at the front. Skipping it lets the offsets
        // below serve both kinds: the name length at q + 22 is byte 28 of a central header and
        // byte 26 of a local one.
        q += 2;
    }
    de.version_needed = Le16(q);
    de.bitflags = Le16(q + 2);
    de.comp_method = Le16(q + 4);
    de.last_mod = _zip_d2u_time(Le16(q + 6), Le16(q + 8));
    de.crc = Le32(q + 10);
    de.comp_size = Le32(q + 14);
    de.uncomp_size = Le32(q + 18);
    const uint16_t nameLen = Le16(q + 22);
    const uint16_t extraLen = Le16(q + 24);
    uint16_t commentLen = 0;
    if (!local) {
        commentLen = Le16(q + 26);
        de.disk_number = Le16(q + 28);
        de.int_attrib = Le16(q + 30);
        de.ext_attrib = Le32(q + 32);
        de.offset = Le32(q + 36);
    }
    // Added up in 64 bits, and at most 46 + 3 * 65535 = 196651 for a central record, so the sum
    // cannot wrap.
    const uint64_t whole = fixed + nameLen + extraLen + commentLen;
    // The variable part must fit as well before it is copied. On this return the budget is
    // unchanged.
    if (budget < whole) return ZIP_ER_NOZIP;
    const unsigned char* v = p + fixed;
    de.filename.assign(reinterpret_cast<const char*>(v), nameLen);
    // Names are handed out as C strings, so an embedded NUL would hide the rest from every check
    // on the name. The three bytes a, NUL, b become "a b". Local and central names pass through
    // here alike and still compare equal.
    std::replace(de.filename.begin(), de.filename.end(), '\0', ' ');
    de.extrafield.assign(v + nameLen, v + nameLen + extraLen);
    de.comment.assign(v + nameLen + extraLen, v + nameLen + extraLen + commentLen);
    budget -= whole;
    return ZIP_ER_OK;
}

// The fields of the end record at tail[p], checked.
struct EndRecord {
    uint16_t total = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    uint16_t commentLen = 0;
    bool inTail = false;  // the directory is taken to end right before the record
};

// Reads and checks the end record at tail[p]; false with *err set.
bool ReadEndRecord(const unsigned char* tail, size_t tailLen, size_t p, int flags, EndRecord& end, zip_error* err) {
    const unsigned char* eocd = tail + p;
    // One 32-bit read covers both 16-bit disk numbers, this disk and the one where the directory
    // starts; both must be 0.
    if (Le32(eocd + 4) != 0) {
        _zip_error_set(err, ZIP_ER_MULTIDISK, 0);
        return false;
    }
    const uint16_t onDisk = Le16(eocd + 8);
    end.total = Le16(eocd + 10);
    end.size = Le32(eocd + 12);
    end.offset = Le32(eocd + 16);
    end.commentLen = Le16(eocd + 20);
    // The entries on this disk must be all entries, and the announced comment must lie within the
    // tail. The subtraction cannot wrap because the fixed record fits at p.
    if (onDisk != end.total || end.commentLen > tailLen - p - ZIP_EOCD_SIZE) {
        _zip_error_set(err, ZIP_ER_NOZIP, 0);
        return false;
    }
    // With ZIP_CHECKCONS the comment must also end exactly where the archive ends; otherwise bytes
    // after it are tolerated.
    if ((flags & ZIP_CHECKCONS) && p + ZIP_EOCD_SIZE + end.commentLen != tailLen) {
        _zip_error_set(err, ZIP_ER_INCONS, 0);
        return false;
    }
    // Zip64 (outside the format read): its locator before the record, or the
    // 32-bit fields it leaves at their largest. A count of 0xFFFF is not one
    // of them: 65,535 entries fit the 16-bit count of a plain archive.
    const bool locator = p >= kZip64LocatorSize && std::memcmp(eocd - kZip64LocatorSize, kZip64LocatorMagic, 4) == 0;
    if (locator || end.size == 0xFFFFFFFFu || end.offset == 0xFFFFFFFFu) {
        _zip_error_set(err, ZIP_ER_ZIP64, 0);
        return false;
    }
    // When the directory fits into the tail in front of the record, its place is counted back from
    // the record and the stored offset is not used to find it. With p = 1000 and size = 300 it
    // starts at tail[700].
    end.inTail = end.size < p;
    return true;
}

// The central directory of the end record at tail[p]; null with *err set.
zip_cdir* ReadCdir(zip* za, const unsigned char* tail, size_t p, const EndRecord& end, zip_error* err) {
    const unsigned char* eocd = tail + p;
    const uint32_t size = end.size;
    std::vector<unsigned char> owned;
    const unsigned char* data;
    if (end.inTail) {
        // Points into the tail without a copy, so the tail must outlive the parsing below.
        data = eocd - size;
    } else {
        // The sum is made in 64 bits; two 32-bit values near their maximum would otherwise wrap
        // and pass. The check also comes before the allocation, so its size is bounded by the
        // archive's.
        if (uint64_t(end.offset) + size > _zip_input_size(za)) {
            _zip_error_set(err, ZIP_ER_NOZIP, 0);
            return nullptr;
        }
        owned.resize(size);
        size_t got = 0;
        int code = _zip_read_at(za, end.offset, owned.data(), size, &got);
        // _zip_read_at reports a short read as success with a smaller count, so the count has to
        // be compared here.
        if (code == ZIP_ER_OK && got != size) code = ZIP_ER_READ;
        if (code != ZIP_ER_OK) {
            _zip_error_set(err, code, errno);
            return nullptr;
        }
        data = owned.data();
    }

    int count = end.total;
    if (count == 0 && size > 0) count = 65536;  // a 16-bit count that wrapped
    // Owned by the caller once returned; each failure below deletes it.
    zip_cdir* cd = new zip_cdir();
    cd->comment.assign(eocd + ZIP_EOCD_SIZE, eocd + ZIP_EOCD_SIZE + end.commentLen);
    cd->size = size;
    cd->offset = end.offset;
    cd->entry.resize(size_t(count));
    // Counts the directory bytes not yet parsed, so the next record starts at size - budget. With
    // size 100 and a first record of 60 bytes, the budget falls to 40 and the second is read at
    // data + 60.
    uint64_t budget = size;
    for (int i = 0; i < count; ++i) {
        int code = _zip_dirent_read(data + (size - budget), budget, false, cd->entry[size_t(i)]);
        if (code != ZIP_ER_OK) {
            _zip_error_set(err, code, 0);
            delete cd;
            return nullptr;
        }
    }
    // More entries than the 16-bit count names: a count that wrapped past
    // 65,535, which only Zip64 can hold.
    if (budget >= 4 && std::memcmp(data + (size - budget), kCentralMagic, 4) == 0) {
        _zip_error_set(err, ZIP_ER_ZIP64, 0);
        delete cd;
        return nullptr;
    }
    cd->nentry = count;
    return cd;
}

// Consistency score of a directory against the local headers: the span the
// entries cover, or -1 with *err set.
int64_t CheckCons(zip* za, zip_cdir* cd, zip_error* err) {
    // A directory without entries gets lowest = highest = 0 and so the score 0, which still beats
    // the -1 of an inconsistent one.
    uint64_t lowest = cd->nentry > 0 ? UINT64_MAX : 0;
    uint64_t highest = 0;
    for (int i = 0; i < cd->nentry; ++i) {
        const zip_dirent& c = cd->entry[size_t(i)];
        lowest = std::min<uint64_t>(lowest, c.offset);
        // The end of an entry is reckoned from its header, name and data, without the local extra
        // field: offset 0, a 5-byte name and 100 bytes of data give 135.
        highest =
            std::max<uint64_t>(highest, uint64_t(c.offset) + c.comp_size + c.filename.size() + ZIP_LOCAL_HEADER_SIZE);
        // Entries must lie before the directory, measured by the offset the end record states.
        if (lowest > cd->offset || highest > cd->offset) {
            _zip_error_set(err, ZIP_ER_NOZIP, 0);
            return -1;
        }
        zip_dirent local;
        uint64_t dataOffset = 0;
        int code = _zip_read_local(za, c.offset, &local, &dataOffset);
        if (code != ZIP_ER_OK) {
            _zip_error_set(err, code, errno);
            return -1;
        }
        // These fields must agree in both headers whatever the flags say.
        bool same = local.version_needed == c.version_needed && local.comp_method == c.comp_method &&
                    local.last_mod == c.last_mod && local.filename == c.filename;
        if (same) {
            // Bit 3 says that CRC and sizes follow the data in a descriptor, so the local header
            // has to hold zeros there. Without the bit, the local values must equal the central
            // ones.
            if (local.bitflags & 8)
                same = local.crc == 0 && local.comp_size == 0 && local.uncomp_size == 0;
            else
                same = local.crc == c.crc && local.comp_size == c.comp_size && local.uncomp_size == c.uncomp_size;
        }
        if (!same) {
            _zip_error_set(err, ZIP_ER_INCONS, 0);
            return -1;
        }
    }
    return int64_t(highest - lowest);
}

zip* NewArchive(const char* name) {
    zip* za = new zip();
    za->zn = vx_strdup(name);
    return za;
}

// Finds the end record and reads the directory; 0 or a zip error code.
int FindCentralDir(zip* za, int flags, zip_error* err) {
    const uint64_t total = _zip_input_size(za);
    // The end record is followed only by its comment, whose length has 16 bits, so looking at the
    // end of the archive is enough.
    const size_t tailLen = size_t(std::min<uint64_t>(total, ZIP_TAIL_MAX));
    // A buffer's tail is read in place; a file's is read into memory.
    std::vector<unsigned char> copy;
    const unsigned char* tail;
    size_t got = tailLen;
    if (za->input != nullptr) {
        tail = za->input->m_pData + (total - tailLen);
    } else {
        copy.resize(tailLen);
        int code = _zip_read_at(za, total - tailLen, copy.data(), tailLen, &got);
        if (code != ZIP_ER_OK) {
            _zip_error_set(err, code, errno);
            return code;
        }
        tail = copy.data();
    }
    if (got < ZIP_EOCD_SIZE) {
        _zip_error_set(err, ZIP_ER_NOZIP, 0);
        return ZIP_ER_NOZIP;
    }
    _zip_error_set(err, ZIP_ER_NOZIP, 0);  // when no candidate is found
    // Every end record in the tail is a candidate; the one whose directory
    // covers the most of the archive (the first of equals) is chosen. A
    // directory another candidate already named scores the same and cannot
    // win, so each distinct one is read and scored once, and all of them
    // together within a bound of the archive's size.
    struct Seen {
        uint64_t start;
        uint32_t size;
        uint16_t total;
        bool operator<(const Seen& o) const {
            return std::tie(start, size, total) < std::tie(o.start, o.size, o.total);
        }
    };
    std::set<Seen> seen;
    // Eight times the archive plus 16 MiB: for a 1 MiB archive, 24 MiB. It keeps an archive with
    // many end records from costing a full directory read for each.
    const uint64_t workLimit = 8 * total + (uint64_t(1) << 24);
    uint64_t work = 0;
    bool zip64 = false;
    zip_cdir* best = nullptr;
    int64_t bestScore = 0;
    bool bestScored = false;
    // Charges the directory's size a second time, for the local headers that scoring reads on top
    // of the directory itself.
    auto score = [&](zip_cdir* cd) {
        work += cd->size;  // about the bytes of the local headers read
        return CheckCons(za, cd, err);
    };
    for (size_t p = 0; p + ZIP_EOCD_SIZE <= got; ++p) {
        // Searches only positions where a whole 22-byte record still fits: with got = 100 and p =
        // 0 that is 79 bytes, positions 0 to 78.
        const void* next = std::memchr(tail + p, 'P', got - ZIP_EOCD_SIZE + 1 - p);
        if (next == nullptr) break;
        p = size_t(static_cast<const unsigned char*>(next) - tail);
        if (std::memcmp(tail + p, kEocdMagic, 4) != 0) continue;
        EndRecord end;
        if (!ReadEndRecord(tail, got, p, flags, end, err)) {
            // Later candidates overwrite err, so a Zip64 finding is remembered apart. It becomes
            // the reported error if no directory is accepted.
            zip64 = zip64 || err->zip_err == ZIP_ER_ZIP64;
            continue;
        }
        // The position in the whole archive. With total 5000, a tail of 1000, p = 900 and size
        // 300, the directory starts at 4000 + 900 - 300 = 4600.
        const uint64_t start = end.inTail ? total - tailLen + p - end.size : end.offset;
        // A directory that does not start with an entry fails at once; only
        // the others cost their size.
        unsigned char first[4];
        size_t firstGot = 0;
        // An empty directory has no first entry to look at and skips this test.
        if (end.size > 0 && (_zip_read_at(za, start, first, sizeof first, &firstGot) != ZIP_ER_OK ||
                             firstGot != sizeof first || std::memcmp(first, kCentralMagic, 4) != 0)) {
            _zip_error_set(err, ZIP_ER_NOZIP, 0);
            continue;
        }
        if (!seen.insert({start, end.size, end.total}).second) continue;
        work += end.size;
        // The limit ends the whole search, not just this candidate, so the best directory so far
        // is deleted too.
        if (work > workLimit) {
            _zip_error_set(err, ZIP_ER_NOZIP, 0);
            delete best;
            return ZIP_ER_NOZIP;
        }
        ++za->directories_read;
        zip_cdir* cd = ReadCdir(za, tail, p, end, err);
        if (cd == nullptr) {
            zip64 = zip64 || err->zip_err == ZIP_ER_ZIP64;
            continue;
        }
        // The usual archive has one candidate. Without ZIP_CHECKCONS it is accepted unscored,
        // which saves reading every local header while opening.
        if (best == nullptr) {
            best = cd;
            bestScored = (flags & ZIP_CHECKCONS) != 0;
            bestScore = bestScored ? score(cd) : 0;
            continue;
        }
        // A second candidate makes a comparison necessary, so the first one gets the score that
        // was put off.
        if (!bestScored) {
            bestScore = score(best);
            bestScored = true;
        }
        int64_t candidate = score(cd);
        // Strictly greater, so the earlier of two equal candidates stays. The loser is deleted at
        // once, and only one directory is kept.
        if (candidate > bestScore) {
            delete best;
            best = cd;
            bestScore = candidate;
        } else {
            delete cd;
        }
        if (work > workLimit) {
            _zip_error_set(err, ZIP_ER_NOZIP, 0);
            delete best;
            return ZIP_ER_NOZIP;
        }
    }
    if (best == nullptr && zip64) _zip_error_set(err, ZIP_ER_ZIP64, 0);
    // A negative score can be left on the best one when it was scored and found inconsistent. A
    // lone directory that was not scored has 0 and passes.
    if (best == nullptr || bestScore < 0) {
        delete best;
        return err->zip_err != ZIP_ER_OK ? err->zip_err : ZIP_ER_NOZIP;
    }
    za->cdir = best;
    za->nentry_alloc = best->nentry;
    za->nentry = best->nentry;
    // Entry i here and record i of the directory are the same entry; added ones come after them
    // and have no record. At least one slot is allocated even for an empty directory.
    za->entry = new zip_entry[size_t(std::max(best->nentry, 1))]();
    return ZIP_ER_OK;
}

void SetOut(int* out, int code) {
    if (out) *out = code;
}

int Fail(zip_error* err, int code, int system = 0) {
    _zip_error_set(err, code, system);
    return -1;
}

// Puts the new member on the archive's list so that _zip_free can detach it. The list does not own
// members; the caller releases each with zip_fclose.
zip_file* NewMember(zip* za) {
    zip_file* zf = new zip_file();
    zf->za = za;
    if (za->nfile >= za->nfile_alloc) {
        int n = za->nfile_alloc + 10;
        zip_file** grown = new zip_file*[size_t(n)];
        // file is null before the first growth, and memcpy must not be given a null pointer even
        // for 0 bytes.
        if (za->nfile > 0) std::memcpy(grown, za->file, sizeof(zip_file*) * size_t(za->nfile));
        delete[] za->file;
        za->file = grown;
        za->nfile_alloc = n;
    }
    za->file[za->nfile++] = zf;
    return zf;
}

// Hands the member's inflate stream its next raw bytes: the next block read
// into its input block, or for a buffer archive the rest of the entry's
// bytes in place. The count, or -1 with the member's error set.
int64_t FillInput(zip_file* zf) {
    const uint64_t left = zf->cbytes_left;
    if (left == 0) return 0;
    if (zf->za->input != nullptr) {
        // Z2, Z3: the entry lies within the used bytes (checked at open).
        const uInt n = uInt(std::min<uint64_t>(left, 1u << 30));
        // zlib reads straight from the archive buffer, so that memory must not move or be freed
        // until this block has been consumed.
        zf->zstr->next_in = zf->za->input->m_pData + zf->fpos;
        // avail_in has 32 bits, hence the cap of 1 GiB per block. A longer entry gets the rest
        // from later calls.
        zf->zstr->avail_in = n;
        zf->fpos += n;
        zf->cbytes_left -= n;
        return n;
    }
    size_t n = size_t(std::min<uint64_t>(ZIP_BUFSIZE, left));
    size_t got = 0;
    int code = _zip_read_at(zf->za, zf->fpos, zf->buffer, n, &got);
    if (code != ZIP_ER_OK) {
        _zip_error_set(&zf->error, code, errno);
        return -1;
    }
    // Nothing was read although the entry still has bytes to come, for example because the file
    // became shorter after it was opened. Going on would loop without input.
    if (got == 0) {
        _zip_error_set(&zf->error, ZIP_ER_EOF, 0);
        return -1;
    }
    zf->zstr->next_in = zf->buffer;
    zf->zstr->avail_in = uInt(got);
    zf->fpos += got;
    zf->cbytes_left -= got;
    return int64_t(got);
}

// The member's end: compares the CRCs when checking.
int64_t MemberEnd(zip_file* zf) {
    // Set before the comparison, so later reads stop and zip_fclose knows the end was reached. A
    // mismatch is kept in the member's error, which makes further reads fail too.
    zf->flags |= ZIP_ZF_EOF;
    if ((zf->flags & ZIP_ZF_CRC) && zf->crc != zf->crc_orig) {
        _zip_error_set(&zf->error, ZIP_ER_CRC, 0);
        return -1;
    }
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Errors, times, input
// ---------------------------------------------------------------------------

const char* zip_error_string(int code) { return code >= 0 && code < ZIP_ER_COUNT ? kErrorText[code] : "Unknown error"; }

int zip_error_get_sys_type(int code) { return code >= 0 && code < ZIP_ER_COUNT ? kErrorKind[code] : 0; }

// err may be null; the error is then dropped.
void _zip_error_set(zip_error* err, int code, int system) {
    if (err == nullptr) return;
    err->zip_err = code;
    // Callers pass errno along without knowing whether it applies. For ZIP_ER_NOZIP, say, a
    // leftover errno is replaced by 0.
    err->sys_err = zip_error_get_sys_type(code) == ZIP_ET_NONE ? 0 : system;
}

void zip_error_get(zip* za, int* code, int* system) {
    if (code) *code = za ? za->error.zip_err : ZIP_ER_INVAL;
    if (system) *system = za ? za->error.sys_err : 0;
}

// Marks index, time and sizes as unknown with -1, because 0 is a valid value for them.
void zip_stat_init(struct zip_stat* st) {
    st->name = nullptr;
    st->index = -1;
    st->crc = 0;
    st->mtime = time_t(-1);
    st->size = -1;
    st->comp_size = -1;
    st->comp_method = 0;
    st->encryption_method = 0;
}

// Unpacks the MS-DOS form as local time: seven bits of year from 1980, four of month, five of day.
// A date of 0x5821 splits into 44, 1 and 1, which is 1 January 2024.
time_t _zip_d2u_time(uint16_t dtime, uint16_t ddate) {
    struct tm tm = {};
    // Leaves it to mktime to find out whether daylight saving time applied on that day.
    tm.tm_isdst = -1;
    tm.tm_year = ((ddate >> 9) & 127) + 1980 - 1900;
    tm.tm_mon = ((ddate >> 5) & 15) - 1;
    tm.tm_mday = ddate & 31;
    tm.tm_hour = (dtime >> 11) & 31;
    tm.tm_min = (dtime >> 5) & 63;
    // Seconds are stored halved in the low five bits; shifting left and masking with 62 doubles
    // them, so times are even seconds.
    tm.tm_sec = (dtime << 1) & 62;
    return mktime(&tm);
}

void _zip_u2d_time(time_t t, uint16_t* dtime, uint16_t* ddate) {
    struct tm tm = {};
    // A time that cannot be converted leaves the year at 0, which the clamp below turns into 1
    // January 1980.
    if (localtime_r(&t, &tm) == nullptr) tm = {};
    // The MS-DOS form holds 1980..2107: clamp rather than wrap.
    if (tm.tm_year < 80) {
        tm = {};
        tm.tm_year = 80;
        tm.tm_mday = 1;
    } else if (tm.tm_year > 207) {
        tm = {};
        tm.tm_year = 207;
        tm.tm_mon = 11;
        tm.tm_mday = 31;
        tm.tm_hour = 23;
        tm.tm_min = 59;
        // The largest even second, as the format counts in steps of two.
        tm.tm_sec = 58;
    }
    *dtime = uint16_t((tm.tm_hour << 11) + (tm.tm_min << 5) + (tm.tm_sec >> 1));
    *ddate = uint16_t(((tm.tm_year + 1900 - 1980) << 9) + ((tm.tm_mon + 1) << 5) + tm.tm_mday);
}

uint64_t _zip_input_size(const zip* za) {
    // A buffer without memory counts as empty, so no offset into a null pointer is formed. For a
    // file, the size found at opening is used from then on.
    if (za->input != nullptr) return za->input->m_pData != nullptr ? za->input->m_usedSize : 0;
    return za->zp != nullptr ? za->zp_size : 0;
}

// Reads up to n bytes at an absolute offset. Fewer bytes are no error: the result is ZIP_ER_OK and
// *got tells how many arrived, so each caller has to check the count.
int _zip_read_at(zip* za, uint64_t offset, void* dst, size_t n, size_t* got) {
    *got = 0;
    const uint64_t total = _zip_input_size(za);
    // An offset equal to the size is allowed and gives 0 bytes; this test also keeps the
    // subtraction on the next line from wrapping.
    if (offset > total) return ZIP_ER_SEEK;
    // Cut at the end of the archive: offset 90 of 100 with n = 30 reads 10 bytes.
    n = size_t(std::min<uint64_t>(n, total - offset));
    if (n == 0) return ZIP_ER_OK;
    if (za->input != nullptr) {
        std::memcpy(dst, za->input->m_pData + offset, n);
        *got = n;
        return ZIP_ER_OK;
    }
    if (za->zp == nullptr) return ZIP_ER_READ;
    // Members of one archive share this stream, so its position is set anew for each read.
    if (fseeko(za->zp, off_t(offset), SEEK_SET) != 0) return ZIP_ER_SEEK;
    *got = std::fread(dst, 1, n, za->zp);
    if (*got < n && std::ferror(za->zp)) {
        // The error flag would otherwise stay set and make a later short read look like a failure.
        std::clearerr(za->zp);
        return ZIP_ER_READ;
    }
    return ZIP_ER_OK;
}

// Reads the local header in two steps: the fixed part to learn the lengths of name and extra
// field, then the whole record for _zip_dirent_read. *dataOffset is set only on success.
int _zip_read_local(zip* za, uint64_t offset, zip_dirent* de, uint64_t* dataOffset) {
    unsigned char fixed[ZIP_LOCAL_HEADER_SIZE];
    size_t got = 0;
    int code = _zip_read_at(za, offset, fixed, sizeof fixed, &got);
    if (code != ZIP_ER_OK) return code;
    if (got < sizeof fixed) return za->input != nullptr ? ZIP_ER_NOZIP : ZIP_ER_READ;
    if (std::memcmp(fixed, kLocalMagic, 4) != 0) return ZIP_ER_NOZIP;
    // At most 30 + 2 * 65535 = 131100 bytes, so the record below stays small. An entry at offset
    // 500 with a 5-byte name and no extra field has its data at 535.
    const uint64_t whole = ZIP_LOCAL_HEADER_SIZE + uint64_t(Le16(fixed + 26)) + Le16(fixed + 28);
    std::vector<unsigned char> record(whole);
    code = _zip_read_at(za, offset, record.data(), whole, &got);
    if (code != ZIP_ER_OK) return code;
    if (got < whole) return za->input != nullptr ? ZIP_ER_NOZIP : ZIP_ER_READ;
    uint64_t budget = whole;
    code = _zip_dirent_read(record.data(), budget, true, *de);
    if (code != ZIP_ER_OK) return code;
    *dataOffset = offset + whole;
    return ZIP_ER_OK;
}

// Returns the index of a new entry in state ZIP_ST_ADDED. Growth moves the array, so callers
// should keep the index and not a pointer to an entry.
int _zip_entry_new(zip* za) {
    if (za->nentry >= za->nentry_alloc) {
        int n = za->nentry_alloc + 16;
        zip_entry* grown = new zip_entry[size_t(n)]();
        // A plain copy hands the owned pointers over to the new array.
        for (int i = 0; i < za->nentry; ++i) grown[i] = za->entry[i];
        delete[] za->entry;
        za->entry = grown;
        za->nentry_alloc = n;
    }
    za->entry[za->nentry] = zip_entry();
    za->entry[za->nentry].state = ZIP_ST_ADDED;
    return za->nentry++;
}

// Releases the archive and what it owns, but neither the input nor the output buffer, which belong
// to the caller.
void _zip_free(zip* za) {
    if (za == nullptr) return;
    KV_FREE(za->zn);
    if (za->zp != nullptr) std::fclose(za->zp);
    delete za->cdir;
    KV_FREE(za->ch_comment);
    for (int i = 0; i < za->nentry; ++i) {
        zip_source_free(za->entry[i].source);
        KV_FREE(za->entry[i].ch_filename);
        KV_FREE(za->entry[i].ch_comment);
    }
    delete[] za->entry;
    for (int i = 0; i < za->nfile; ++i) {
        zip_file* zf = za->file[i];
        // Members still open outlive the archive. They are marked closed unless they already hold
        // an error, and cut loose, so zip_fread fails on them and zip_fclose does not touch the
        // freed list.
        if (zf->error.zip_err == ZIP_ER_OK) _zip_error_set(&zf->error, ZIP_ER_ZIPCLOSED, 0);
        zf->za = nullptr;
    }
    delete[] za->file;
    delete za;
}

// ---------------------------------------------------------------------------
// Opening
// ---------------------------------------------------------------------------

zip* zip_open(const char* path, int flags, int* error) {
    SetOut(error, ZIP_ER_OK);
    if (path == nullptr) {
        SetOut(error, ZIP_ER_INVAL);
        return nullptr;
    }
    struct stat st;
    if (stat(path, &st) != 0) {
        // With ZIP_CREATE a missing file gives an empty archive object; nothing is created on disk
        // at this point.
        if (flags & ZIP_CREATE) return NewArchive(path);
        SetOut(error, ZIP_ER_OPEN);
        return nullptr;
    }
    if (flags & ZIP_EXCL) {
        SetOut(error, ZIP_ER_EXISTS);
        return nullptr;
    }
    // Opened from the save area's folder, so a folder swapped for a link
    // since the path was mapped cannot lead elsewhere, and without waiting
    // on a FIFO (file_layer.h F7): only a plain file is an archive.
    const int fd = File_OpenPlainForReading(path);
    FILE* fp = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    // fdopen takes over the descriptor only when it succeeds, so after a failure it is closed
    // here.
    if (fp == nullptr && fd >= 0) close(fd);
    // When the file's type cannot be read, a directory mode is put in so that the test below
    // refuses it.
    if (fp != nullptr && fstat(fileno(fp), &st) != 0) st.st_mode = S_IFDIR;
    if (fp == nullptr || !S_ISREG(st.st_mode)) {
        // errno is taken before fclose, which may change it, and put back for the caller.
        int e = fp == nullptr ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        if (fp) std::fclose(fp);
        SetOut(error, ZIP_ER_OPEN);
        errno = e;
        return nullptr;
    }
    zip* za = NewArchive(path);
    za->zp = fp;
    if (fseeko(fp, 0, SEEK_END) != 0 || ftello(fp) < 0) {
        _zip_free(za);
        SetOut(error, ZIP_ER_READ);
        return nullptr;
    }
    za->zp_size = uint64_t(ftello(fp));
    // There is no directory in this case, so cdir stays null; the functions that use it test for
    // that.
    if (za->zp_size == 0) return za;  // an empty file: a new archive that keeps it
    zip_error err;
    int code = FindCentralDir(za, flags, &err);
    if (code != ZIP_ER_OK) {
        _zip_free(za);
        SetOut(error, code);
        // Restored after _zip_free, whose calls may change errno.
        if (zip_error_get_sys_type(code) == ZIP_ET_SYS) errno = err.sys_err;
        return nullptr;
    }
    return za;
}

// Both buffers are borrowed: they must outlive the archive and are not freed with it. The caller's
// error code carries no errno here.
zip* zip_open_buff(IBuffer* input, int flags, int* error, IBuffer* output) {
    SetOut(error, ZIP_ER_OK);
    if (input == nullptr) {
        SetOut(error, ZIP_ER_INVAL);
        return nullptr;
    }
    zip* za = NewArchive("buff");
    za->input = input;
    za->output = output;
    // An empty input is a new archive and not an error. This is how the compression job starts
    // one.
    if (_zip_input_size(za) == 0) return za;
    zip_error err;
    int code = FindCentralDir(za, flags, &err);
    if (code != ZIP_ER_OK) {
        za->input = nullptr;
        _zip_free(za);
        SetOut(error, code);
        return nullptr;
    }
    return za;
}

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

int zip_get_num_files(zip* za) { return za == nullptr ? -1 : za->nentry; }

// The returned pointer belongs to the archive and must not be kept beyond it. Without
// ZIP_FL_UNCHANGED a deleted entry has no name and a changed name takes precedence; with it the
// name from the directory is given.
const char* zip_get_name(zip* za, int index, int flags) {
    if (za == nullptr) return nullptr;
    if (index < 0 || index >= za->nentry) {
        _zip_error_set(&za->error, ZIP_ER_INVAL, 0);
        return nullptr;
    }
    if (!(flags & ZIP_FL_UNCHANGED)) {
        if (za->entry[index].state == ZIP_ST_DELETED) {
            _zip_error_set(&za->error, ZIP_ER_DELETED, 0);
            return nullptr;
        }
        if (za->entry[index].ch_filename != nullptr) return za->entry[index].ch_filename;
    }
    // Added entries lie past the directory's count, so without a changed name there is nothing to
    // return for them.
    if (za->cdir == nullptr || index >= za->cdir->nentry) {
        _zip_error_set(&za->error, ZIP_ER_INVAL, 0);
        return nullptr;
    }
    return za->cdir->entry[size_t(index)].filename.c_str();
}

int _zip_name_locate(zip* za, const char* name, int flags, zip_error* err) {
    if (za == nullptr) return -1;
    if (name == nullptr) {
        _zip_error_set(err, ZIP_ER_INVAL, 0);
        return -1;
    }
    // Unchanged lookups go through the directory alone; the others also see entries added since.
    const int n = (flags & ZIP_FL_UNCHANGED) ? (za->cdir ? za->cdir->nentry : 0) : za->nentry;
    for (int i = 0; i < n; ++i) {
        const char* fn;
        if (flags & ZIP_FL_UNCHANGED) {
            fn = za->cdir->entry[size_t(i)].filename.c_str();
        } else {
            // zip_get_name records an error for deleted entries. During a search that only means
            // "skip", so the archive's previous error is put back.
            zip_error keep = za->error;
            fn = zip_get_name(za, i, flags);
            za->error = keep;
        }
        if (fn == nullptr) continue;
        // Compares just the part after the last slash: "b.txt" then finds "a/b.txt".
        if (flags & ZIP_FL_NODIR) {
            const char* slash = std::strrchr(fn, '/');
            if (slash) fn = slash + 1;
        }
        // The first match wins when several entries share a name.
        if ((flags & ZIP_FL_NOCASE) ? strcasecmp(name, fn) == 0 : std::strcmp(name, fn) == 0) return i;
    }
    return -1;
}

int zip_name_locate(zip* za, const char* name, int flags) {
    if (za == nullptr) return -1;
    int i = _zip_name_locate(za, name, flags, &za->error);
    // A null name keeps the ZIP_ER_INVAL that the search has set.
    if (i < 0 && name != nullptr) _zip_error_set(&za->error, ZIP_ER_NOENT, 0);
    return i;
}

// The record as read from the archive, whatever was changed since. It stays valid until the
// archive is freed.
const zip_dirent* zipGetDirent(zip* za, int index) {
    if (za == nullptr || za->cdir == nullptr || index < 0 || index >= za->cdir->nentry) return nullptr;
    return &za->cdir->entry[size_t(index)];
}

// The 64-bit result keeps -1 apart from every attribute value: 0xFFFFFFFF comes back as
// 4294967295.
int64_t zipEntryGetExternalAttr(zip* za, int index) {
    const zip_dirent* de = zipGetDirent(za, index);
    return de ? int64_t(de->ext_attrib) : -1;
}

int zip_stat_index(zip* za, int index, int flags, struct zip_stat* st) {
    if (za == nullptr || st == nullptr) return -1;
    const char* name = zip_get_name(za, index, flags);
    if (name == nullptr) return -1;
    const zip_entry& e = za->entry[index];
    const bool changedData = e.state == ZIP_ST_REPLACED || e.state == ZIP_ST_ADDED;
    if (!(flags & ZIP_FL_UNCHANGED) && changedData) {
        // The data of a replaced or added entry comes from its source, so the source is asked to
        // fill in the record.
        if (e.source == nullptr || e.source->f(e.source->ud, st, sizeof *st, ZIP_SOURCE_STAT) < 0) {
            _zip_error_set(&za->error, ZIP_ER_CHANGED, 0);
            return -1;
        }
    } else {
        if (za->cdir == nullptr || index >= za->cdir->nentry) {
            _zip_error_set(&za->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        const zip_dirent& de = za->cdir->entry[size_t(index)];
        zip_stat_init(st);
        st->crc = de.crc;
        st->size = de.uncomp_size;
        st->mtime = de.last_mod;
        st->comp_size = de.comp_size;
        st->comp_method = de.comp_method;
        // Flag bit 0 marks an encrypted entry, and bit 6 together with it strong encryption, which
        // is given as -1.
        if (de.bitflags & 1)
            st->encryption_method = (de.bitflags & 0x40) ? -1 : 1;
        else
            st->encryption_method = 0;
    }
    // Set last, because both the source and zip_stat_init write the whole record.
    st->index = index;
    st->name = name;
    return 0;
}

int zip_stat(zip* za, const char* name, int flags, struct zip_stat* st) {
    int index = zip_name_locate(za, name, flags);
    return index < 0 ? -1 : zip_stat_index(za, index, flags, st);
}

// ---------------------------------------------------------------------------
// Members
// ---------------------------------------------------------------------------

zip_file* zip_fopen_index(zip* za, int index, int flags) {
    if (za == nullptr) return nullptr;
    if (index < 0 || index >= za->nentry) {
        Fail(&za->error, ZIP_ER_INVAL);
        return nullptr;
    }
    const int state = za->entry[index].state;
    // New data has not been written into the archive yet, so there is nothing to read; the old
    // data can still be had with ZIP_FL_UNCHANGED.
    if (!(flags & ZIP_FL_UNCHANGED) && (state == ZIP_ST_REPLACED || state == ZIP_ST_ADDED)) {
        Fail(&za->error, ZIP_ER_CHANGED);
        return nullptr;
    }
    if (za->cdir == nullptr || index >= za->cdir->nentry) {
        Fail(&za->error, ZIP_ER_INVAL);
        return nullptr;
    }
    const zip_dirent& de = za->cdir->entry[size_t(index)];
    bool raw = (flags & ZIP_FL_COMPRESSED) != 0;
    int zfFlags = 0;
    switch (de.comp_method) {
    case 0:
        // Stored bytes are already the content, so they are delivered as they are and still
        // checked against the CRC.
        raw = true;
        zfFlags |= ZIP_ZF_CRC;
        break;
    case 8:
        // A deflated entry read raw gets no CRC check, because the recorded CRC is that of the
        // unpacked bytes.
        if (!raw) zfFlags |= ZIP_ZF_CRC | ZIP_ZF_DECOMP;
        break;
    default:
        // Other methods can be read raw but not unpacked.
        if (!raw) {
            Fail(&za->error, ZIP_ER_COMPNOTSUPP);
            return nullptr;
        }
    }

    zip_dirent local;
    uint64_t dataOffset = 0;
    // The start of the data is taken from the local header, since its extra field may have another
    // length than the central one.
    int code = _zip_read_local(za, de.offset, &local, &dataOffset);
    // Checked once here for the whole entry; FillInput relies on it when it hands out buffer
    // memory without a test of its own.
    if (code == ZIP_ER_OK && dataOffset + de.comp_size > _zip_input_size(za)) code = ZIP_ER_INCONS;  // Z1
    if (code != ZIP_ER_OK) {
        Fail(&za->error, code, errno);
        return nullptr;
    }

    zip_file* zf = NewMember(za);
    zf->flags = zfFlags;
    zf->method = de.comp_method;
    zf->crc = uint32_t(crc32(0L, Z_NULL, 0));
    zf->crc_orig = de.crc;
    zf->fpos = dataOffset;
    zf->cbytes_left = de.comp_size;
    // Stored data is delivered as announced; raw delivery is the raw bytes.
    zf->bytes_left = (raw && de.comp_method != 0) ? de.comp_size : de.uncomp_size;
    if (!(zfFlags & ZIP_ZF_DECOMP)) return zf;

    // A buffer archive feeds zlib in place and needs no input block.
    if (za->input == nullptr) zf->buffer = static_cast<unsigned char*>(KV_ALLOC_NOCLEAR(ZIP_BUFSIZE));
    zf->zstr = new z_stream();
    // Negative window bits select raw deflate data, since zip entries have no zlib header or
    // trailer.
    int ret = inflateInit2(zf->zstr, -MAX_WBITS);
    if (ret != Z_OK) {
        delete zf->zstr;
        // Cleared so that zip_fclose does not call inflateEnd on a stream that was never set up.
        zf->zstr = nullptr;
        Fail(&za->error, ZIP_ER_ZLIB, ret);
        zip_fclose(zf);
        return nullptr;
    }
    if (FillInput(zf) < 0) {
        // The error is copied to the archive first, as the member holding it is about to be
        // deleted.
        za->error = zf->error;
        zip_fclose(zf);
        return nullptr;
    }
    return zf;
}

zip_file* zip_fopen(zip* za, const char* name, int flags) {
    int index = zip_name_locate(za, name, flags);
    return index < 0 ? nullptr : zip_fopen_index(za, index, flags);
}

// Returns the bytes delivered, 0 at the end, or -1. The CRC is compared in the call that finds the
// end, not in the one that delivers the last byte, so a caller has to read until 0 to have the
// data checked.
int64_t zip_fread(zip_file* zf, void* out, size_t length) {
    // An error is final for the member: every later read fails as well.
    if (zf == nullptr || zf->error.zip_err != ZIP_ER_OK) return -1;
    if (length == 0 || (zf->flags & ZIP_ZF_EOF)) return 0;
    if (zf->za == nullptr) {
        _zip_error_set(&zf->error, ZIP_ER_ZIPCLOSED, 0);
        return -1;
    }
    if (zf->bytes_left == 0) return MemberEnd(zf);
    // Never more than the entry announces (Z1); one call stays below 1 GiB.
    const size_t want = size_t(std::min<uint64_t>({uint64_t(length), zf->bytes_left, uint64_t(1) << 30}));

    if (!(zf->flags & ZIP_ZF_DECOMP)) {
        // The entry may announce more content than it has stored bytes. With 10 stored and 12
        // announced, the first call gives 10 and the next fails with ZIP_ER_EOF.
        const size_t n = size_t(std::min<uint64_t>(want, zf->cbytes_left));
        size_t got = 0;
        int code = n == 0 ? ZIP_ER_EOF : _zip_read_at(zf->za, zf->fpos, out, n, &got);
        if (code == ZIP_ER_OK && got == 0) code = ZIP_ER_EOF;
        if (code != ZIP_ER_OK) {
            _zip_error_set(&zf->error, code, errno);
            return -1;
        }
        if (zf->flags & ZIP_ZF_CRC) zf->crc = uint32_t(crc32(zf->crc, static_cast<Bytef*>(out), uInt(got)));
        zf->fpos += got;
        zf->cbytes_left -= got;
        zf->bytes_left -= got;
        return int64_t(got);
    }

    // The stream has ended, perhaps short of the announced size; the CRC decides whether the
    // content is accepted.
    if (zf->stream_end) return MemberEnd(zf);
    z_stream* z = zf->zstr;
    // Output goes straight into the caller's memory, limited by avail_out to what the entry may
    // still deliver.
    z->next_out = static_cast<Bytef*>(out);
    z->avail_out = uInt(want);
    for (;;) {
        int ret = inflate(z, Z_SYNC_FLUSH);
        if (ret == Z_STREAM_END) {
            zf->stream_end = true;
            break;
        }
        if (ret == Z_NEED_DICT || ret == Z_DATA_ERROR || ret == Z_STREAM_ERROR || ret == Z_MEM_ERROR ||
            (ret == Z_BUF_ERROR && z->avail_in > 0 && z->avail_out > 0)) {
            // Z_BUF_ERROR is a failure only when there was both input and room for output;
            // otherwise it just means that one of them ran out, which is handled below.
            _zip_error_set(&zf->error, ZIP_ER_ZLIB, ret);
            return -1;
        }
        // Tested before the input, so a full output block returns at once even when the input has
        // run dry too.
        if (z->avail_out == 0) break;
        if (z->avail_in == 0) {
            // All compressed bytes are used up but the stream has not reached its end mark: the
            // entry is cut off.
            if (zf->cbytes_left == 0) {
                _zip_error_set(&zf->error, ZIP_ER_INCONS, 0);
                return -1;
            }
            if (FillInput(zf) < 0) return -1;
        }
    }
    const size_t produced = want - z->avail_out;
    // Nothing came out although there was room, so the stream ended in this very call and this is
    // the end of the member.
    if (produced == 0) return MemberEnd(zf);
    zf->crc = uint32_t(crc32(zf->crc, static_cast<Bytef*>(out), uInt(produced)));
    zf->bytes_left -= produced;
    return int64_t(produced);
}

// Releases the member and returns its error, if any. A member closed before its end was reached
// reports no CRC error, since its checksum covers only a part.
int zip_fclose(zip_file* zf) {
    if (zf == nullptr) return ZIP_ER_INVAL;
    if (zf->zstr != nullptr) {
        inflateEnd(zf->zstr);
        delete zf->zstr;
    }
    KV_FREE(zf->buffer);
    // za is null when the archive was freed first; its list no longer exists then.
    if (zip* za = zf->za) {
        for (int i = 0; i < za->nfile; ++i) {
            if (za->file[i] == zf) {
                // The last member takes the free place; the order of the list has no meaning.
                za->file[i] = za->file[--za->nfile];
                break;
            }
        }
    }
    int code = zf->error.zip_err;
    if (code == ZIP_ER_OK && (zf->flags & ZIP_ZF_EOF) && (zf->flags & ZIP_ZF_CRC) && zf->crc != zf->crc_orig)
        code = ZIP_ER_CRC;
    delete zf;
    return code;
}

void zip_file_error_get(zip_file* zf, int* code, int* system) {
    if (code) *code = zf ? zf->error.zip_err : ZIP_ER_INVAL;
    if (system) *system = zf ? zf->error.sys_err : 0;
}
