#pragma once
// What Linux tells about the machine: the operating system's version, the
// user's language and region, a device identifier, whether the network is
// reachable; and opening URLs with the desktop's default application. The
// readers of system files are plain functions over their text, so that any
// bytes give an answer.
#include <cstdint>
#include <string>
#include <string_view>

namespace kvplatform {

// VERSION_ID of an os-release text ("12", "22.04", "3.19.1") packed as
// major * 2^24 + (minor mod 4096) * 2^12 + (patch mod 4096); -1 without one.
int64_t OsReleaseVersion(std::string_view text);
// The kernel release (uname) packed the same way.
int64_t KernelReleaseVersion(std::string_view release);

// Language and region of a locale name ("en_GB.UTF-8@euro", "pt-BR"): "en" and "GB";
// "C", "POSIX" and names without a language give "en" and "".
struct LocaleParts {
    std::string language, region;
};
LocaleParts ParseLocale(std::string_view name);
// The language of the first entry of a LANGUAGE list ("pt_BR:en"), the
// user's preferred one, else of the locale name.
std::string PreferredLanguage(std::string_view list, std::string_view locale);

// Whether a /proc/net/route text holds a route through an interface other
// than the loopback one.
bool RouteTableHasNetwork(std::string_view text);

// The six bytes of a hardware address text ("aa:bb:cc:dd:ee:ff"); false when
// it is not one or is all zero.
bool ParseHardwareAddress(std::string_view text, uint8_t out[6]);

// "00:1A:2B:3C:4D:5E": the six bytes in upper-case hexadecimal.
std::string HardwareAddressText(const uint8_t mac[6]);
// The identifier of a text: 40 lower-case hexadecimal digits of the SHA-1 of
// its bytes followed by the salt's.
std::string IdentifierOf(std::string_view text, std::string_view salt = {});
// The hardware address text of the machine's primary interface under
// `folder`: the first by name of those backed by a device, else of the
// others, loopback left out; "" when none has an address.
std::string PrimaryHardwareAddress(const char* folder = "/sys/class/net");
// The device identifier: IdentifierOf the primary hardware address, or of
// /etc/machine-id without one; "" when neither can be read.
std::string DeviceIdentifier(std::string_view salt = {});

// Starts xdg-open (found on PATH) with `url` as its one argument, no shell,
// its standard streams on /dev/null, without waiting for it; false when it
// could not be started or the text would read as an option (a leading "-").
bool OpenURL(const char* url);

// Fills the runtime's operating-system hooks with the functions above.
void InstallSystemInfo();

}  // namespace kvplatform
