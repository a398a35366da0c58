#pragma once
// Live wallpaper: the settings and data feeds a wallpaper offers a wallpaper
// host on this machine, and the link to that host. Scripts declare them with
// wallpaper_set_config and wallpaper_set_subscriptions and read the values
// through wallpaper_config and wallpaper_subscription_data; a change raises
// other event 79 (settings) or 81 (feed data) on every instance. In wallpaper
// mode (-wallpaper) the runtime keeps a TCP link to 127.0.0.1:38183 and
// exchanges length-prefixed JSON messages (wallpaper_reader.h).
//
// The module keeps the current values and feed data as structs inside
// {type, value} wrappers that it holds as roots of the collector; the
// variables read the wrappers' values.
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/run/wallpaper/wallpaper_reader.h"

class vxSocket;
class VXObjectBase;

namespace Wallpaper {

inline constexpr int kWallpaperPort = 38183;
inline constexpr int kConfigEvent = 79;
inline constexpr int kSubscriptionEvent = 81;
inline constexpr char kPingText[] = "{\"type\": \"ping\"}";

class NetworkManager {
public:
    NetworkManager();
    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    // A further link with the same settings.
    static std::unique_ptr<NetworkManager> Create();

    void InitSocket();
    // One message (its 4-byte length, then the data); -1 without a connected
    // socket or when the message is longer than the link's buffer.
    int Send(const char* data, int length);
    void SendPing();
    // Once a step: the ping, the background connect, then the host's messages.
    void Process();
    void HandleMessage(const std::string& text);

    bool Connected() const { return m_socket != nullptr && m_connected; }
    void SetPort(int port) { m_port = port; }

private:
    void Discard();

    std::unique_ptr<vxSocket> m_socket;
    int32_t m_bufferSize = 65536;
    int64_t m_lastPing = 0;
    bool m_pinged = false;
    std::string m_host = "127.0.0.1";
    int m_port = kWallpaperPort;
    int64_t m_pingInterval = 10000000;
    bool m_connected = false;
    bool m_connectedPingDue = false;
    MessageReader m_reader;
};

// Start-up, wallpaper mode: makes the one link (once).
void InitNetworkManager();
NetworkManager* GetNetworkManager();
// The step's last work in wallpaper mode.
void ProcessWallpaper();
// Registers wallpaper_set_config and wallpaper_set_subscriptions.
void InitWallpaperFunctions();
// The values behind wallpaper_config and wallpaper_subscription_data; null
// before the first wallpaper_set_config (respectively
// wallpaper_set_subscriptions).
VXObjectBase* CurrentConfigStruct();
VXObjectBase* CurrentSubscriptionDataStruct();
// Forgets every state and the link (start-up of a new run).
void ResetWallpaper();

void WallpaperUpdateConfig(const char* json);
void WallpaperResetConfig();
void WallpaperUpdateSubscriptionData(const char* json);
void WallpaperSendCurrentConfigDefinition();
void WallpaperSendCurrentConfig();
void WallpaperSendCurrentSubscriptions();

// An empty plain struct, made through the collector's allocator.
VXObjectBase* AllocateGenericObject();
// An empty plain struct that the caller owns: it takes no slot of the
// collector, which neither sees nor frees it; what it holds must be kept
// alive elsewhere while it is used.
std::unique_ptr<VXObjectBase> AllocateLocalGenericObject();

// Nothing to do for mouse input on this platform.
void wallpaper_enable_mouse_input();
void wallpaper_disable_mouse_input();

}  // namespace Wallpaper

// For a host that runs the runtime inside its own process.
extern "C" {
void wallpaper_update_config(const char* json);
void wallpaper_reset_config();
void wallpaper_update_subscription_data(const char* json);
}
