#include "platform/user_defaults.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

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

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The value when `line` sets `key`.
bool LineValue(const std::string& line, const std::string& key, std::string* value) {
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=') return false;
    if (value) *value = line.substr(key.size() + 1);
    return true;
}

}  // namespace

std::string UserDefaults_Path() {
    const std::string folder = Folder();
    return folder.empty() ? "" : folder + "/settings";
}

bool UserDefaults_Get(const std::string& key, std::string* value) {
    const std::string path = UserDefaults_Path();
    if (path.empty() || key.empty()) return false;
    for (const std::string& line : ReadLines(path))
        if (LineValue(line, key, value)) return true;
    return false;
}

bool UserDefaults_Set(const std::string& key, const std::string& value) {
    if (key.empty() || key.find_first_of("=\n\r") != std::string::npos ||
        value.find_first_of("\n\r") != std::string::npos)
        return false;
    const std::string path = UserDefaults_Path();
    if (path.empty() || !ForceDirectories(Folder().c_str())) return false;
    std::vector<std::string> lines = ReadLines(path);
    bool replaced = false;
    for (std::string& line : lines) {
        if (!replaced && LineValue(line, key, nullptr)) {
            line = key + "=" + value;
            replaced = true;
        }
    }
    if (!replaced) lines.push_back(key + "=" + value);
    const std::string temporary = path + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const std::string& line : lines) out << line << '\n';
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace kvplatform
