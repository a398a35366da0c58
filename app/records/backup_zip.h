#pragma once
// The backup of everything the planner wrote, made when a new version starts:
// one zip archive at the root of the save area holding each given file under
// its path. It is written before the start-up goes on, and replaces no file
// until it is complete, so the name the file index records is there at once
// and never names a cut archive.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavrin {

// One entry of an archive: the save-area file to read and its name inside.
using ZipEntry = std::pair<std::string, std::string>;

// The bytes of an archive of the entries whose files can be read, made in
// memory with every source read at once; nullopt when none could be read.
// The save-area paths of the entries that could not be read are appended to
// `unread` when it is given.
std::optional<std::string> ZipOfSaveFiles(const std::vector<ZipEntry>& entries,
                                          std::vector<std::string>* unread = nullptr);

// Writes the save-area files at `paths` (those that can be read; each under
// its own path) as the archive `name`, readable by its owner only. False
// when nothing was written.
bool WriteBackupZip(const std::vector<std::string>& paths, const std::string& name);

}  // namespace tavrin
