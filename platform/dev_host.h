#pragma once
// A game package fetched from a development host: the delegate's states 0
// to 4 (app_delegate.h) when there is no data file. Main thread only.
//
//  V1. Only a host set explicitly is used: --kv-dev-host HOST[:PORT] on the
//      command line, else both settings host_ip_address_preference and
//      host_port_preference (user_defaults.h); the port defaults to 51268.
//      Nothing is ever written to the settings.
//  V2. Only a loopback host: "localhost", 127.0.0.0/8 or ::1. Any other is
//      refused with a warning (a package from elsewhere would run unchecked).
//  V3. The package http://HOST:PORT/GameAssetsMac.zip (plain HTTP, no
//      redirects) is written to <save area>/game/GameAssetsMac.zip, expanded
//      into <save area>/game (the zip layer's entry checks), and its
//      assets/game.ios runs; assets/splash.png becomes the splash.
//  V4. Progress and errors go to the window title and the console.
#include <string>

namespace kvplatform {

struct SDevHost {
    std::string host, port;
};

// V2.
bool DevHost_IsLoopback(const std::string& host);
// Reads HOST, HOST:PORT, [V6]:PORT or a bare IPv6 address; false when the
// text is not one or the port is not 1 to 65535.
bool DevHost_Parse(const std::string& text, SDevHost* out);
// Chooses the host (V1, V2) from the command line's value (empty: none) and
// the settings; false, after saying why, when there is none to use.
bool DevHost_Configure(const std::string& commandLineHost);
bool DevHost_Configured();
std::string DevHost_PackageUrl();

// State 0: starts the download; false when no host is configured.
bool DevHost_StartDownload();
enum class EDownload { Running, Done, Failed };
// State 1, once a tick.
EDownload DevHost_PollDownload();
// Ends a running download and forgets the host (the game's end).
void DevHost_Reset();
// State 3: expands the package (a zip named by -game, else the downloaded
// one); true when its data file is now the game to run.
bool DevHost_ExpandPackage();
// V4.
void DevHost_Status(const char* text);

}  // namespace kvplatform
