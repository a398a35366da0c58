#pragma once
// A game package fetched from a development host: the delegate's states 0
// to 4 (app_delegate.h) when there is no data file. Main thread only.
//
//  V1. The host: --kv-dev-host HOST[:PORT] on the command line (until the
//      host settings panel is confirmed), else both settings
//      host_ip_address_preference and host_port_preference (user_defaults.h).
//      When either setting is empty or missing, DevHost_StoreDefaults writes
//      "127.0.0.1" and "51268" under them. A port left out of HOST[:PORT] is
//      51268.
//  V2. Only a loopback host: "localhost", 127.0.0.0/8 or ::1. Any other is
//      refused, with the reason (a package from elsewhere would run
//      unchecked).
//  V3. The package http://HOST:PORT/GameAssetsMac.zip (plain HTTP, no
//      redirects) is written to <save area>/game/GameAssetsMac.zip, expanded
//      into <save area>/game (the zip layer's entry checks), and its
//      assets/game.ios runs; assets/splash.png becomes the splash.
//  V4. Progress, status and errors go to the download panel (dev_panels.h)
//      and the console.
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
// The command line's --kv-dev-host value (empty: none), used until
// DevHost_ForgetCommandLineHost.
void DevHost_SetCommandLineHost(const std::string& text);
void DevHost_ForgetCommandLineHost();
// Chooses the host (V1, V2). NotSet: nothing set (neither on the command line
// nor both settings); Refused: one is set that cannot be used, `why` says
// why (also on the console).
enum class EHostChoice { NotSet, Refused, Chosen };
EHostChoice DevHost_Configure(std::string* why);
bool DevHost_Configured();
// V1's defaults written to the settings; false (said on the console) when
// they could not be.
bool DevHost_StoreDefaults();
std::string DevHost_PackageUrl();

// State 0: starts the download; false when no host is configured.
bool DevHost_StartDownload();
enum class EDownload { Running, Done, Failed };
// State 1, once a tick.
EDownload DevHost_PollDownload();
// The running download's share received, 0 to 1; -1 while the size is not
// known.
double DevHost_Progress();
// Ends a running download and forgets the chosen host.
void DevHost_Reset();
// State 3: expands the package (a zip named by -game, else the downloaded
// one); true when its data file is now the game to run.
bool DevHost_ExpandPackage();
// V4.
void DevHost_Status(const char* text);

}  // namespace kvplatform
