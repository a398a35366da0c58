#pragma once
// The file index: every save-area path the planner has written through its
// file scripts, kept in the global `list_of_files` and mirrored line by line
// in "list_of_files.txt". It gives the planner its folders: a folder exists
// exactly when an indexed path lies in it, and folder listings are read from
// the index, never from the disk.
//
//  I1. Paths are relative to the save area, the global `slash` separating
//      folders. Each path is indexed once, in the order of first addition;
//      an index file may bring duplicates, which the next addition drops.
//  I2. Adding appends the path, then keeps the distinct paths in order of
//      first occurrence, so an indexed path keeps its place. The index file
//      is rewritten after every addition, changed or not.
//  I3. Removing takes out the first path equal to the one given; only then
//      is the index file rewritten.
//  I4. The file holds every path followed by a line break, in index order;
//      the runtime's text writer stores a line feed as CR LF, and so does
//      IndexFileText. Reading splits at CR and LF, trims white space from
//      each line and drops empty lines, and lines that are no plain path
//      (safe_path.h S3: a part empty, hidden, or holding "\" or NUL), so
//      that a damaged or doctored index cannot make a folder removal or a
//      listing reach outside its folder ("alice/../bob/x").
//  I5. A path lies in a folder when it starts with the folder's name and the
//      separator; for the empty name, when it starts with the separator.
//  I6. A listing over a prefix (plain text, no wildcards) gives distinct
//      names in index order of first occurrence. Kind 0 (files): the bare
//      file name of each path that starts with the prefix and holds as many
//      separators as the prefix does. Kind 16 (files and folders): of each
//      path that starts with the prefix, the rest after it up to its first
//      separator (a folder) or whole (a file), empty names dropped. Any
//      other kind lists nothing.
//  I7. Removing a folder walks the index by position and deletes each path
//      in the folder; a successful delete takes the path out, so the same
//      position is looked at again; a path whose delete fails stays indexed
//      and is passed over, so the walk always ends.
//  I8. The index file is replaced whole (the runtime's file layer writes a
//      temporary file beside it, syncs it and renames it over the old one),
//      so a process killed during a rewrite leaves the old index or the new
//      one, never a cut one.
//  I9. Several programs may share one save area, and so the index file. A
//      rewrite looks first whether the file on the disk is still the one
//      this program last read or wrote (its identity, size and time); when
//      another program has written it since, the rewrite is of the merge of
//      the two (MergeIndex) against what this program last saw, and the
//      program's index becomes that merge. The look, the merge and the write
//      are done under an flock of "list_of_files.lock" beside the index, so
//      that two programs' rewrites never cross.
//  I10. The merge keeps every path that either index holds, in the disk's
//      order and then this program's, but drops a path that one of them took
//      out since the last look (it was in that index and is in one of the
//      two no longer) unless a file is still at it: a folder or a file is
//      never lost from the index while it is on the disk.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {

using FileIndex = std::vector<std::string>;

inline constexpr std::string_view kIndexFile = "list_of_files.txt";
inline constexpr std::string_view kIndexLockFile = "list_of_files.lock";
inline constexpr double kListFiles = 0;
inline constexpr double kListFilesAndFolders = 16;

// I2.
void AddToIndex(FileIndex& index, std::string_view path);
// I2 for several paths at once: the index that adding them one by one in
// their order gives, in one pass.
void AddAllToIndex(FileIndex& index, const std::vector<std::string>& paths);
// I3: true when a path was removed (the file is then to be rewritten).
bool RemoveFromIndex(FileIndex& index, std::string_view path);

// I4.
std::string IndexFileText(const FileIndex& index);
FileIndex ParseIndexText(std::string_view text, std::string_view slash = "/");

// I5.
bool InFolder(std::string_view path, std::string_view folder, std::string_view slash);
bool DirectoryExists(const FileIndex& index, std::string_view folder, std::string_view slash);

// I6 for one path: the name it contributes to a listing, if any.
std::optional<std::string_view> ListingName(std::string_view path, std::string_view prefix, double kind,
                                            std::string_view slash);
// I6 over the index.
std::vector<std::string> ListingOf(const FileIndex& index, std::string_view prefix, double kind,
                                   std::string_view slash);

// I7 over an index seen through size() and at(position) (a script array or
// a FileIndex), deleteFile(path) taking the path out of it on success.
template <class Size, class At, class Delete>
void RemoveFolderFiles(std::string_view folder, std::string_view slash, Size&& size, At&& at, Delete&& deleteFile) {
    for (size_t p = 0; p < size();) {
        const std::string path(at(p));
        if (InFolder(path, folder, slash)) {
            const size_t before = size();
            deleteFile(path);
            if (size() < before) continue;  // the next path moved into p
        }
        ++p;
    }
}

// I10: `seen` is the index as this program last read or wrote it, `ours`
// its index now, `theirs` the one on the disk; `there(path)` says whether
// a file is at path.
FileIndex MergeIndex(const FileIndex& seen, const FileIndex& ours, const FileIndex& theirs,
                     const std::function<bool(const std::string&)>& there);

// I8, I9: writes the index file into the save area, `index` becoming the
// merge when another program wrote the file since; false when it could not
// be written (the old file then stays as it was).
bool WriteIndexFile(FileIndex& index, std::string_view slash = "/");
// The index file read from the save area (or the bundle) per I4; nullopt
// when there is none. I9: what was read is what the next rewrite compares.
std::optional<FileIndex> ReadIndexFile(std::string_view slash = "/");

}  // namespace tavrin
