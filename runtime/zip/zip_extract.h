#pragma once
// Extracting a zip archive into a folder of the save area: at once
// (Command_Unzip, behind zip_unzip) or in the background (Command_Unzip_Async,
// behind zip_unzip_async: asynchronous load, decompression on a job worker,
// asynchronous saves, then event 72 with "id" and "status" 0 or -1).
//
// An entry is written below the folder whatever its name starts with (U1: a
// leading "/" or "\" only doubles the separator, folder//a is folder/a, and a
// drive letter is part of a file name), and only when (U2-U5 all hold; a
// refused entry is skipped with "UNZIP: Suspicious zip entry file will be
// ignored: %s"):
//  U2. no component of its name is "..";
//  U3. it is not a symbolic link (Unix mode in the external attributes);
//  U4. destination + "/" + name fits the path limit (never cut short);
//  U5. the file layer admits the path (sandbox, file_layer.h F1-F5).
// Files are replaced whole (temporary file renamed into place, F6; the
// synchronous form writes every file first and renames them all at its end,
// StagedSaveFiles); an entry whose bytes do not read back whole with a
// matching CRC is not written. At
// most g_UnzipMaxTotalBytes bytes are extracted from one archive; entries
// past that are skipped. Stored Unix permission bits are applied without the
// setuid, setgid and sticky bits (mask 0777), and only when not 0.
#include <cstdint>
#include <string>
#include <vector>

struct zip;

// A console line of the zip work: printed on the debug console at once when
// `deferred` is null (main thread), else kept there for the main thread to
// print (job workers never write to the console themselves).
void ZipReport(std::vector<std::string>* deferred, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Prints and clears deferred lines (main thread).
void ZipReportFlush(std::vector<std::string>& deferred);

// Bytes one extraction may write in total (all entries).
extern int64_t g_UnzipMaxTotalBytes;

// Extracts every admitted entry of the archive file at zipPath (a full path)
// below the folder `destination` (a full path). The first maxNames target
// paths are copied into `names` (slots of nameStride bytes, at most
// nameStride - 2 characters each). Returns the archive's entry count, 0 when
// it cannot be opened. The target paths of the admitted entries that could
// not be read whole or written are appended to `unwritten` when it is given
// (the console tells them all the same); a refused entry (U2-U5) or an
// empty one is none of them.
int Command_Unzip(const char* zipPath, const char* destination, int maxNames, int nameStride, char* names,
                  std::vector<std::string>* unwritten = nullptr);
// Command_Unzip on an archive already open, so that what was checked of it
// is what is extracted: at most maxTotalBytes bytes (and never more than
// g_UnzipMaxTotalBytes) are extracted. The archive stays open (the caller
// closes it). Returns its entry count.
int Command_UnzipArchive(zip* za, const char* destination, int64_t maxTotalBytes,
                         std::vector<std::string>* unwritten = nullptr);
// The request id of the background extraction, or -1 (inside a buffer group:
// a script error).
int Command_Unzip_Async(const char* zipPath, const char* destination);

// U2-U4 for entry `index`: the target path in `out` (size bytes) and true
// when the entry may be written.
bool UnzipEntryPath(zip* za, int index, const char* destination, char* out, int size);
// The legacy check of a built target path: inside the destination and free
// of "/../" and "\..\" after it.
bool isValidPath(const char* destination, const char* fullPath);
