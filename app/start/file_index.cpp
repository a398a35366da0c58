// The file index (file_index.h I1-I8).
#include "app/start/file_index.h"

#include <algorithm>
#include <unordered_set>

#include "app/script_numbers.h"
#include "app/start/safe_path.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"
#include "runtime/stdlib/string_ops.h"

namespace tavrin {

namespace {

// Non-overlapping occurrences, as string_count counts them.
size_t CountOf(std::string_view text, std::string_view part) {
    if (part.empty()) return 0;
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string_view::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

void KeepFirstOccurrences(std::vector<std::string>& items) {
    std::unordered_set<std::string_view> seen;
    seen.reserve(items.size());
    std::vector<std::string> kept;
    kept.reserve(items.size());
    for (const std::string& item : items)
        if (seen.insert(item).second) kept.push_back(item);
    items = std::move(kept);
}

}  // namespace

void AddToIndex(FileIndex& index, std::string_view path) {
    index.emplace_back(path);
    KeepFirstOccurrences(index);
}

void AddAllToIndex(FileIndex& index, const std::vector<std::string>& paths) {
    if (paths.empty()) return;  // as no addition at all
    index.insert(index.end(), paths.begin(), paths.end());
    KeepFirstOccurrences(index);
}

bool RemoveFromIndex(FileIndex& index, std::string_view path) {
    const auto it = std::find(index.begin(), index.end(), path);
    if (it == index.end()) return false;
    index.erase(it);
    return true;
}

std::string IndexFileText(const FileIndex& index) {
    std::string text;
    for (const std::string& path : index) {
        text += path;
        text += "\r\n";
    }
    return text;
}

FileIndex ParseIndexText(std::string_view bytes, std::string_view slash) {
    FileIndex index;
    std::string_view text(bytes);
    std::string copy;
    while (!text.empty()) {
        const size_t end = text.find_first_of("\r\n");
        // The trimming decodes UTF-8 up to a terminator: each line is
        // trimmed as a copy with one, so a sequence cut at its end reads
        // nothing beyond it.
        copy.assign(text.substr(0, end));
        const std::string_view line = StringTrimSpaceEnd(StringTrimSpaceStart(copy));
        if (!line.empty() && IsSafePath(line, slash)) index.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return index;
}

bool InFolder(std::string_view path, std::string_view folder, std::string_view slash) {
    return path.size() >= folder.size() + slash.size() && path.starts_with(folder) &&
           path.substr(folder.size()).starts_with(slash);
}

bool DirectoryExists(const FileIndex& index, std::string_view folder, std::string_view slash) {
    return std::any_of(index.begin(), index.end(),
                       [&](const std::string& path) { return InFolder(path, folder, slash); });
}

std::optional<std::string_view> ListingName(std::string_view path, std::string_view prefix, double kind,
                                            std::string_view slash) {
    if (!path.starts_with(prefix)) return std::nullopt;
    if (NumberEquals(kind, kListFiles)) {
        if (CountOf(path, slash) != CountOf(prefix, slash)) return std::nullopt;
        const size_t last = slash.empty() ? std::string_view::npos : path.rfind(slash);
        return last == std::string_view::npos ? path : path.substr(last + slash.size());
    }
    if (NumberEquals(kind, kListFilesAndFolders)) {
        std::string_view rest = path.substr(prefix.size());
        if (!slash.empty()) rest = rest.substr(0, rest.find(slash));
        if (rest.empty()) return std::nullopt;
        return rest;
    }
    return std::nullopt;
}

std::vector<std::string> ListingOf(const FileIndex& index, std::string_view prefix, double kind,
                                   std::string_view slash) {
    std::vector<std::string> names;
    for (const std::string& path : index)
        if (const std::optional<std::string_view> name = ListingName(path, prefix, kind, slash))
            names.emplace_back(*name);
    KeepFirstOccurrences(names);
    return names;
}

bool WriteIndexFile(const FileIndex& index) {
    const std::string text = IndexFileText(index);
    return File_WriteSaveFile(std::string(kIndexFile).c_str(), text.data(), text.size());
}

std::optional<FileIndex> ReadIndexFile(std::string_view slash) {
    const std::string name(kIndexFile);
    size_t length = 0;
    char* data = nullptr;
    if (File_SaveFileExists(name.c_str()))
        data = File_ReadSaveFile(name.c_str(), &length);
    else if (File_BundleFileExists(name.c_str()))
        data = File_ReadBundleFile(name.c_str(), &length);
    if (data == nullptr) return std::nullopt;
    std::string_view text(data, length);
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // as the text reader skips it
    FileIndex index = ParseIndexText(text, slash);
    KV_FREE(data);
    return index;
}

}  // namespace tavrin
