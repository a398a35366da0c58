// Settings in the XDG config folder: set and read back, other lines kept,
// refused keys and values, the folder from XDG_CONFIG_HOME or HOME.
#include "platform/user_defaults.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/core/file_support.h"

namespace {

using kvplatform::UserDefaults_Get;
using kvplatform::UserDefaults_Path;
using kvplatform::UserDefaults_Set;

class UserDefaults : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = ::testing::TempDir() + "kvdefaultsXXXXXX";
        // mkdtemp writes the chosen name over the six X's in place, so tmpl holds the real folder
        // afterwards.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl;
        // TearDown restores by position: m_saved[0] is XDG_CONFIG_HOME and m_saved[1] is HOME, so
        // this order must match it.
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            m_saved.push_back(value ? value : "");
        }
        // The config folder doesn't exist yet; the first Set has to create it.
        setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
    }
    void TearDown() override {
        setenv("XDG_CONFIG_HOME", m_saved[0].c_str(), 1);
        // An unset variable was saved as an empty string, so an empty value is taken back out of
        // the environment.
        if (m_saved[0].empty()) unsetenv("XDG_CONFIG_HOME");
        setenv("HOME", m_saved[1].c_str(), 1);
        iDeleteDirectory(m_root.c_str());
    }
    // The path is asked for on each call and so follows the variables a test has changed. A
    // missing file reads as "".
    static std::string File() {
        std::ifstream in(UserDefaults_Path());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string m_root;
    std::vector<std::string> m_saved;
};

TEST_F(UserDefaults, SetThenGetKeepingOtherLines) {
    std::string value;
    EXPECT_FALSE(UserDefaults_Get("host_port_preference", &value)) << "no file yet";
    ASSERT_TRUE(UserDefaults_Set("host_port_preference", "51268"));
    EXPECT_EQ(UserDefaults_Path(), m_root + "/config/tavrin/settings");
    {
        std::ofstream add(UserDefaults_Path(), std::ios::app);
        // The second key begins with the tested one, so matching by prefix would overwrite or
        // return the wrong line.
        add << "# a comment\nhost_port_preferenceX=1\n";
    }
    ASSERT_TRUE(UserDefaults_Set("host_port_preference", "8080"));
    ASSERT_TRUE(UserDefaults_Set("empty", ""));
    // A changed key keeps its place in the file, and a new one goes to the end.
    EXPECT_EQ(File(), "host_port_preference=8080\n# a comment\nhost_port_preferenceX=1\nempty=\n");
    ASSERT_TRUE(UserDefaults_Get("host_port_preference", &value));
    EXPECT_EQ(value, "8080");
    ASSERT_TRUE(UserDefaults_Get("empty", &value));
    EXPECT_EQ(value, "");
    // A line without "=" holds no key, even when asked for by its full text.
    EXPECT_FALSE(UserDefaults_Get("# a comment", &value));
}

TEST_F(UserDefaults, RefusesWhatWouldBreakTheLines) {
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"", "v"}, {"a=b", "v"}, {"a\nb", "v"}, {"k", "two\nlines"}, {"k", "cr\r"}})
        EXPECT_FALSE(UserDefaults_Set(key, value)) << key << " = " << value;
    // Refusal comes before writing: not even the acceptable half of a pair reaches the file.
    EXPECT_EQ(File(), "");
}

TEST_F(UserDefaults, TheFolderComesFromHomeWhenTheVariableIsNotAbsolute) {
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    // HOME points into the temporary folder, so the fallback path never touches the user's real
    // settings.
    setenv("HOME", m_root.c_str(), 1);
    EXPECT_EQ(UserDefaults_Path(), m_root + "/.config/tavrin/settings");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(UserDefaults_Path(), m_root + "/.config/tavrin/settings");
    ASSERT_TRUE(UserDefaults_Set("k", "v"));
    EXPECT_EQ(File(), "k=v\n");
}

}  // namespace
