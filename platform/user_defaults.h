#pragma once
// Settings kept between runs: one "key=value" line each in
// $XDG_CONFIG_HOME/<identifier>/settings (~/.config/<identifier>/settings
// when the variable is unset or not absolute), read on every Get and
// rewritten whole on every Set. Lines without "=" and blank lines are kept as
// they are; the first line of a key wins. Main thread only.
#include <string>
#include <string_view>

namespace kvplatform {

// The settings file's path; "" when neither the variable nor HOME gives one.
std::string UserDefaults_Path();
// The value of `key`; false when the file or the key is missing.
bool UserDefaults_Get(const std::string& key, std::string* value);
// Sets `key` (no "=", no line break, not empty) to `value` (no line break),
// creating the folder and file when missing; the file is replaced whole (a
// temporary file renamed into place). False when refused or not written.
bool UserDefaults_Set(const std::string& key, const std::string& value);

// The same on a settings text: the value of `key` (false when absent), and
// the text with `key` set (its first line replaced, else a line appended; a
// last line without its line break gets one).
bool UserDefaults_Find(std::string_view text, const std::string& key, std::string* value);
std::string UserDefaults_Replace(std::string_view text, const std::string& key, const std::string& value);

}  // namespace kvplatform
