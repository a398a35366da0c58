/*
 * Keeps a live wallpaper's configuration and subscription data in step between scripts and a host
 * process. Scripts supply a definition, from which a struct of current values is built;
 * definition, values and subscriptions are sent to the host as JSON messages with a type and a
 * value. NetworkManager carries them over a socket that connects in the background, driven by
 * ProcessWallpaper, and passes incoming messages to the same update functions that the C entry
 * points use. Each accepted update replaces a held struct and then runs a game event, so scripts
 * may run inside most of these calls.
 */
#include "runtime/run/wallpaper/wallpaper.h"

#include <sys/socket.h>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "runtime/buffer/buffer.h"
#include "runtime/core/console.h"
#include "runtime/core/timing.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/game_events.h"
#include "runtime/json/json.h"
#include "runtime/net-sockets/socket_table.h"
#include "runtime/net-sockets/vx_socket.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "runtime/script/value/value.h"

namespace Wallpaper {

namespace {

constexpr int kOtherEvent = 7;

// The module's state: the texts kept for resending and resetting, and the
// two wrapper structs {type, value} whose values scripts read (each held as
// a root of the collector while the module keeps it).
std::optional<std::string> initial_config_definition_json;  // the "config_definition" message
// Holds the bare values without a type/value wrapper, because WallpaperResetConfig feeds it to the
// update path, which expects just that.
std::optional<std::string> initial_config_json;             // the values struct from the definition
VXObjectBase* current_config = nullptr;                     // {"type": "config", "value": values}
std::optional<std::string> current_subscriptions_json;      // the "subscriptions" message
VXObjectBase* current_subscriptions_data = nullptr;         // {"type": "subscription_data", "value": data}
// Null until InitNetworkManager and again after ResetWallpaper; the functions that use it test for
// that.
std::unique_ptr<NetworkManager> manager;

bool IsStruct(const RValue* v) {
    return v != nullptr && KindOf(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_STRUCT;
}
bool IsArray(const RValue* v) { return v != nullptr && KindOf(v) == VALUE_ARRAY; }
// Only for values that passed IsArray. An array value without storage counts as empty.
int LengthOf(const RValue* array) { return array->pRefArray != nullptr ? array->pRefArray->length : 0; }
// Null for anything but a string, including a missing property, so results of FindValue can go in
// unchecked. The text belongs to the value and must not be used after that is freed.
const char* TextOf(const RValue* v) { return v != nullptr && KindOf(v) == VALUE_STRING ? RValueText(v) : nullptr; }

RValue NewStruct() {
    RValue out{};
    VXSetObject(&out, AllocateGenericObject());
    return out;
}

// Replaces a held wrapper: the old one is left to the collector.
void Hold(VXObjectBase*& slot, VXObjectBase* fresh) {
    // Every pointer in a slot is registered with the collector exactly once, so a slot should be
    // changed only through here. Passing null empties it.
    if (slot != nullptr) RemoveGlobalObject(slot);
    slot = fresh;
    if (slot != nullptr) AddGlobalObject(slot);
}

VXObjectBase* Wrapper(const char* type, VXObjectBase* value) {
    // The new wrapper is not yet a root; it becomes one when passed to Hold.
    VXObjectBase* wrapper = AllocateGenericObject();
    wrapper->Add("type", type, PROPERTY_ATTRS_ALL);
    wrapper->Add("value", value, PROPERTY_ATTRS_ALL);
    return wrapper;
}

// The wrapper's "value" when it is a struct, else null.
VXObjectBase* ValueOf(const VXObjectBase* wrapper) {
    const RValue* v = wrapper != nullptr ? wrapper->FindValue("value") : nullptr;
    return v != nullptr && KindOf(v) == VALUE_OBJECT && v->pObj != nullptr && v->pObj->m_kind == OBJECT_KIND_STRUCT
               ? v->pObj
               : nullptr;
}

std::string Encode(const RValue& value) {
    RValue text{};
    JSON_Stringify(&value, false, nullptr, &text);
    // Copied before FREE_RValue, which may release the characters. If stringifying gives no
    // string, the result is empty text.
    std::string out = TextOf(&text) != nullptr ? TextOf(&text) : "";
    FREE_RValue(&text);
    return out;
}

std::string ObjectText(VXObjectBase* object) {
    RValue v{};
    VXSetObject(&v, object);
    return Encode(v);
}

void SendText(const std::string& text) {
    // Without wallpaper mode or a manager the message is dropped silently. That loses nothing for
    // good: the kept texts are sent again when the host reports "connected".
    if (g_fDoWallpaper && manager != nullptr) manager->Send(text.data(), int(text.size()));
}

// Declared ahead because the two functions call each other: an array walks its entries, and a
// section entry walks its children array.
bool AddInitialValueObject(VXObjectBase* values, VXObjectBase* entry);

bool AddInitialValueArray(VXObjectBase* values, const RValue* array) {
    // Something that is not an array counts as nothing to add. Both callers have already checked
    // the type and raised their own errors.
    if (array == nullptr || !IsArray(array)) return true;
    for (int i = 0; i < LengthOf(array); ++i) {
        const RValue* element = &array->pRefArray->m_Array[i];
        if (!IsStruct(element)) {
            VXError("Error in LiveWallpaper config definition. Array members should be objects.");
            return false;
        }
        // The first bad entry ends the whole walk, through every level of nesting.
        if (!AddInitialValueObject(values, element->pObj)) return false;
    }
    return true;
}

bool AddInitialValueObject(VXObjectBase* values, VXObjectBase* entry) {
    const char* type = TextOf(entry->FindValue("type"));
    const char* name = TextOf(entry->FindValue("name"));
    const RValue* value = entry->FindValue("value");
    const RValue* children = entry->FindValue("children");
    const bool section = type != nullptr && std::strcmp(type, "section") == 0;
    // Sections nest: a section named "look" with a child named "speed" of value 3 adds {"look":
    // {"speed": 3}}. A section without a children property is treated like a plain entry below.
    if (section && children != nullptr) {
        if (!IsArray(children)) {
            VXError("Error in LiveWallpaper config definition. Expected array in children property in section.");
            return false;
        }
        RValue inner = NewStruct();
        // Filled before it is attached, so a failure inside leaves no half-built section in the
        // outer struct.
        if (!AddInitialValueArray(inner.pObj, children)) return false;
        // Children of a section without a name are still checked for errors, but their values are
        // not kept.
        if (name != nullptr) values->Add(name, inner.pObj, PROPERTY_ATTRS_ALL);
        return true;
    }
    // Entries lacking a name or a value, such as pure captions, are skipped and are not errors.
    if (name == nullptr || value == nullptr) return true;
    switch (KindOf(value)) {
    case VALUE_STRING:
        values->Add(name, TextOf(value), PROPERTY_ATTRS_ALL);
        break;
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REAL:
        values->Add(name, *value, PROPERTY_ATTRS_ALL);
        break;
    // Only strings, numbers and booleans can be values; arrays, structs and undefined end here.
    default:
        VXError("Error in LiveWallpaper config definition. Unsupported value of property '%s' of kind '%i'.", name,
                int(KindOf(value)));
        return false;
    }
    return true;
}

// The host's struct becomes the wrapper's value (not merged); the old one is
// left to the collector.
void Replace(VXObjectBase* wrapper, const RValue* value, int event) {
    // Before a script has made a definition or subscriptions there is no wrapper, and updates are
    // ignored without an error.
    if (wrapper == nullptr) return;
    if (!IsStruct(value)) {
        VXError("Error in LiveWallpaper config update. Expected object as argument.");
        return;
    }
    // An update needs a struct to replace, which is why F_WallpaperSetSubscriptions starts out
    // with an empty one.
    if (ValueOf(wrapper) == nullptr) return;
    wrapper->Add("value", *value, PROPERTY_ATTRS_ALL);
    // Runs after the new value is in place, so that handlers read the new data.
    gamedata::Perform_Event_All(kOtherEvent, event);
}

void UpdateConfigValue(const RValue* value) { Replace(current_config, value, kConfigEvent); }
void UpdateFeedValue(const RValue* value) { Replace(current_subscriptions_data, value, kSubscriptionEvent); }

void UpdateFromText(const char* json, const char* parseError, void (*apply)(const RValue*)) {
    RValue v{};
    if (json == nullptr || !JsonParse(&v, json)) {
        // Freed before the error is raised, so nothing stays behind if VXError does not return
        // here.
        FREE_RValue(&v);
        VXError("%s", parseError);
        return;
    }
    // The parsed value lives only until apply returns; what is to last has to be stored in the
    // wrapper by then.
    apply(&v);
    FREE_RValue(&v);
}

void F_WallpaperSetConfig(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    result.kind = VALUE_UNDEFINED;
    if (!IsArray(&args[0])) {
        VXError("Error in LiveWallpaper config definition. Expected array.");
        return;
    }
    RValue values = NewStruct();
    // Nothing kept has been touched yet, so a bad definition leaves the earlier config in force.
    // An empty array is valid and gives an empty struct.
    if (!AddInitialValueArray(values.pObj, &args[0])) {
        VXError("Error parsing LiveWallpaper initial config.");
        return;
    }
    RValue message = NewStruct();
    message.pObj->Add("type", "config_definition", PROPERTY_ATTRS_ALL);
    message.pObj->Add("value", args[0], PROPERTY_ATTRS_ALL);
    initial_config_definition_json = Encode(message);
    // In place before the event below, whose handlers may ask for the current config.
    Hold(current_config, Wrapper("config", values.pObj));
    // Taken before the event, so that changes made by its handlers do not end up in the text used
    // for a reset.
    initial_config_json = Encode(values);
    gamedata::Perform_Event_All(kOtherEvent, kConfigEvent);
    // Sent after the event, and the values are encoded only at that moment, so the host also gets
    // what the handlers changed. The definition goes first because it describes the values.
    WallpaperSendCurrentConfigDefinition();
    WallpaperSendCurrentConfig();
}

void F_WallpaperSetSubscriptions(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    result.kind = VALUE_UNDEFINED;
    // F_WallpaperSetConfig has no such test: it builds the config and runs its event outside
    // wallpaper mode too, and only the sending is left out.
    if (!g_fDoWallpaper) return;
    bool strings = IsArray(&args[0]);
    // Stops at the first element that is not a string. An empty array passes, while an argument
    // that is no array fails with the same message.
    for (int i = 0; strings && i < LengthOf(&args[0]); ++i)
        strings = KindOf(&args[0].pRefArray->m_Array[i]) == VALUE_STRING;
    if (!strings) {
        VXError("Error in LiveWallpaper subscriptions definition. Array members should be strings.");
        return;
    }
    RValue value = NewStruct();
    value.pObj->Add("subscriber", "win_runner", PROPERTY_ATTRS_ALL);
    value.pObj->Add("subscriptions", args[0], PROPERTY_ATTRS_ALL);
    RValue message = NewStruct();
    message.pObj->Add("type", "subscriptions", PROPERTY_ATTRS_ALL);
    message.pObj->Add("value", value.pObj, PROPERTY_ATTRS_ALL);
    current_subscriptions_json = Encode(message);
    // Drops the data received for the previous subscriptions. No event runs until the host sends
    // new data.
    Hold(current_subscriptions_data, Wrapper("subscription_data", AllocateGenericObject()));
    WallpaperSendCurrentSubscriptions();
}

}  // namespace

// ---- The link ---------------------------------------------------------------

NetworkManager::NetworkManager() = default;
NetworkManager::~NetworkManager() = default;

std::unique_ptr<NetworkManager> NetworkManager::Create() { return std::make_unique<NetworkManager>(); }

// Returns the link to its unconnected state. The reader is cleared because part of a message from
// the old connection would spoil the first one of the next. The ping times stay, so the next
// attempt still waits for the interval.
void NetworkManager::Discard() {
    m_socket.reset();
    m_connected = false;
    m_reader.Clear();
}

void NetworkManager::InitSocket() {
    // Does nothing while a socket exists, connected or still connecting. On any failure the socket
    // is discarded, so callers can tell the outcome from m_socket alone.
    if (m_socket != nullptr) return;
    // The flag is shared with the other socket code, so Startup runs only for whoever comes first.
    if (!g_SocketInitDone) {
        vxSocket::Startup();
        g_SocketInitDone = true;
    }
    m_socket = std::make_unique<vxSocket>(0, 2147483647);
    if (const int r = vxSocket::Init(); r < 0) {
        dbg_csol->Output("Error initializing socket. Error code: %i!\n", r);
        Discard();
        return;
    }
    m_socket->AllocateBuffer(m_bufferSize);
    const int created = m_socket->CreateSocket();
    if (created < 0) {
        dbg_csol->Output("Error initializing socket. Error code: %i!\n", created);
        Discard();
        return;
    }
    dbg_csol->Output("Connecting to %s:%i...\n", m_host.c_str(), m_port);
    // The flag is global and read by other connects, so it is switched on for this one call and
    // put back. Connecting in the background keeps the game from stalling when the host does not
    // answer; Process completes it later.
    const bool wasAsync = g_network_async_connect;
    g_network_async_connect = true;
    const int r = m_socket->Connect(m_host.c_str(), m_port);
    g_network_async_connect = wasAsync;
    if (r < 0) {
        dbg_csol->Output("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", m_host.c_str(), m_port, r,
                         errno);
        Discard();
    }
}

int NetworkManager::Send(const char* data, int length) {
    if (!Connected()) return -1;
    // Added up in 64 bits, so a length near the int limit cannot wrap round and pass the test.
    if (length < 0 || int64_t(length) + 4 > int64_t(m_bufferSize) + 1) {
        dbg_csol->Output("Error sending packet. Error code: %i!\n", -1);
        return -1;
    }
    std::vector<uint8_t> packet(size_t(length) + 4);
    // The prefix counts the text only and not its own four bytes: 10 bytes of text go out as a
    // packet of 14.
    PutWordLE(packet.data(), uint32_t(length));
    if (length > 0) std::memcpy(packet.data() + 4, data, size_t(length));
    const int r = m_socket->Write(packet.data(), int(packet.size()));
    if (r < 0) dbg_csol->Output("Error sending packet. Error code: %i!\n", r);
    return r;
}

void NetworkManager::SendPing() {
    const int64_t now = Timing_Time();
    // This interval also spaces out connection attempts, since InitSocket is called only from
    // here. m_pinged lets the very first call through whatever the clock says.
    if (m_pinged && now - m_lastPing < m_pingInterval) return;
    m_pinged = true;
    // Noted before the attempt, so a failed one also uses up the interval and is not repeated on
    // the next call.
    m_lastPing = now;
    if (m_socket == nullptr) InitSocket();
    // While the connect is still under way the ping waits for it (Process).
    if (m_socket == nullptr || !m_connected) {
        // Remembers the ping only if a connect is really under way; if InitSocket failed there is
        // nothing to wait for.
        m_connectedPingDue = m_socket != nullptr;
        return;
    }
    if (Send(kPingText, int(sizeof kPingText - 1)) < 0) Discard();
}

void NetworkManager::Process() {
    // Comes first because it creates the socket, and it may also discard it, hence the test that
    // follows.
    SendPing();
    if (m_socket == nullptr) return;
    if (!m_connected) {
        const int r = m_socket->ProcessBackgroundConnect();
        // Zero means the connect is still in progress and is asked about again on the next call; a
        // negative result means it failed.
        if (r == 0) return;
        if (r < 0) {
            dbg_csol->Output("Error connecting socket to %s:%i. Error code: %i, errno: %i!\n", m_host.c_str(), m_port,
                             r, errno);
            Discard();
            return;
        }
        m_connected = true;
        if (m_connectedPingDue) {
            // Cleared before sending, so the held ping goes out once per connect.
            m_connectedPingDue = false;
            if (Send(kPingText, int(sizeof kPingText - 1)) < 0) {
                Discard();
                return;
            }
        }
    }
    if (m_socket->Peek() <= 0) return;
    // Reads until nothing more comes (the socket does not wait).
    std::vector<uint8_t> chunk(static_cast<size_t>(m_bufferSize));
    while (m_socket != nullptr) {
        const int r = m_socket->Read(chunk.data(), m_bufferSize, MSG_DONTWAIT);
        dbg_csol->Output("NetworkManager::Process, read %i bytes.\n", r);
        if (r <= 0) break;
        // Reads need not match messages: one read may hold several, or end in the middle of one.
        // The reader gathers the bytes, and an incomplete message stays in it until a later read
        // or call brings the rest.
        m_reader.Append(chunk.data(), size_t(r));
        std::string text;
        for (;;) {
            const MessageReader::Result got = m_reader.Next(&text);
            if (got == MessageReader::Result::NeedMore) break;
            // After a bad length there is no telling where the next message starts, so the stream
            // cannot be picked up again and a new connection is needed.
            if (got == MessageReader::Result::Broken) {
                dbg_csol->Output("NetworkManager::Process, bad message length from the host: closing the link.\n");
                Discard();
                return;
            }
            dbg_csol->Output("NetworkManager::Process, processing message of %i bytes: %s.\n", int(text.size()),
                             text.c_str());
            HandleMessage(text);
            // Handling a message can run game events and so scripts; the link is looked at again
            // before going on.
            if (m_socket == nullptr) return;
        }
    }
}

void NetworkManager::HandleMessage(const std::string& text) {
    RValue packet{};
    if (!JsonParse(&packet, text.c_str())) {
        FREE_RValue(&packet);
        VXError("JSON parse error of packet.");
        return;
    }
    if (!IsStruct(&packet)) {
        FREE_RValue(&packet);
        VXError("Unsupported structure of packet.");
        return;
    }
    const char* type = TextOf(packet.pObj->FindValue("type"));
    const RValue* value = packet.pObj->FindValue("value");
    // A message without a text type becomes an empty kind, matches no branch and is ignored, as
    // are unknown types.
    const std::string kind = type != nullptr ? type : "";
    if (kind == "connected") {
        // The host's values are taken first, so the config sent back below already contains them.
        // A value that is not a struct is passed over here, whereas "config_update" raises an
        // error for it.
        if (value != nullptr && IsStruct(value)) UpdateConfigValue(value);
        WallpaperSendCurrentConfigDefinition();
        WallpaperSendCurrentConfig();
        WallpaperSendCurrentSubscriptions();
    } else if (kind == "config_update") {
        if (value != nullptr) UpdateConfigValue(value);
    } else if (kind == "config_reset") {
        WallpaperResetConfig();
    } else if (kind == "subscription_data") {
        if (value != nullptr) UpdateFeedValue(value);
    }
    // Has to stay last, because type and value point into the packet.
    FREE_RValue(&packet);
}

void InitNetworkManager() {
    // Calling this again keeps the existing manager and its connection.
    if (manager == nullptr) manager = NetworkManager::Create();
}

NetworkManager* GetNetworkManager() { return manager.get(); }

void ProcessWallpaper() {
    if (g_fDoWallpaper && manager != nullptr) manager->Process();
}

void ResetWallpaper() {
    initial_config_definition_json.reset();
    initial_config_json.reset();
    current_subscriptions_json.reset();
    // Emptying the slots through Hold also takes the structs off the collector's roots; clearing
    // the pointers alone would keep them alive.
    Hold(current_config, nullptr);
    Hold(current_subscriptions_data, nullptr);
    manager.reset();
}

// ---- Module operations ------------------------------------------------------

void WallpaperUpdateConfig(const char* json) {
    UpdateFromText(json, "JSON parse error of LiveWallpaper config update.", UpdateConfigValue);
}

void WallpaperUpdateSubscriptionData(const char* json) {
    UpdateFromText(json, "JSON parse error of LiveWallpaper update subscription data.", UpdateFeedValue);
}

void WallpaperResetConfig() {
    if (!initial_config_json) return;
    // Works on a copy, because the update runs an event, and a handler that sets a new config
    // would replace the kept text while it is being passed down.
    const std::string initial = *initial_config_json;
    // Goes through the ordinary update, so the values are parsed into a fresh struct and the
    // config event runs, just as for an update from the host.
    WallpaperUpdateConfig(initial.c_str());
    WallpaperSendCurrentConfig();
}

void WallpaperSendCurrentConfigDefinition() {
    if (initial_config_definition_json) SendText(*initial_config_definition_json);
}
void WallpaperSendCurrentConfig() {
    // Encoded anew for each send, unlike the two kept texts, since the values may have changed
    // since the last one.
    if (current_config != nullptr) SendText(ObjectText(current_config));
}
void WallpaperSendCurrentSubscriptions() {
    if (current_subscriptions_json) SendText(*current_subscriptions_json);
}

VXObjectBase* AllocateGenericObject() {
    // The object is not registered as a root here; one that is to outlast the call has to be held
    // by something, as Hold does for the wrappers.
    RValue made{};
    VXSetInstance(&made);
    JS_GenericObjectConstructor(made, nullptr, nullptr, 0, nullptr);
    return made.pObj;
}

std::unique_ptr<VXObjectBase> AllocateLocalGenericObject() {
    // Here the caller owns the object through the unique_ptr. The constructor runs on this storage
    // through a value that merely points at it, so the object must not be kept in any place that
    // outlives the pointer.
    auto local = std::make_unique<VXObjectBase>(0, int(VALUE_UNSET));
    RValue made{};
    made.kind = VALUE_OBJECT;
    made.pObj = local.get();
    JS_GenericObjectConstructor(made, nullptr, nullptr, 0, nullptr);
    return local;
}

void wallpaper_enable_mouse_input() {}
void wallpaper_disable_mouse_input() {}

void InitWallpaperFunctions() {
    Function_Add("wallpaper_set_config", F_WallpaperSetConfig, 1, false);
    Function_Add("wallpaper_set_subscriptions", F_WallpaperSetSubscriptions, 1, false);
}

// Null before a config is set, and also when the wrapper's value is no longer a struct.
VXObjectBase* CurrentConfigStruct() { return ValueOf(current_config); }
VXObjectBase* CurrentSubscriptionDataStruct() { return ValueOf(current_subscriptions_data); }

}  // namespace Wallpaper

extern "C" {
// Plain C names for callers outside the namespace. A null text is reported as a parse error by
// UpdateFromText.
void wallpaper_update_config(const char* json) { Wallpaper::WallpaperUpdateConfig(json); }
void wallpaper_reset_config() { Wallpaper::WallpaperResetConfig(); }
void wallpaper_update_subscription_data(const char* json) { Wallpaper::WallpaperUpdateSubscriptionData(json); }
}
