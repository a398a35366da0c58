// Linux system information: the readers of os-release, locale names, the
// route table and hardware addresses; the device identifier against Python's
// SHA-1 and over a made-up interface folder; url_open through a fake
// xdg-open placed first on PATH.
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "runtime/core/file_support.h"
#include "runtime/game/os_functions.h"
#include "runtime/json/ds_secure.h"
#include "runtime/net-sockets/vx_socket.h"
#include "runtime/script/value/string.h"
#include "tests/support/builtin_call_support.h"
#include "tests/support/python_oracle.h"

namespace kp = kvplatform;

namespace {

// Minor and patch take 12 bits each below the major number, so both must be under 4096. Version
// 22.4.0 packs to 22 * 16777216 + 4 * 4096 = 369115136.
constexpr int64_t Packed(int64_t major, int64_t minor, int64_t patch) {
    return major * 16777216 + minor * 4096 + patch;
}

TEST(SystemInfo, OsReleaseVersions) {
    // Quotes of either kind or none are accepted, and absent parts count as 0. A part too large
    // for its 12 bits wraps: 5000 becomes 904 and 4097 becomes 1. Text without a version gives -1.
    const std::pair<const char*, int64_t> cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n", Packed(12, 0, 0)},
        {"NAME=Ubuntu\nVERSION_ID=\"22.04\"\n", Packed(22, 4, 0)},
        {"VERSION_ID=3.19.1\n", Packed(3, 19, 1)},
        {"VERSION_ID='1.5000.4097'", Packed(1, 5000 % 4096, 1)},
        {"ID=arch\n", -1},  // rolling releases carry none
        {"VERSION_ID=\"\"\n", -1},
        {"", -1},
    };
    for (auto [text, want] : cases) EXPECT_EQ(kp::OsReleaseVersion(text), want) << text;
    EXPECT_EQ(kp::KernelReleaseVersion("6.1.0-18-amd64"), Packed(6, 1, 0));
    // Unlike the os-release reader, this one answers 0 when it finds no number. In the line above,
    // the reading stops at the dash, so the 18 is ignored.
    EXPECT_EQ(kp::KernelReleaseVersion("garbage"), 0);
}

TEST(SystemInfo, LocaleNames) {
    // The encoding after the dot and the modifier after the @ are dropped, and the region is put
    // in capitals. Names without a usable language fall back to "en" with no region, and a region
    // that is not letters, as in "es_4", is left out.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"en_GB.UTF-8", "en", "GB"}, {"de_DE@euro", "de", "DE"}, {"fr", "fr", ""}, {"pt_br.utf8", "pt", "BR"},
        {"C.UTF-8", "en", ""},       {"POSIX", "en", ""},        {"", "en", ""},   {"_x", "en", ""},
        {"es_4", "es", ""},          {"pt-BR", "pt", "BR"},
    };
    for (auto [name, language, region] : cases) {
        const kp::LocaleParts p = kp::ParseLocale(name);
        EXPECT_EQ(p.language, language) << name;
        EXPECT_EQ(p.region, region) << name;
    }
}

TEST(SystemInfo, PreferredLanguage_FirstOfTheListElseTheLocale) {
    // Only the first entry of the list is considered. When it is empty or malformed, the locale
    // decides, not the next entry: ":fr" with it_IT gives "it", and "1x:fr" with nl_NL gives "nl".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"pt_BR:en", "en_GB.UTF-8", "pt"}, {"en_US", "de_DE.UTF-8", "en"},
        {"", "de_DE.UTF-8", "de"},         {":fr", "it_IT", "it"},
        {"1x:fr", "nl_NL", "nl"},          {"", "", "en"},
    };
    for (auto [list, locale, want] : cases) EXPECT_EQ(kp::PreferredLanguage(list, locale), want) << list << locale;
}

TEST(SystemInfo, RouteTablesAndAddresses) {
    const char* heading = "Iface\tDestination\tGateway \tFlags\n";
    EXPECT_FALSE(kp::RouteTableHasNetwork(heading));
    // A route through loopback alone does not count as a network; some other interface must have a
    // row.
    EXPECT_FALSE(kp::RouteTableHasNetwork(std::string(heading) + "lo\t0000007F\t00000000\t0001\n"));
    EXPECT_TRUE(kp::RouteTableHasNetwork(std::string(heading) + "eth0\t00000000\t0102A8C0\t0003\n"));
    EXPECT_FALSE(kp::RouteTableHasNetwork(""));

    uint8_t mac[6];
    // Digits of either case and a trailing newline are accepted, the newline being how the
    // kernel's address files end.
    ASSERT_TRUE(kp::ParseHardwareAddress("02:42:ac:11:00:0A\n", mac));
    EXPECT_EQ(mac[0], 0x02);
    EXPECT_EQ(mac[5], 0x0A);
    // Refused in turn: the all-zero address, one with five parts, the wrong separator, digits that
    // are not hexadecimal, and empty text.
    for (const char* bad : {"00:00:00:00:00:00", "02:42:ac:11:00", "02-42-ac-11-00-0a", "zz:42:ac:11:00:0a", ""})
        EXPECT_FALSE(kp::ParseHardwareAddress(bad, mac)) << bad;
}

TEST(SystemInfo, Identifier_Sha1OfTheAddressTextAndSalt) {
    const uint8_t mac[6] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const std::string text = kp::HardwareAddressText(mac);
    // The hash is taken over this text and not over the six bytes, so capitals, colons and leading
    // zeros all affect the identifier.
    EXPECT_EQ(text, "00:1A:2B:3C:4D:5E");
    const std::string expected = kvtest::Python(R"(
import hashlib
print(hashlib.sha1(b"00:1A:2B:3C:4D:5E").hexdigest())
print(hashlib.sha1(b"00:1A:2B:3C:4D:5Epepper").hexdigest())
)");
    // The salt is appended straight after the address with no separator, as in the second Python
    // line. An empty salt therefore equals no salt.
    EXPECT_EQ(kp::IdentifierOf(text) + "\n" + kp::IdentifierOf(text, "pepper"), expected);
    EXPECT_EQ(kp::IdentifierOf(text, ""), kp::IdentifierOf(text));
}

// Interfaces backed by a device come first, then the virtual ones, each by
// name; loopback and interfaces without a usable address are passed over.
TEST(SystemInfo, PrimaryHardwareAddress_PrefersDevices) {
    // A writable array, because mkdtemp replaces the X characters in place; the same buffer then
    // serves as the folder's path.
    char dir[] = "/tmp/kvnetXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string root = dir;
    // Builds one interface folder. A null address leaves out the address file, and the empty file
    // named device marks the interface as backed by hardware.
    auto add = [&](const char* name, const char* address, bool device) {
        const std::string folder = root + "/" + name;
        mkdir(folder.c_str(), 0755);
        if (address) std::ofstream(folder + "/address") << address << "\n";
        if (device) std::ofstream(folder + "/device");
    };
    add("lo", "00:00:00:00:00:01", true);
    add("docker0", "02:42:ac:11:00:02", false);
    // Loopback has both an address and a device here and is still passed over, so the virtual
    // interface is all that remains.
    EXPECT_EQ(kp::PrimaryHardwareAddress(dir), "02:42:AC:11:00:02");
    add("wlan0", "a4:c3:f0:00:00:0b", true);
    add("eth0", "00:00:00:00:00:00", true);  // no address of its own
    add("enp3s0", nullptr, true);
    // By name enp3s0 and eth0 come before wlan0, but the first has no address file and the second
    // only zeros. The search moves on to wlan0, which still beats the virtual docker0.
    EXPECT_EQ(kp::PrimaryHardwareAddress(dir), "A4:C3:F0:00:00:0B");
    EXPECT_EQ(kp::PrimaryHardwareAddress((root + "/missing").c_str()), "");
    EXPECT_TRUE(iDeleteDirectory(dir));
}

TEST(SystemInfo, DeviceIdentifier_OfThisMachine) {
    const std::string address = kp::PrimaryHardwareAddress();
    const std::string id = kp::DeviceIdentifier();
    // The expected value depends on the machine: the hardware address when there is one, otherwise
    // the machine id, and an empty identifier when neither exists.
    if (!address.empty()) {
        EXPECT_EQ(id, kp::IdentifierOf(address));
    } else {
        std::ifstream in("/etc/machine-id");
        std::string machine;
        in >> machine;
        EXPECT_EQ(id, machine.empty() ? "" : kp::IdentifierOf(machine));
    }
    // A SHA-1 digest is 40 hexadecimal digits, whatever the salt; with nothing to hash, the salt
    // alone yields no identifier.
    EXPECT_EQ(kp::DeviceIdentifier("salt").size(), id.empty() ? 0u : 40u);

    // The secure maps and the device built-ins read it through the platform.
    const SVXOsServices saved = g_OsServices;
    kp::InstallPlatformServices();
    char* text = nullptr;
    ASSERT_NE(g_pDeviceIdentifier, nullptr);
    g_pDeviceIdentifier(&text);
    // The platform hook never hands out an empty string but a fixed text in its place. The caller
    // owns the returned buffer and releases it with VXFree.
    EXPECT_EQ(std::string(text), id.empty() ? "NOT YET SUPPORTED" : id);
    VXFree(text);
    g_OsServices = saved;
}

TEST(SystemInfo, SocketsAskThePlatformWhetherTheNetworkIsUsable) {
    const SVXOsServices saved = g_OsServices;
    kp::InstallPlatformServices();
    std::ifstream in("/proc/net/route");
    std::stringstream route;
    route << in.rdbuf();
    // Worked out from the live route table, so the test holds on machines with and without a
    // network: 2 when usable, 0 when not.
    const int expected = kp::RouteTableHasNetwork(route.str()) ? 2 : 0;
    EXPECT_EQ(vxSocket::GetNetworkConnectionState(), expected);
    EXPECT_EQ(vxSocket::RequestNetworkConnection(true), expected);
    EXPECT_EQ(vxSocket::RequestNetworkConnectionSync(), expected);
    g_OsServices = saved;
}

// A folder holding an executable xdg-open that writes its arguments, one a
// line, into `args`; the folder goes first on PATH for the test.
class FakeOpener : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/kvopenerXXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        m_dir = dir;
        m_args = m_dir + "/args";
        const std::string script = m_dir + "/xdg-open";
        // The script writes the argument count first, then the arguments. It fills a .part file
        // and renames it at the end, so a reader that finds the args file finds it complete.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << m_args << ".part'\nmv '" << m_args
                              << ".part' '" << m_args << "'\n";
        // A file made by ofstream is not executable, and a search along PATH would pass over it.
        chmod(script.c_str(), 0755);
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (m_dir + ":" + m_path).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", m_path.c_str(), 1);
        std::remove(m_args.c_str());
        std::remove((m_dir + "/xdg-open").c_str());
        // rmdir removes only an empty folder, so the files go first. The args file may already be
        // gone, and that failure is ignored.
        rmdir(m_dir.c_str());
    }
    // What the fake recorded, waiting up to 10 seconds for it ("" when nothing).
    std::string Recorded() {
        // OpenURL may return before the script has written anything, hence the polling: 1000
        // tries, 10 ms apart.
        for (int i = 0; i < 1000; ++i) {
            std::ifstream in(m_args);
            if (in) {
                std::stringstream s;
                s << in.rdbuf();
                // Removed once read, so that a further call waits for a new recording instead of
                // returning this one again.
                std::remove(m_args.c_str());
                return s.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return "";
    }
    std::string m_dir, m_args, m_path;
};

TEST_F(FakeOpener, OpenURL_OneArgumentNoShell) {
    ASSERT_TRUE(kp::OpenURL("https://example.org/a b?q=1&x=$(touch /tmp/never)"));
    // The leading 1 shows that the address arrived as a single argument. A shell would have split
    // it at the space and the ampersand and run the part in parentheses.
    EXPECT_EQ(Recorded(), "1\nhttps://example.org/a b?q=1&x=$(touch /tmp/never)\n");
}

TEST_F(FakeOpener, OpenURL_RefusesWhatReadsAsAnOption) {
    // A leading dash would make xdg-open take the text for an option. A dash further in, as in the
    // file address below, is accepted.
    EXPECT_FALSE(kp::OpenURL("--manual"));
    EXPECT_FALSE(kp::OpenURL(nullptr));
    ASSERT_TRUE(kp::OpenURL("file:///tmp/-x"));
    EXPECT_EQ(Recorded(), "1\nfile:///tmp/-x\n");
}

TEST_F(FakeOpener, UrlOpen_ThroughThePlatform) {
    const SVXOsServices saved = g_OsServices;
    kp::InstallPlatformServices();
    kvtest::OwnedValue url("mailto:planner@example.org"), result;
    F_Vexo_OpenURL(result.v, nullptr, nullptr, 1, &url.v);
    // The built-in leaves 0 as its result even though the opener was started, so the recording is
    // what proves the call went through.
    EXPECT_EQ(result.Num(), 0);
    EXPECT_EQ(Recorded(), "1\nmailto:planner@example.org\n");
    g_OsServices = saved;
}

}  // namespace
