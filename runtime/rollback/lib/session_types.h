#pragma once
// The rollback library's shared vocabulary: limits, players, events, result
// codes, statistics and the listener through which the library calls back
// into the game.
//
//  S1. Player numbers are 1-based where the game names a player (Player,
//      AddPlayer); handles and the players of events are 0-based. A spectator
//      of a peer-to-peer session is numbered 1000 + its spectator index.
//  S2. Every operation returns a signed result code (RESULT_*); the library
//      throws nothing.
//  S3. The listener is called synchronously from inside the library's own
//      operations, on the caller's thread. Buffers it hands over come from its
//      allocate_buffer and go back through its free_buffer.
#include <cstdint>
#include <cstring>
#include <vector>

constexpr int UDP_MSG_MAX_PLAYERS = 4;
constexpr int MAX_SPECTATORS = 32;
constexpr int GAMEINPUT_MAX_BYTES = 30;  // bytes of one input record (all players)
constexpr int GAMEINPUT_MAX_PLAYERS = 1;
constexpr int MAX_PREDICTION_FRAMES = 8;
constexpr int INPUT_QUEUE_LENGTH = 128;
constexpr int MAX_SAVED_STATES = 22;
constexpr int MAX_PLAYER_PREFS_BYTES = 800;
constexpr int SPECTATOR_PLAYER_BASE = 1000;
// Frame numbers a peer or the relay may name: beyond them (207 days at 60
// frames a second) the arithmetic on frames would overflow, so they are refused.
constexpr int MAX_FRAME_NUMBER = 1 << 30;

enum PlayerType : int32_t { PLAYERTYPE_LOCAL = 0, PLAYERTYPE_REMOTE = 1, PLAYERTYPE_SPECTATOR = 2 };

struct Player {
    int32_t type = PLAYERTYPE_LOCAL;
    int32_t player_num = 0;  // 1-based (S1)
    uint32_t address = 0;    // IPv4, network byte order
    uint16_t port = 0;       // host byte order
};

enum ResultCode : int32_t {
    RESULT_OK = 0,
    RESULT_FAILED = -1,
    RESULT_NO_SESSION = 1,
    RESULT_INVALID_PLAYER = 3,
    RESULT_PREDICTION_LIMIT = 4,
    RESULT_UNSUPPORTED = 5,
    RESULT_NOT_SYNCHRONIZED = 6,
    RESULT_IN_ROLLBACK = 7,
    RESULT_PLAYER_DISCONNECTED = 9,
    RESULT_TOO_MANY_SPECTATORS = 10,
    RESULT_INVALID_REQUEST = 11,
    RESULT_FRAME_NOT_CONFIRMED = 12,
    RESULT_INVALID_TOKEN = 13,
    RESULT_PREFS_TOO_LARGE = 14,
};

enum EventCode : int32_t {
    PEER_CONNECTED = 1000,
    PEER_SYNC_PROGRESS = 1001,
    PEER_SYNCED = 1002,
    SESSION_RUNNING = 1003,
    PEER_DISCONNECTED = 1004,
    WAIT_RECOMMENDED = 1005,
    PEER_INTERRUPTED = 1006,
    PEER_RESUMED = 1007,
    ROOM_FULL = 1008,
    SEAT_ASSIGNED = 1009,
    CLIENT_REJECTED = 1010,
    PROTOCOL_UNSUPPORTED = 1011,
    GAME_ENDED = 1012,
    CHAT_RECEIVED = 1013,
    PREFS_RECEIVED = 1014,
    LATENCY_TOO_HIGH = 1015,
    PLAYER_JOINED = 1016,
};

// What SessionListener::on_event receives: the code and the fields of that
// code (the other union members are zero). Texts are zero-terminated.
struct Event {
    Event() { std::memset(&u, 0, sizeof u); }

    int32_t code = 0;
    union {
        struct {
            int32_t player;
        } player;  // PEER_CONNECTED, PEER_SYNCED, PEER_DISCONNECTED, PEER_RESUMED
        struct {
            int32_t player, count, total;
        } sync_progress;
        struct {
            int32_t frames;
        } wait;
        struct {
            int32_t player, disconnect_timeout;  // milliseconds until the disconnection
        } interrupted;
        struct {
            int32_t player, num_players, frame;  // frame < 0: joins from the start
        } seat_assigned;
        struct {
            uint8_t reason;
            char text[256];
        } protocol_unsupported;
        struct {
            char text[256];
        } game_ended;
        struct {
            int32_t sender, addressee;  // addressee -1: everyone
            char text[128];
        } chat;
        struct {
            int32_t player;
            uint32_t size;
            uint8_t data[MAX_PLAYER_PREFS_BYTES];
        } prefs;
        struct {
            int32_t player, frame;
        } player_joined;
    } u;
};

// One remote player's connection figures.
struct NetworkStats {
    int32_t send_queue_len = 0;  // pending output frames
    int32_t recv_queue_len = 0;  // always 0
    int32_t ping = 0;            // round trip, milliseconds
    int32_t kbps_sent = 0;       // kilobytes per second
    int32_t local_frame_advantage = 0;
};

struct PeerStats {
    int32_t player = 0;
    int32_t local_frame_advantage = 0;
    int32_t ping = 0;  // milliseconds
    int32_t remote_fps = 0;
    int32_t remote_frame_delay = 0;
};

// The session's statistics, refreshed by Session::idle.
struct Stats {
    int32_t kbits_sent_per_sec = 0;
    int32_t kbits_received_per_sec = 0;
    int32_t packets_sent_per_sec = 0;
    int32_t packets_received_per_sec = 0;
    int32_t fps = 0;  // average of the last 10 samples
    int32_t rollback_frames = 0;
    int32_t local_frame_delay = 0;
    int32_t waited_frames = 0;
    int32_t prediction_limit_hits = 0;
    int32_t relay_ping = 0;  // milliseconds
    int32_t local_player = -1;
    int32_t peer_count = 0;
    int32_t state_instance_bytes = 0;  // written by the runtime's save
    int32_t state_instance_count = 0;  // written by the runtime's save
    std::vector<PeerStats> peers;      // peer_count records, existing endpoints first
};

// The game's side (S3).
class SessionListener {
public:
    virtual ~SessionListener() = default;
    // Fills two buffers from allocate_buffer: the state image and an extra
    // block handed back unchanged on load. The library owns both afterwards.
    virtual void save_game_state(unsigned char*& state, int& size, unsigned char*& extra, int& extra_size) = 0;
    virtual void compress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) = 0;
    // `extra` may be null with size 0.
    virtual void load_game_state(unsigned char* state, int size, unsigned char* extra, int extra_size) = 0;
    virtual void decompress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) = 0;
    virtual void log_game_state(const char* file_name, unsigned char* state, int size) = 0;
    virtual void log_game_state_diff(unsigned char* a, int a_size, unsigned char* b, int b_size) = 0;
    virtual unsigned char* allocate_buffer(unsigned size) = 0;
    virtual void free_buffer(unsigned char* buffer) = 0;
    // Re-simulates one frame: synchronize_input, the frame, Session::advance_frame.
    virtual void advance_frame() = 0;
    virtual void on_event(const Event& event) = 0;
    virtual bool is_ready_to_start() = 0;
};
