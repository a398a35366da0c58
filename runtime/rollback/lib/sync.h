#pragma once
// The rollback engine of the multi-player back ends: one input queue per
// player, the game states of the last 22 frames with a checksum each, the
// prediction window, and re-simulation from the first wrongly predicted
// frame through the listener.
//
//  Y1. Frame f's state lives in slot f mod 22; a rollback reaches only those
//      22 frames, and the 8-frame prediction window keeps it inside them.
//  Y2. The saved buffers come from the listener's allocate_buffer and go back
//      through its free_buffer when a slot is reused or the Sync is destroyed.
//  Y3. A synchronisation point at frame f (every player's input confirmed to
//      f) starts generation f + 1: local inputs and new states carry it, and
//      older-generation inputs are discarded from the queues.
//  Y4. The disconnect flags returned with inputs: bit i set means player i
//      is disconnected (or joins later) and its bytes are zero.
#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/rollback/lib/input_queue.h"
#include "runtime/rollback/lib/network/udp_msg.h"
#include "runtime/rollback/lib/session_types.h"

// Fletcher-32 over little-endian signed 16-bit words in blocks of 360, a
// last odd byte added unsigned; the sums wrap as 32-bit two's complement.
uint32_t fletcher32_checksum(const unsigned char* data, unsigned long size);

class Sync {
public:
    struct Config {
        SessionListener* callbacks = nullptr;
        int num_prediction_frames = 0;
        int num_players = 0;
        int input_size = 0;
    };
    struct SavedFrame {
        unsigned char* state = nullptr;
        int state_size = 0;
        unsigned char* extra = nullptr;
        int extra_size = 0;
        int frame = 0;
        int generation = 0;
        uint32_t checksum = 0;
    };
    struct SavedState {
        SavedFrame frames[MAX_SAVED_STATES];
        int last_saved_frame = -1;
    };

    // `connect_status`: the owner's table of one record per player, or null.
    explicit Sync(UdpMsg::connect_status* connect_status);
    virtual ~Sync();
    Sync(const Sync&) = delete;
    Sync& operator=(const Sync&) = delete;

    void Init(Config& config);
    bool CreateQueues(Config& config);
    void ResetQueue(int queue);

    // RESULT_OK with the inputs the queue stored, or RESULT_PREDICTION_LIMIT.
    int AddLocalInput(int queue, GameInput& input, const std::vector<bool>& player_is_active,
                      std::vector<GameInput>* stored);
    void AddRemoteInput(int queue, GameInput& input);
    // Fills num_players x input_size bytes; returns the disconnect flags (Y4).
    int SynchronizeInputs(void* values, int size);
    int GetConfirmedInputs(void* values, int size, int frame);
    int GetMinFrameWithAllInputs(const std::vector<bool>& player_is_active);

    void IncrementFrame();
    void SaveCurrentFrame();
    void LoadFrame(int frame);
    void CheckSimulation();
    bool CheckSimulationConsistency(int* seek_to);
    void AdjustSimulation(int seek_to);
    bool SyncOnFrame(bool apply, const std::vector<bool>& player_is_active);
    void ResetPredictionAfter(int frame);

    void SetStartFrame(int frame) { _framecount = frame; }
    void SetStartGeneration(int generation) { _current_generation = generation; }
    void SetLastConfirmedFrame(int frame) { _last_confirmed_frame = frame; }
    int GetLastConfirmedFrame() const { return _last_confirmed_frame; }
    int GetFrameCount() const { return _framecount; }
    int GetCurrentGeneration() const { return _current_generation; }
    bool InRollback() const { return _rollingback; }
    int GetRollbackFrames() const { return _rollback_frames; }
    int GetPredictionLimitHits() const { return _prediction_limit_hits; }
    void SetLastAddedFrame(int queue, int frame);
    void SetLastAddedGenerationForFrame(int queue, int generation, int frame);
    void SetFrameDelay(int queue, int frames);
    void AdjustFrameDelay(int queue, int frames);
    int GetFrameDelay(int queue);
    InputQueue& Queue(int queue);

    SavedFrame& GetLastSavedFrame();
    int GetLastSavedFrameNumber() const { return _savedstate.last_saved_frame; }
    SavedFrame& GetSavedState(int frame);
    // The saved slot of `frame`, or null when it is no longer (or not yet) saved.
    const SavedFrame* FindSavedState(int frame) const;
    // Stores a state received from elsewhere (no extra block).
    void SetSavedState(int generation, int frame, const char* data, int size);
    bool TryGetChecksum(int frame, int& checksum);

private:
    static int Slot(int frame) { return frame % MAX_SAVED_STATES; }
    void FreeSlot(SavedFrame& slot);

    SessionListener* _callbacks = nullptr;
    SavedState _savedstate;
    Config _config;
    bool _rollingback = false;
    int _last_confirmed_frame = -1;
    int _current_generation = 0;
    int _reset_on_frame = -1;
    int _rerun_frame = -1;
    int _framecount = 0;
    int _max_prediction_frames = 0;
    int _rollback_frames = 0;
    int _prediction_limit_hits = 0;
    std::vector<InputQueue> _input_queues;
    UdpMsg::connect_status* _local_connect_status = nullptr;
};
