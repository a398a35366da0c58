// Writing zip archives: sources, zip_add / zip_replace and zip_close.
#include "runtime/zip/zip_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "runtime/buffer/buffer.h"
#include "runtime/core/file_support.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/save_access.h"

namespace {

// ---- the memory source -------------------------------------------------------------

struct MemorySource {
    // Reads keep start <= cur <= end, so end - cur is the count of bytes still to deliver.
    const unsigned char* cur;
    const unsigned char* start;
    const unsigned char* end;
    time_t mtime;
    // Nonzero hands the block to the source, which then releases it on ZIP_SOURCE_FREE.
    int freeData;
};

// `state` is a heap MemorySource. ZIP_SOURCE_FREE deletes it, so that must be the last command
// sent; the others may come again, as when a failed zip_close is retried.
int64_t MemorySourceCallback(void* state, void* data, uint64_t len, int cmd) {
    MemorySource* ms = static_cast<MemorySource*>(state);
    switch (cmd) {
    case ZIP_SOURCE_OPEN:
        // Rewinding here lets the same source be read again from its first byte on a later close.
        ms->cur = ms->start;
        return 0;
    case ZIP_SOURCE_READ: {
        // The smaller value is taken in 64 bits before narrowing. With 10 bytes left and a len of
        // 8192 this gives 10, and the next read gives 0, which marks the end.
        size_t n = size_t(std::min<uint64_t>(len, uint64_t(ms->end - ms->cur)));
        // An empty source may have null pointers, so memcpy is skipped for zero bytes.
        if (n > 0) std::memcpy(data, ms->cur, n);
        ms->cur += n;
        return int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        if (len < sizeof(struct zip_stat)) return -1;
        struct zip_stat* st = static_cast<struct zip_stat*>(data);
        zip_stat_init(st);
        // Only time and size are filled in; the method and crc stay as zip_stat_init set them, and
        // AddData works out both for itself when it deflates.
        st->mtime = ms->mtime;
        st->size = ms->end - ms->start;
        return int64_t(sizeof(struct zip_stat));
    }
    // Memory reads have no failures of their own, so both codes are zero and TakeSourceError
    // reports ZIP_ER_INTERNAL instead.
    case ZIP_SOURCE_ERROR: {
        if (len < 2 * sizeof(int)) return -1;
        int codes[2] = {0, 0};
        std::memcpy(data, codes, sizeof codes);
        return int64_t(sizeof codes);
    }
    case ZIP_SOURCE_FREE:
        // The block is released through start, because cur moves forward with each read.
        if (ms->freeData) KV_FREE(const_cast<unsigned char*>(ms->start));
        delete ms;
        return 0;
    default:
        return -1;
    }
}

// ---- output: a temporary file, or memory that goes into the output buffer -----------

class ZipOutput {
public:
    // The position starts at 0 without asking the file, so fp must stand at its beginning.
    explicit ZipOutput(FILE* fp) : m_fp(fp) {}
    // For memory output that will land at offset `base` of a buffer. Positions count from the
    // buffer's start, not from the first byte held here: with base 100, the first byte written is
    // at Tell() 100 and in m_mem[0].
    explicit ZipOutput(uint64_t base) : m_base(base), m_pos(base) {}

    uint64_t Tell() const { return m_pos; }
    // A zip error code.
    int Seek(uint64_t pos) {
        // In memory mode only the position moves; a later Write overwrites or extends from there.
        // m_pos changes only after the file has really moved.
        if (m_fp != nullptr && fseeko(m_fp, off_t(pos), SEEK_SET) != 0) return ZIP_ER_SEEK;
        m_pos = pos;
        return ZIP_ER_OK;
    }
    int Write(const void* data, size_t n) {
        if (n == 0) return ZIP_ER_OK;
        if (m_fp != nullptr) {
            if (std::fwrite(data, 1, n, m_fp) != n) return ZIP_ER_WRITE;
            m_pos += n;
            return ZIP_ER_OK;
        }
        // Index into m_mem, which holds nothing of what lies before m_base.
        const uint64_t at = m_pos - m_base;
        if (m_pos + n > uint64_t(BUFFER_MAX_SIZE)) return ZIP_ER_MEMORY;  // no buffer holds more
        try {
            // Grows only when the write passes the end, so a header rewritten after Seek leaves
            // the data behind it in place. With 500 bytes held, writing 40 at index 0 keeps the
            // size at 500.
            if (at + n > m_mem.size()) m_mem.resize(size_t(at + n));
        } catch (const std::bad_alloc&) {
            return ZIP_ER_MEMORY;
        }
        std::memcpy(m_mem.data() + at, data, n);
        m_pos += n;
        return ZIP_ER_OK;
    }
    const std::vector<unsigned char>& Memory() const { return m_mem; }

private:
    // Null selects memory mode; the file is not closed here but by CloseIntoFile.
    FILE* m_fp = nullptr;
    uint64_t m_base = 0;
    uint64_t m_pos = 0;
    std::vector<unsigned char> m_mem;
};

// Low byte first, as zip stores its numbers: 0x1234 becomes 34 12. Bits above 16 are dropped.
void Put16(std::vector<unsigned char>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
// The low half goes first, so 0x12345678 becomes 78 56 34 12.
void Put32(std::vector<unsigned char>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A local (central = false) or central file header.
int WriteDirent(ZipOutput& out, const zip_dirent& de, bool central) {
    std::vector<unsigned char> b;
    b.reserve(ZIP_CENTRAL_HEADER_SIZE + de.filename.size() + de.extrafield.size() + de.comment.size());
    // "PK" 1 2 marks a central header and "PK" 3 4 a local one. The order of the fields below is
    // the file format, so none may be moved.
    const unsigned char magic[4] = {'P', 'K', uint8_t(central ? 1 : 3), uint8_t(central ? 2 : 4)};
    for (unsigned char c : magic) b.push_back(c);
    if (central) Put16(b, de.version_madeby);
    Put16(b, de.version_needed);
    Put16(b, de.bitflags);
    Put16(b, de.comp_method);
    uint16_t dtime = 0, ddate = 0;
    // Zip headers hold the time as a packed DOS date and time, 16 bits each.
    _zip_u2d_time(de.last_mod, &dtime, &ddate);
    Put16(b, dtime);
    Put16(b, ddate);
    Put32(b, de.crc);
    Put32(b, de.comp_size);
    Put32(b, de.uncomp_size);
    Put16(b, uint32_t(de.filename.size()));
    Put16(b, uint32_t(de.extrafield.size()));
    if (central) {
        Put16(b, uint32_t(de.comment.size()));
        Put16(b, de.disk_number);
        Put16(b, de.int_attrib);
        Put32(b, de.ext_attrib);
        Put32(b, de.offset);
    }
    // The variable parts follow in the order of their lengths above. A local header's size thus
    // depends only on the name and extra field, which is what lets AddData rewrite it in place.
    b.insert(b.end(), de.filename.begin(), de.filename.end());
    b.insert(b.end(), de.extrafield.begin(), de.extrafield.end());
    if (central) b.insert(b.end(), de.comment.begin(), de.comment.end());
    return out.Write(b.data(), b.size());
}

// The defaults of a header written for new data.
zip_dirent NewDirent(const std::string& name) {
    zip_dirent de;
    de.version_needed = 20;
    de.filename = name;
    return de;
}

// The source's own error codes, or "Internal error" when it has none.
void TakeSourceError(zip* za, zip_source* src) {
    int codes[2] = {0, 0};
    // A code of 0 counts as no error given: stored as it is, it would make a failed close look
    // like success.
    if (src->f(src->ud, codes, sizeof codes, ZIP_SOURCE_ERROR) < int64_t(sizeof codes) || codes[0] == 0)
        _zip_error_set(&za->error, ZIP_ER_INTERNAL, 0);
    else
        _zip_error_set(&za->error, codes[0], codes[1]);
}

// Copies the stored bytes of an existing entry. A zip error code.
int CopyData(zip* za, uint64_t from, uint64_t count, ZipOutput& out) {
    // The whole range is checked before anything is copied, so a directory with a wrong size or
    // offset is reported as inconsistent instead of ending in a short copy.
    if (from + count > _zip_input_size(za)) return ZIP_ER_INCONS;  // Z1
    unsigned char buf[ZIP_BUFSIZE];
    while (count > 0) {
        size_t n = size_t(std::min<uint64_t>(count, sizeof buf));
        size_t got = 0;
        int code = _zip_read_at(za, from, buf, n, &got);
        if (code != ZIP_ER_OK) return code;
        // Without this a read that brings no bytes would loop forever, as count would not shrink.
        if (got == 0) return ZIP_ER_EOF;
        code = out.Write(buf, got);
        if (code != ZIP_ER_OK) return code;
        // Short reads are fine: both values move by what was really read.
        from += got;
        count -= got;
    }
    return ZIP_ER_OK;
}

// Writes an entry from its source: local header, data, header again with the
// real values, which also go to `de`. 0, or -1 with the archive's error set.
int AddData(zip* za, zip_source* src, zip_dirent& de, ZipOutput& out) {
    struct zip_stat st;
    zip_stat_init(&st);
    // The source is opened only after its stat succeeded. On either failure nothing is open yet,
    // so no ZIP_SOURCE_CLOSE is sent.
    if (src->f(src->ud, &st, sizeof st, ZIP_SOURCE_STAT) < int64_t(sizeof st) ||
        src->f(src->ud, nullptr, 0, ZIP_SOURCE_OPEN) < 0) {
        TakeSourceError(za, src);
        return -1;
    }
    const uint64_t headerAt = out.Tell();
    // This first header reserves the space; checksum and sizes are known only once the data has
    // been read, and are filled in by the second one.
    int code = WriteDirent(out, de, false);
    uint64_t compSize = 0, size = 0;
    // Used as they stand only for data that comes already compressed; the deflate branch replaces
    // both.
    uint32_t crc = st.crc;
    uint16_t method = st.comp_method;
    unsigned char in[ZIP_BUFSIZE];
    unsigned char buf[ZIP_BUFSIZE];

    if (code == ZIP_ER_OK && st.comp_method != 0) {
        // Already compressed: copied as it is.
        size = uint64_t(std::max<int64_t>(st.size, 0));
        // compSize counts the bytes really copied, while the uncompressed size and the crc are
        // taken from the source's stat, since nothing is unpacked here.
        for (;;) {
            int64_t n = src->f(src->ud, in, sizeof in, ZIP_SOURCE_READ);
            if (n < 0) {
                TakeSourceError(za, src);
                src->f(src->ud, nullptr, 0, ZIP_SOURCE_CLOSE);
                return -1;
            }
            if (n == 0) break;
            code = out.Write(in, size_t(n));
            if (code != ZIP_ER_OK) break;
            compSize += uint64_t(n);
        }
    } else if (code == ZIP_ER_OK) {
        method = 8;
        crc = uint32_t(crc32(0L, Z_NULL, 0));
        z_stream z = {};
        // Negative window bits make zlib write a raw deflate stream, without its own header and
        // checksum, which is what a zip entry holds.
        int ret = deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
        if (ret != Z_OK) {
            _zip_error_set(&za->error, ZIP_ER_ZLIB, ret);
            src->f(src->ud, nullptr, 0, ZIP_SOURCE_CLOSE);
            return -1;
        }
        bool end = false;
        while (code == ZIP_ER_OK && !end) {
            int64_t n = src->f(src->ud, in, sizeof in, ZIP_SOURCE_READ);
            if (n < 0) {
                deflateEnd(&z);
                TakeSourceError(za, src);
                src->f(src->ud, nullptr, 0, ZIP_SOURCE_CLOSE);
                return -1;
            }
            // The empty read triggers Z_FINISH, so the stream is ended even for a source without
            // bytes: its first read gives 0, and deflate still writes a valid empty stream.
            end = n == 0;
            size += uint64_t(n);
            if (n > 0) crc = uint32_t(crc32(crc, in, uInt(n)));
            z.next_in = in;
            z.avail_in = uInt(n);
            // Runs again while the output buffer came back full, as zlib may hold more, and after
            // the last read until Z_STREAM_END. Leaving earlier would drop or cut off compressed
            // bytes.
            do {
                z.next_out = buf;
                z.avail_out = sizeof buf;
                ret = deflate(&z, end ? Z_FINISH : Z_NO_FLUSH);
                // Z_BUF_ERROR is not fatal: it only says that no progress was possible, as when
                // the previous call had exactly filled buf with nothing left over.
                if (ret == Z_STREAM_ERROR) {
                    deflateEnd(&z);
                    _zip_error_set(&za->error, ZIP_ER_ZLIB, ret);
                    src->f(src->ud, nullptr, 0, ZIP_SOURCE_CLOSE);
                    return -1;
                }
                size_t produced = sizeof buf - z.avail_out;
                code = out.Write(buf, produced);
                compSize += produced;
            } while (code == ZIP_ER_OK && (z.avail_out == 0 || (end && ret != Z_STREAM_END)));
        }
        deflateEnd(&z);
    }
    src->f(src->ud, nullptr, 0, ZIP_SOURCE_CLOSE);
    // The sizes are counted in 64 bits and compared before the casts below, which would otherwise
    // wrap: 4294967296 would be stored as 0.
    if (code == ZIP_ER_OK && (size > UINT32_MAX || compSize > UINT32_MAX)) code = ZIP_ER_INVAL;  // W3
    if (code != ZIP_ER_OK) {
        _zip_error_set(&za->error, code, errno);
        return -1;
    }

    de.last_mod = st.mtime;
    de.comp_method = method;
    de.crc = crc;
    de.comp_size = uint32_t(compSize);
    de.uncomp_size = uint32_t(size);
    // The end is remembered because the next entry, or the directory, must continue there after
    // the header has been rewritten.
    const uint64_t endAt = out.Tell();
    code = out.Seek(headerAt);
    // Same name and extra field as the first time, so the header has the same length and ends
    // exactly where the data begins.
    if (code == ZIP_ER_OK) code = WriteDirent(out, de, false);
    if (code == ZIP_ER_OK) code = out.Seek(endAt);
    if (code != ZIP_ER_OK) {
        _zip_error_set(&za->error, code, errno);
        return -1;
    }
    return 0;
}

// The mode a new archive file gets: the user's alone, 0600 less the
// process's umask.
mode_t NewFileMode() { return 0600 & ~File_ProcessUmask(); }

bool Changed(const zip* za) {
    // A comment length of -1 means untouched. 0 is a change too: it removes the comment.
    if (za->ch_comment_len != -1 || za->ch_flags != za->flags) return true;
    for (int i = 0; i < za->nentry; ++i)
        if (za->entry[i].state != ZIP_ST_UNCHANGED || za->entry[i].ch_comment_len != -1) return true;
    return false;
}

// Writes every surviving entry, the central directory and the end record.
// 0, or -1 with the archive's error set.
int WriteArchive(zip* za, ZipOutput& out) {
    // Holds the original indexes, since the old directory is looked up by them; cd below is
    // packed. With entry 1 of 3 deleted, cd[1] describes entry 2.
    std::vector<int> survivors;
    for (int i = 0; i < za->nentry; ++i)
        if (za->entry[i].state != ZIP_ST_DELETED) survivors.push_back(i);
    if (survivors.size() > 65535) {  // W3: the end record counts 16 bits
        _zip_error_set(&za->error, ZIP_ER_INVAL, 0);
        return -1;
    }
    std::vector<zip_dirent> cd(survivors.size());
    for (size_t j = 0; j < survivors.size(); ++j) {
        const int i = survivors[j];
        zip_entry& e = za->entry[i];
        zip_dirent& central = cd[j];
        zip_dirent local;
        const bool newData = e.state == ZIP_ST_REPLACED || e.state == ZIP_ST_ADDED;
        uint64_t dataOffset = 0;
        if (newData) {
            // A new name wins; a replaced entry otherwise keeps its name from the old directory.
            // An added entry without a name has no record to take one from and is called "-".
            const char* name = e.ch_filename;
            if (name == nullptr)
                name = (e.state == ZIP_ST_ADDED || za->cdir == nullptr || i >= za->cdir->nentry)
                           ? "-"
                           : za->cdir->entry[size_t(i)].filename.c_str();
            local = NewDirent(name);
            central = local;
        } else {
            // Entries without new data are copied from the old archive, so they need a record in
            // its directory.
            if (za->cdir == nullptr || i >= za->cdir->nentry) {
                _zip_error_set(&za->error, ZIP_ER_INTERNAL, 0);
                return -1;
            }
            central = za->cdir->entry[size_t(i)];
            // The data's position comes from the local header, because its name and extra field
            // may differ in length from those in the central record.
            int code = _zip_read_local(za, central.offset, &local, &dataOffset);
            if (code != ZIP_ER_OK) {
                _zip_error_set(&za->error, code, errno);
                return -1;
            }
            if (local.bitflags & 8) {
                // The data descriptor after the data is not copied: its values move into the header.
                local.crc = central.crc;
                local.comp_size = central.comp_size;
                local.uncomp_size = central.uncomp_size;
                local.bitflags &= uint16_t(~8u);
                central.bitflags &= uint16_t(~8u);
            }
            // Both headers must carry the same name. A longer or shorter one shifts what follows,
            // which is why the offsets are taken anew from out.Tell().
            if (e.ch_filename != nullptr) local.filename = central.filename = e.ch_filename;
        }
        // -1 keeps the comment already in central; 0 assigns an empty one.
        if (e.ch_comment_len != -1) central.comment.assign(e.ch_comment, e.ch_comment + std::max(e.ch_comment_len, 0));
        if (out.Tell() > UINT32_MAX) {  // W3
            _zip_error_set(&za->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        // Must be taken before the local header is written, as this is where readers will look for
        // it.
        central.offset = uint32_t(out.Tell());
        if (newData) {
            if (AddData(za, e.source, local, out) != 0) return -1;
            // AddData filled in only the local header; the central one, written after all the
            // data, has to agree with it.
            central.last_mod = local.last_mod;
            central.comp_method = local.comp_method;
            central.crc = local.crc;
            central.comp_size = local.comp_size;
            central.uncomp_size = local.uncomp_size;
        } else {
            int code = WriteDirent(out, local, false);
            if (code == ZIP_ER_OK) code = CopyData(za, dataOffset, central.comp_size, out);
            if (code != ZIP_ER_OK) {
                _zip_error_set(&za->error, code, errno);
                return -1;
            }
        }
    }

    // The directory goes last because its records need the final offsets, sizes and checksums of
    // the entries.
    const uint64_t cdOffset = out.Tell();
    for (const zip_dirent& de : cd) {
        int code = WriteDirent(out, de, true);
        if (code != ZIP_ER_OK) {
            _zip_error_set(&za->error, code, errno);
            return -1;
        }
    }
    const uint64_t cdSize = out.Tell() - cdOffset;
    if (cdOffset > UINT32_MAX || cdSize > UINT32_MAX) {  // W3
        _zip_error_set(&za->error, ZIP_ER_INVAL, 0);
        return -1;
    }
    std::vector<unsigned char> comment;
    if (za->ch_comment_len != -1)
        comment.assign(za->ch_comment, za->ch_comment + std::max(za->ch_comment_len, 0));
    else if (za->cdir != nullptr)
        comment = za->cdir->comment;
    // The comment's length field has 16 bits, so a longer comment is cut to 65535 bytes.
    if (comment.size() > 0xFFFF) comment.resize(0xFFFF);
    std::vector<unsigned char> eocd = {'P', 'K', 5, 6, 0, 0, 0, 0};
    // The count appears twice: the entries on this disk and those in the whole archive, the same
    // for an archive in one piece.
    Put16(eocd, uint32_t(cd.size() & 0xFFFF));
    Put16(eocd, uint32_t(cd.size() & 0xFFFF));
    Put32(eocd, uint32_t(cdSize));
    Put32(eocd, uint32_t(cdOffset));
    Put16(eocd, uint32_t(comment.size()));
    eocd.insert(eocd.end(), comment.begin(), comment.end());
    int code = out.Write(eocd.data(), eocd.size());
    if (code != ZIP_ER_OK) {
        _zip_error_set(&za->error, code, errno);
        return -1;
    }
    return 0;
}

int CloseIntoBuffer(zip* za) {
    IBuffer* output = za->output;
    // An empty output buffer is written from 0 whatever its position; otherwise the archive starts
    // at the current position and its offsets count from the buffer's start.
    const uint64_t base = output->m_usedSize == 0 ? 0 : output->m_position;
    ZipOutput out(base);
    // The archive is first built in memory, so a failure in here leaves both buffers as they were.
    if (WriteArchive(za, out) != 0) return -1;
    if (za->input == nullptr) return -1;
    const std::vector<unsigned char>& bytes = out.Memory();
    output->Seek(eBuffer_Start, int(base));
    if (output->Write(bytes.data(), 1, bytes.size()) != bytes.size()) {
        _zip_error_set(&za->error, ZIP_ER_MEMORY, 0);
        return -1;
    }
    // The input may be replaced only now: until WriteArchive was done, unchanged entries were
    // still being read from the old archive.
    za->input->Resize(0);
    // Everything used in the output is copied, including bytes before base, so offsets that count
    // from the buffer's start hold in the input too.
    output->Copy(0, int(output->m_usedSize), za->input, 0, false);
    za->input->Seek(eBuffer_Start, 0);
    _zip_free(za);
    return 0;
}

// The archive is written to a temporary file beside it and renamed over it,
// all within its folder as first opened (save_access.h).
int CloseIntoFile(zip* za) {
    SaveFd folder;
    std::string leaf;
    if (!SaveOpenParent(za->zn, folder, leaf)) {
        _zip_error_set(&za->error, ZIP_ER_TMPOPEN, errno);
        return -1;
    }
    std::string temp;
    int fd = -1;
    // Only a name that is already taken is worth another try; other errors end the loop at once.
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        // Shared by all threads of the process, so two archives closed at the same time get
        // different serials.
        static std::atomic<unsigned> s_serial{0};
        char suffix[48];
        // For "a.zip" in process 1234 the first name is "a.zip.1234.0".
        std::snprintf(suffix, sizeof suffix, ".%d.%u", int(getpid()), s_serial.fetch_add(1) + unsigned(attempt));
        temp = leaf + suffix;
        // O_EXCL makes this fail on an existing name, so the file is newly created by this call
        // and may be unlinked on failure.
        fd = openat(folder.Get(), temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    FILE* fp = fd >= 0 ? fdopen(fd, "r+b") : nullptr;
    if (fp == nullptr) {
        // Saved first, because close and unlinkat may change errno.
        int e = errno;
        if (fd >= 0) {
            close(fd);
            unlinkat(folder.Get(), temp.c_str(), 0);
        }
        _zip_error_set(&za->error, ZIP_ER_TMPOPEN, e);
        return -1;
    }
    struct stat st;
    // A link or other special file under the archive's name does not count: its mode is not taken
    // over.
    const bool replacing = fstatat(folder.Get(), leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    // fchmod ignores the umask, so a replaced archive keeps its exact permissions, such as 0644,
    // while NewFileMode has to apply the umask itself.
    fchmod(fd, replacing ? (st.st_mode & 0777) : NewFileMode());
    ZipOutput out(fp);
    if (WriteArchive(za, out) != 0) {
        std::fclose(fp);
        unlinkat(folder.Get(), temp.c_str(), 0);
        return -1;
    }
    // fflush hands stdio's bytes to the system and fsync sends them to the disk, so the order
    // matters. Both come before the rename, so the archive's name does not point to unwritten
    // data.
    if (std::fflush(fp) != 0 || fsync(fd) != 0) {
        _zip_error_set(&za->error, ZIP_ER_WRITE, errno);
        std::fclose(fp);
        unlinkat(folder.Get(), temp.c_str(), 0);
        return -1;
    }
    // fclose gives up the stream and its descriptor even when it fails, so it must not be called
    // again.
    if (std::fclose(fp) != 0) {
        _zip_error_set(&za->error, ZIP_ER_CLOSE, errno);
        unlinkat(folder.Get(), temp.c_str(), 0);
        return -1;
    }
    // The old archive had to stay open until here, as CopyData reads unchanged entries from it.
    if (za->zp != nullptr) {
        std::fclose(za->zp);
        za->zp = nullptr;
    }
    if (renameat(folder.Get(), temp.c_str(), folder.Get(), leaf.c_str()) != 0) {
        _zip_error_set(&za->error, ZIP_ER_RENAME, errno);
        unlinkat(folder.Get(), temp.c_str(), 0);
        // The old archive is still in place, so it is opened again: the archive object stays alive
        // after a failure and needs a readable file for the next attempt.
        int again = openat(folder.Get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        za->zp = again >= 0 ? fdopen(again, "rb") : nullptr;
        if (again >= 0 && za->zp == nullptr) close(again);
        return -1;
    }
    _zip_free(za);
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Sources
// ---------------------------------------------------------------------------

zip_source* zip_source_function(zip* za, zip_source_callback f, void* userData) {
    if (za == nullptr) return nullptr;
    zip_source* src = new (std::nothrow) zip_source();
    if (src == nullptr) {
        _zip_error_set(&za->error, ZIP_ER_MEMORY, 0);
        return nullptr;
    }
    // userData is only stored. If this function fails it is not freed, so the caller still has to
    // release it.
    src->f = f;
    src->ud = userData;
    return src;
}

zip_source* zip_source_buffer(zip* za, const void* data, int64_t length, int freeData) {
    if (za == nullptr) return nullptr;
    // A null block is accepted with length 0 and makes an empty entry.
    if (length < 0 || (data == nullptr && length > 0)) {
        _zip_error_set(&za->error, ZIP_ER_INVAL, 0);
        return nullptr;
    }
    MemorySource* ms = new (std::nothrow) MemorySource();
    if (ms == nullptr) {
        _zip_error_set(&za->error, ZIP_ER_MEMORY, 0);
        return nullptr;
    }
    ms->start = static_cast<const unsigned char*>(data);
    ms->end = ms->start + length;
    ms->cur = ms->start;
    ms->mtime = time(nullptr);
    ms->freeData = freeData;
    zip_source* src = zip_source_function(za, MemorySourceCallback, ms);
    // Only the wrapper is deleted. The data block stays the caller's on failure, even with
    // freeData set.
    if (src == nullptr) delete ms;
    return src;
}

void zip_source_free(zip_source* source) {
    if (source == nullptr) return;
    // The callback goes first, since it releases the user data that only this source still points
    // to.
    if (source->f) source->f(source->ud, nullptr, 0, ZIP_SOURCE_FREE);
    delete source;
}

// ---------------------------------------------------------------------------
// Entries
// ---------------------------------------------------------------------------

int zip_add(zip* za, const char* name, zip_source* source) {
    if (za == nullptr) return -1;
    if (name == nullptr || source == nullptr) {
        _zip_error_set(&za->error, ZIP_ER_INVAL, 0);
        return -1;
    }
    // Not finding the name is the wanted outcome, so the error of that lookup is kept out of the
    // archive's own.
    zip_error ignored;
    if (_zip_name_locate(za, name, 0, &ignored) >= 0) {
        _zip_error_set(&za->error, ZIP_ER_EXISTS, 0);
        return -1;
    }
    int index = _zip_entry_new(za);
    za->entry[index].ch_filename = vx_strdup(name);
    za->entry[index].state = ZIP_ST_ADDED;  // a new index always lies beyond the directory
    // From here on the entry owns the source; the refusals above leave it untouched for the
    // caller.
    za->entry[index].source = source;
    return index;
}

int zip_replace(zip* za, int index, zip_source* source) {
    if (za == nullptr) return -1;
    if (index < 0 || index >= za->nentry || source == nullptr) {
        _zip_error_set(&za->error, ZIP_ER_INVAL, 0);
        return -1;
    }
    zip_entry& e = za->entry[index];
    // The old source is freed first, so `source` must not be the one the entry already holds. The
    // arguments are checked before this, so a refused call keeps the old data.
    zip_source_free(e.source);
    e.source = nullptr;
    // The state tells WriteArchive whether an old record can supply the name. With 3 entries in
    // the directory, index 2 becomes replaced and index 3 stays added. A deleted entry comes back
    // to life here.
    e.state = (za->cdir != nullptr && index < za->cdir->nentry) ? ZIP_ST_REPLACED : ZIP_ST_ADDED;
    e.source = source;
    return 0;
}

// ---------------------------------------------------------------------------
// Closing
// ---------------------------------------------------------------------------

int zip_close(zip* za) {
    if (za == nullptr) return -1;
    if (!Changed(za)) {
        // Without changes nothing is written, so the archive on disk or in the buffer is left as
        // it is.
        _zip_free(za);
        return 0;
    }
    // Tested before input, because an archive that is written to a buffer has both set.
    if (za->output != nullptr) return CloseIntoBuffer(za);
    if (za->input != nullptr) {
        // A buffer archive without an output buffer has nowhere to go.
        _zip_error_set(&za->error, ZIP_ER_INVAL, 0);
        return -1;
    }
    return CloseIntoFile(za);
}
