/*
 * Keeps settings in a text file that is read afresh for each lookup and written anew for each
 * change, with nothing cached in between. Get and Set deal with the path and the file, and leave
 * the text to Find and Replace, which touch no files. Those two walk it with the same line
 * splitter and matcher, so they agree on which line holds a key.
 */
#include "platform/user_defaults.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/runner_bridge.h"
#include "runtime/core/file_support.h"

namespace kvplatform {

namespace {

std::string Folder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/" + g_pBundleID;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/" + g_pBundleID;
    return "";
}

// A file that does not exist reads as empty text, so the first Set starts a new one.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The value when `line` sets `key`.
bool LineValue(std::string_view line, const std::string& key, std::string* value) {
    // The length test comes first so that line[key.size()] exists. Key "vol" does not match
    // "volume=5", because the character after it is "u" and not "=".
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=') return false;
    if (value) *value = line.substr(key.size() + 1);
    return true;
}

// Calls `each` with every line (without its line break) and its offset;
// stops when it returns true.
template <typename F>
void ForEachLine(std::string_view text, F each) {
    size_t at = 0;
    // A line break at the very end adds no empty last line.
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        if (each(text.substr(at, end - at), at)) return;
        at = end + 1;
    }
}

bool ValidKey(const std::string& key) { return !key.empty() && key.find_first_of("=\n\r") == std::string::npos; }

}  // namespace

std::string UserDefaults_Path() {
    const std::string folder = Folder();
    return folder.empty() ? "" : folder + "/settings";
}

bool UserDefaults_Find(std::string_view text, const std::string& key, std::string* value) {
    bool found = false;
    if (ValidKey(key))
        ForEachLine(text, [&](std::string_view line, size_t) { return found = LineValue(line, key, value); });
    return found;
}

std::string UserDefaults_Replace(std::string_view text, const std::string& key, const std::string& value) {
    const std::string line = key + "=" + value;
    std::string out;
    bool replaced = false;
    ForEachLine(text, [&](std::string_view each, size_t) {
        // Only the first match is replaced, the one Find would return; later lines with the same
        // key stay.
        out += !replaced && LineValue(each, key, nullptr) ? (replaced = true, std::string_view(line)) : each;
        out += '\n';
        return false;
    });
    if (!replaced) out += line + "\n";
    return out;
}

bool UserDefaults_Get(const std::string& key, std::string* value) {
    const std::string path = UserDefaults_Path();
    return !path.empty() && UserDefaults_Find(ReadText(path), key, value);
}

bool UserDefaults_Set(const std::string& key, const std::string& value) {
    if (!ValidKey(key) || value.find_first_of("\n\r") != std::string::npos) return false;
    const std::string path = UserDefaults_Path();
    if (path.empty() || !ForceDirectories(Folder().c_str())) return false;
    const std::string text = UserDefaults_Replace(ReadText(path), key, value);
    // In the same folder, so the rename stays within one file system and swaps the file in one
    // step.
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        // Checked after the flush, so a failed write leaves the old settings in place.
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace kvplatform
