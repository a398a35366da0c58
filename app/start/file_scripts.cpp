// The file scripts: every planner file is created, tested, deleted, copied,
// renamed and listed through them, and they keep the file index
// `list_of_files` (app/start/file_index.h) and its file in step.
#include "app/start/file_scripts.h"

#include <string>

#include "app/code.h"
#include "app/start/file_index.h"
#include "runtime/script/value/string.h"

namespace {

std::string Text(const VXRValue& v) {
    const char* t = RValueText(&v);
    return t != nullptr ? std::string(t) : std::string();
}

tavrin::FileIndex IndexOf(const VXRValue& array) {
    tavrin::FileIndex index;
    for (int i = 0; i < array.ArrayLength(); ++i) index.push_back(Text(array[i]));
    return index;
}

VXRValue ArrayOf(const std::vector<std::string>& texts) {
    VXRValue array = kvl::Array{};
    for (size_t i = 0; i < texts.size(); ++i) array(int(i)) = VXRValue(texts[i].c_str());
    return array;
}

}  // namespace

// Loads the index from its file, or creates the file (which then lists
// itself) when there is none.
KVL_SCRIPT(sc_get_list_of_files) {
    KVL_ENTER_SCRIPT();
    const std::string slash = Text(KVL_GLOBAL(slash));
    if (KVL_CALL_SCRIPT(sc_file_exists, std::string(tavrin::kIndexFile).c_str())) {
        KVL_GLOBAL(list_of_files) = ArrayOf(tavrin::ReadIndexFile(slash).value_or(tavrin::FileIndex{}));
    } else {
        const VXRValue handle = KVL_CALL_SCRIPT(sc_file_text_open_write, std::string(tavrin::kIndexFile).c_str());
        if (handle.AsReal() != -1) KVL_CALL(file_text_close, handle);
        // The close wrote the handle's empty text: the index goes on disk again.
        tavrin::FileIndex index = IndexOf(KVL_GLOBAL(list_of_files));
        tavrin::WriteIndexFile(index, slash);
        KVL_GLOBAL(list_of_files) = ArrayOf(index);
    }
    return result;
}

// Indexes a path (once) and rewrites the index file.
KVL_SCRIPT(sc_add_to_list_of_files) {
    KVL_ENTER_SCRIPT();
    tavrin::FileIndex index = IndexOf(KVL_GLOBAL(list_of_files));
    tavrin::AddToIndex(index, Text(KVL_ARG(0)));
    tavrin::WriteIndexFile(index, Text(KVL_GLOBAL(slash)));
    KVL_GLOBAL(list_of_files) = ArrayOf(index);
    return result;
}

void tavrin::IndexAll([[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other,
                      const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    tavrin::FileIndex index = IndexOf(KVL_GLOBAL(list_of_files));
    tavrin::AddAllToIndex(index, paths);
    tavrin::WriteIndexFile(index, Text(KVL_GLOBAL(slash)));
    KVL_GLOBAL(list_of_files) = ArrayOf(index);
}

// Takes the first equal path out of the index; the file is rewritten only
// when one was there.
KVL_SCRIPT(sc_remove_from_list_of_files) {
    KVL_ENTER_SCRIPT();
    tavrin::FileIndex index = IndexOf(KVL_GLOBAL(list_of_files));
    if (!tavrin::RemoveFromIndex(index, Text(KVL_ARG(0)))) return result;
    tavrin::WriteIndexFile(index, Text(KVL_GLOBAL(slash)));
    KVL_GLOBAL(list_of_files) = ArrayOf(index);
    return result;
}

// Opens a text file for writing and indexes it when the open succeeded; the
// caller writes and closes the handle.
KVL_SCRIPT(sc_file_text_open_write) {
    KVL_ENTER_SCRIPT();
    const VXRValue path = KVL_ARG(0);
    const VXRValue handle = KVL_CALL(file_text_open_write, path);
    if (handle.AsReal() != -1) KVL_CALL_SCRIPT(sc_add_to_list_of_files, path);
    KVL_RETURN(handle);
}

KVL_SCRIPT(sc_file_exists) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(KVL_CALL(file_exists, KVL_ARG(0)));
}

KVL_SCRIPT(sc_file_delete) {
    KVL_ENTER_SCRIPT();
    const VXRValue path = KVL_ARG(0);
    const VXRValue deleted = KVL_CALL(file_delete, path);
    if (deleted) KVL_CALL_SCRIPT(sc_remove_from_list_of_files, path);
    KVL_RETURN(deleted);
}

// The destination is indexed whether or not the copy succeeded.
KVL_SCRIPT(sc_file_copy) {
    KVL_ENTER_SCRIPT();
    const VXRValue destination = KVL_ARG(1);
    KVL_CALL(file_copy, KVL_ARG(0), destination);
    KVL_CALL_SCRIPT(sc_add_to_list_of_files, destination);
    return result;
}

KVL_SCRIPT(sc_file_rename) {
    KVL_ENTER_SCRIPT();
    const VXRValue from = KVL_ARG(0);
    const VXRValue to = KVL_ARG(1);
    const VXRValue renamed = KVL_CALL(file_rename, from, to);
    if (renamed) {
        KVL_CALL_SCRIPT(sc_remove_from_list_of_files, from);
        KVL_CALL_SCRIPT(sc_add_to_list_of_files, to);
    }
    KVL_RETURN(renamed);
}

KVL_SCRIPT(sc_directory_exists) {
    KVL_ENTER_SCRIPT();
    KVL_RETURN(tavrin::DirectoryExists(IndexOf(KVL_GLOBAL(list_of_files)), Text(KVL_ARG(0)), Text(KVL_GLOBAL(slash))));
}

// Deletes every indexed file of the folder; a file whose delete fails stays
// indexed and is passed over, so the walk ends.
KVL_SCRIPT(sc_directory_destroy) {
    KVL_ENTER_SCRIPT();
    const std::string folder = Text(KVL_ARG(0));
    const std::string slash = Text(KVL_GLOBAL(slash));
    tavrin::RemoveFolderFiles(
        folder, slash, [&] { return size_t(KVL_GLOBAL(list_of_files).ArrayLength()); },
        [&](size_t p) { return Text(KVL_GLOBAL(list_of_files)[int(p)]); },
        [&](const std::string& path) { KVL_CALL_SCRIPT(sc_file_delete, path.c_str()); });
    return result;
}

// Starts a listing of the index (kind 0 files, 16 files and folders) and
// gives its first name, or "".
KVL_SCRIPT(sc_file_find_first) {
    KVL_ENTER_SCRIPT();
    const std::vector<std::string> names = tavrin::ListingOf(IndexOf(KVL_GLOBAL(list_of_files)), Text(KVL_ARG(0)),
                                                             KVL_ARG(1).AsReal(), Text(KVL_GLOBAL(slash)));
    KVL_GLOBAL(list_of_files_matching_search) = ArrayOf(names);
    KVL_GLOBAL(list_of_files_matching_search_index) = 0.0;
    KVL_RETURN(names.empty() ? "" : names[0].c_str());
}

KVL_SCRIPT(sc_file_find_next) {
    KVL_ENTER_SCRIPT();
    KVL_GLOBAL(list_of_files_matching_search_index) += 1.0;
    const int i = KVL_GLOBAL(list_of_files_matching_search_index).AsInt32();
    if (i < KVL_GLOBAL(list_of_files_matching_search).ArrayLength())
        KVL_RETURN(KVL_GLOBAL(list_of_files_matching_search)[i]);
    KVL_RETURN("");
}
