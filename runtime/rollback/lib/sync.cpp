/*
 * Keeps the game's timeline: one input queue per player, a ring of saved states and the current
 * frame number. Local and remote inputs go into the queues, SynchronizeInputs reads them for the
 * frame about to be simulated, and IncrementFrame steps on and saves. CheckSimulation asks the
 * queues for a wrongly predicted frame and, if there is one, loads that frame's state and replays
 * up to the present through the listener. SyncOnFrame starts a new generation once every active
 * player's input is confirmed, after which inputs of older generations are dropped. Init must come
 * first, since it sets the listener and creates the queues.
 */
#include "runtime/rollback/lib/sync.h"

#include <cstring>

#include "runtime/rollback/lib/rollback_platform.h"

// The sums are kept as unsigned 32-bit values, which wrap exactly as the
// checksum's two's-complement sums do; the folds read them back signed, so
// the right shifts are arithmetic. Four words at a time:
// sum1 += w0 + w1 + w2 + w3 and sum2 += 4 sum1 + 4 w0 + 3 w1 + 2 w2 + w3,
// which is the word-by-word sum.
uint32_t fletcher32_checksum(const unsigned char* data, unsigned long size) {
    // Reads a little-endian word and extends its sign: the bytes 01 80 give 0x8001, which is added
    // as 0xFFFF8001.
    auto word = [](const unsigned char* p) { return uint32_t(int32_t(int16_t(uint16_t(p[0] | (p[1] << 8))))); };
    // Adds the upper half to the lower: 0x12345 becomes 0x1 + 0x2345 = 0x2346.
    auto fold = [](uint32_t sum) {
        const int32_t s = int32_t(sum);
        return uint32_t((s >> 16) + (s & 0xFFFF));
    };
    // Empty data skips all the loops and gives 0xFFFFFFFF.
    uint32_t sum1 = 0xFFFF, sum2 = 0xFFFF;
    unsigned long words = size / 2;
    const unsigned char* p = data;
    while (words) {
        // The sums are folded after each block, so another block length can change the checksum.
        // 800 words run as 360, 360 and 80; as 360 is a multiple of 4, the single-word loop serves
        // only the last block.
        unsigned long block = words > 360 ? 360 : words;
        words -= block;
        for (; block >= 4; block -= 4, p += 8) {
            const uint32_t w0 = word(p), w1 = word(p + 2), w2 = word(p + 4), w3 = word(p + 6);
            // Must come before sum1 changes: the formula needs the value from before these four
            // words.
            sum2 += 4 * sum1 + 4 * w0 + 3 * w1 + 2 * w2 + w3;
            sum1 += w0 + w1 + w2 + w3;
        }
        for (; block; --block, p += 2) {
            sum1 += word(p);
            sum2 += sum1;
        }
        sum1 = fold(sum1);
        sum2 = fold(sum2);
    }
    // An odd last byte counts as a word with a zero upper byte; with 5 bytes, data[4] follows two
    // whole words.
    if (size & 1) {
        sum1 += data[size - 1];
        sum2 += sum1;
    }
    return ((fold(sum2) & 0xFFFF) << 16) | fold(sum1);
}

Sync::Sync(UdpMsg::connect_status* connect_status) : _local_connect_status(connect_status) {}

Sync::~Sync() {
    // The buffers go back through the listener, which must therefore outlive this object.
    for (SavedFrame& slot : _savedstate.frames) FreeSlot(slot);
}

// Returns both buffers and clears the pointers, so a second call frees nothing. The frame,
// generation and checksum stay as they were; a caller that reuses the slot overwrites them.
void Sync::FreeSlot(SavedFrame& slot) {
    if (slot.state && _callbacks) _callbacks->free_buffer(slot.state);
    if (slot.extra && _callbacks) _callbacks->free_buffer(slot.extra);
    slot.state = nullptr;
    slot.extra = nullptr;
    slot.state_size = 0;
    slot.extra_size = 0;
}

void Sync::Init(Config& config) {
    _config = config;
    _callbacks = config.callbacks;
    _framecount = 0;
    _rollback_frames = 0;
    _prediction_limit_hits = 0;
    _rollingback = false;
    _max_prediction_frames = config.num_prediction_frames;
    CreateQueues(config);
}

bool Sync::CreateQueues(Config& config) {
    // Emptied first because resize keeps existing elements, and old queues would survive a second
    // Init.
    _input_queues.clear();
    _input_queues.resize(size_t(config.num_players), InputQueue(4));
    for (int i = 0; i < config.num_players; ++i) _input_queues[size_t(i)].Init(i, config.input_size);
    return true;
}

// Starts one player's queue afresh; the frame counter, the saved states and the other queues stay.
void Sync::ResetQueue(int queue) { Queue(queue).Init(queue, _config.input_size); }

InputQueue& Sync::Queue(int queue) {
    // A bad queue number ends the process here, so numbers from outside must be checked by the
    // caller.
    RB_ASSERT(queue >= 0 && queue < _config.num_players);
    return _input_queues[size_t(queue)];
}

// Finds the lowest confirmed frame among the active players: queues at 12, 9 (inactive) and 10
// give 10. Without an active player it returns -1.
int Sync::GetMinFrameWithAllInputs(const std::vector<bool>& player_is_active) {
    RB_ASSERT(player_is_active.size() == (size_t)_config.num_players);
    bool any = false;
    int result = -1;
    for (int i = 0; i < _config.num_players; ++i) {
        if (!player_is_active[size_t(i)]) continue;
        const int c = _input_queues[size_t(i)].GetLastConfirmedFrame();
        Log("considering last confirmed frame %d reported by queue %d.\n", c, i);
        if (!any || c < result) result = c;
        any = true;
    }
    return result;
}

int Sync::AddLocalInput(int queue, GameInput& input, const std::vector<bool>& player_is_active,
                        std::vector<GameInput>* stored) {
    RB_ASSERT(player_is_active.size() == (size_t)_config.num_players);
    // Cleared before the prediction check, so a refused input leaves the list empty.
    if (stored) stored->clear();
    const int min_frame = GetMinFrameWithAllInputs(player_is_active);
    // With a limit of 8, frame 20 is refused when the slowest player is confirmed up to 12 and
    // accepted at 13. The first condition lets the opening frames pass: at frame 7 with nothing
    // confirmed (-1) the distance is already 8.
    if (_framecount >= _max_prediction_frames && _framecount - min_frame >= _max_prediction_frames) {
        ++_prediction_limit_hits;
        Log("Rejecting input from emulator: reached prediction barrier.\n");
        return RESULT_PREDICTION_LIMIT;
    }
    // IncrementFrame saves only the frames it steps to, so frame 0 is saved here; without this a
    // rollback to frame 0 would fail the check in LoadFrame.
    if (_framecount == 0) SaveCurrentFrame();
    Log("Sending undelayed local frame (%d, %d) to queue %d.\n", _current_generation, _framecount, queue);
    // The caller's generation and frame are overwritten; a local input belongs to the current
    // frame.
    input.generation = _current_generation;
    input.frame = _framecount;
    std::vector<GameInput> added = Queue(queue).AddInput(input);
    if (stored) *stored = std::move(added);
    return RESULT_OK;
}

void Sync::AddRemoteInput(int queue, GameInput& input) {
    // Inputs sent before the last applied SyncOnFrame may still arrive; they belong to a timeline
    // that has been given up.
    if (input.generation < _current_generation) {
        Log("Dropping received input from old generation frame (%d, %d).\n", input.generation, input.frame);
        return;
    }
    Queue(queue).AddInput(input);
}

int Sync::SynchronizeInputs(void* values, int size) {
    RB_ASSERT(size >= _config.num_players * _config.input_size);
    auto* out = static_cast<unsigned char*>(values);
    // Players skipped below keep zeros; their bit in the result tells them from players who press
    // nothing.
    std::memset(out, 0, size_t(size));
    int flags = 0;
    for (int i = 0; i < _config.num_players; ++i) {
        InputQueue& queue = _input_queues[size_t(i)];
        // The last frame received still counts: with last_frame 50, frame 50 uses the player's
        // input and frame 51 sets the flag.
        const bool gone = _local_connect_status && _local_connect_status[i].disconnected &&
                          _local_connect_status[i].last_frame < _framecount;
        if (gone || _framecount < queue.GetFirstValidFrame()) {
            flags |= 1 << i;
            continue;
        }
        GameInput input;
        queue.GetInput(_current_generation, _framecount, &input);
        // Each player has a fixed place: with 2-byte inputs, player index 2 starts at byte 4,
        // whether or not others were skipped.
        std::memcpy(out + i * _config.input_size, input.bits, size_t(_config.input_size));
    }
    return flags;
}

int Sync::GetConfirmedInputs(void* values, int size, int frame) {
    RB_ASSERT(size >= _config.num_players * _config.input_size);
    auto* out = static_cast<unsigned char*>(values);
    std::memset(out, 0, size_t(size));
    int flags = 0;
    for (int i = 0; i < _config.num_players; ++i) {
        if (_local_connect_status && _local_connect_status[i].disconnected &&
            _local_connect_status[i].last_frame < frame) {
            flags |= 1 << i;
            continue;
        }
        GameInput input;
        // Without a confirmed input the bytes stay zero and no flag is set; the flags report
        // disconnection only.
        if (_input_queues[size_t(i)].GetConfirmedInput(frame, &input)) {
            std::memcpy(out + i * _config.input_size, input.bits, size_t(_config.input_size));
        }
    }
    return flags;
}

void Sync::SaveCurrentFrame() {
    SavedFrame& state = _savedstate.frames[Slot(_framecount)];
    // The ring reuses slots, so the buffers of an older frame are returned before the listener
    // fills in new ones.
    FreeSlot(state);
    state.frame = _framecount;
    state.generation = _current_generation;
    // Fills the slot's own fields; the buffers belong to the slot until FreeSlot.
    _callbacks->save_game_state(state.state, state.state_size, state.extra, state.extra_size);
    state.checksum = fletcher32_checksum(state.state, (unsigned long)(state.state_size > 0 ? state.state_size : 0));
    Log("=== Saved frame info %d (size: %d  checksum: %08x).\n", state.frame, state.state_size, state.checksum);
    _savedstate.last_saved_frame = _framecount;
}

void Sync::IncrementFrame() {
    // The step comes before the save, so the state stored under frame N is the one from before N
    // is simulated. Loading N therefore replays N itself.
    _framecount++;
    SaveCurrentFrame();
}

void Sync::LoadFrame(int frame) {
    RB_ASSERT(frame >= 0);
    SavedFrame* state = &_savedstate.frames[Slot(frame)];
    // Fails when a later frame has taken the slot, which keeps a rollback from loading the wrong
    // state.
    RB_ASSERT(state->frame == frame);
    Log("=== Loading frame info %d (size: %d  checksum: %08x).\n", frame, state->state_size, state->checksum);
    RB_ASSERT(state->state && state->state_size);
    _callbacks->load_game_state(state->state, state->state_size, state->extra, state->extra_size);
    _framecount = state->frame;
    _savedstate.last_saved_frame = state->frame;
}

void Sync::CheckSimulation() {
    int seek_to = -1;
    if (!CheckSimulationConsistency(&seek_to)) AdjustSimulation(seek_to);
}

// Returns true when nothing needs replaying and then leaves seek_to alone. Otherwise seek_to is
// the earlier of the first wrong prediction and the frame SyncOnFrame asked for: wrong frames 14
// and 12 with a rerun at 13 give 12.
bool Sync::CheckSimulationConsistency(int* seek_to) {
    int first_incorrect = GameInput::NullFrame;
    for (int i = 0; i < _config.num_players; ++i) {
        const int incorrect = _input_queues[size_t(i)].GetFirstIncorrectFrame();
        Log("considering incorrect frame %d reported by queue %d.\n", incorrect, i);
        if (incorrect != GameInput::NullFrame &&
            (first_incorrect == GameInput::NullFrame || incorrect < first_incorrect)) {
            first_incorrect = incorrect;
        }
    }
    if (first_incorrect == GameInput::NullFrame && _rerun_frame == -1) {
        Log("prediction ok.  proceeding.\n");
        return true;
    }
    Log("rerunning frame. first_incorrect: %d, _rerun_frame: %d.\n", first_incorrect, _rerun_frame);
    if (first_incorrect == GameInput::NullFrame) {
        *seek_to = _rerun_frame;
    } else if (_rerun_frame == -1) {
        *seek_to = first_incorrect;
    } else {
        *seek_to = first_incorrect < _rerun_frame ? first_incorrect : _rerun_frame;
    }
    // The request is used up, so it causes one replay only.
    _rerun_frame = -1;
    return false;
}

void Sync::AdjustSimulation(int seek_to) {
    const int framecount = _framecount;
    // From frame 20 back to 17, count is 3: frames 17, 18 and 19 are simulated again and the
    // counter returns to 20.
    const int count = _framecount - seek_to;
    Log("Reset from: %d, to: %d. Now catching up one frame at the time!\n", framecount, seek_to);
    _rollback_frames += count;
    _rollingback = true;
    LoadFrame(seek_to);
    RB_ASSERT(_framecount == seek_to);
    for (InputQueue& queue : _input_queues) queue.ResetPredictionAfter(seek_to);
    // Cleared so that the loop reacts only to a SyncOnFrame applied during this replay.
    _reset_on_frame = -1;
    for (int i = 0; i < count; ++i) {
        // The listener must finish exactly one frame, ending in Session::advance_frame; the states
        // saved on the way replace the mispredicted ones.
        _callbacks->advance_frame();
        // A sync applied in the replay starts a new generation, so the remaining old frames are
        // not replayed. The counter then stands one past the synced frame, possibly below where it
        // began, which is why the final check is <= and not ==.
        if (_reset_on_frame != -1) {
            RB_ASSERT(_reset_on_frame == _framecount - 1);
            break;
        }
    }
    RB_ASSERT(_framecount <= framecount);
    _rollingback = false;
    Log("---\n");
}

bool Sync::SyncOnFrame(bool apply, const std::vector<bool>& player_is_active) {
    const int min_confirmed_frame = GetMinFrameWithAllInputs(player_is_active);
    Log("SyncOnFrame _framecount: %d, min_confirmed_frame: %d.\n", _framecount, min_confirmed_frame);
    if (min_confirmed_frame < _framecount) {
        // Keeps the first request until CheckSimulationConsistency takes it; the frame is then
        // replayed, so the sync can be tried again.
        if (_rerun_frame == -1) _rerun_frame = _framecount;
        return false;
    }
    Log("SyncOnFrame sync succeeded!.\n");
    // With apply false the call only answers whether the frame is confirmed.
    if (apply) {
        _reset_on_frame = _framecount;
        _last_confirmed_frame = _framecount;
        // Applied at frame 100, the new generation is 101, named after its first frame.
        _current_generation = _framecount + 1;
        for (InputQueue& queue : _input_queues) {
            queue.DiscardFrames(_current_generation, _current_generation);
            queue.ResetPredictionAfter(_framecount);
        }
    }
    return true;
}

void Sync::ResetPredictionAfter(int frame) {
    for (InputQueue& queue : _input_queues) queue.ResetPredictionAfter(frame);
}

void Sync::SetLastAddedFrame(int queue, int frame) { Queue(queue).SetLastAddedFrame(frame); }

void Sync::SetLastAddedGenerationForFrame(int queue, int generation, int frame) {
    Queue(queue).SetLastAddedGenerationForFrame(generation, frame);
}

void Sync::SetFrameDelay(int queue, int frames) { Queue(queue).SetFrameDelay(frames); }
void Sync::AdjustFrameDelay(int queue, int frames) { Queue(queue).AdjustFrameDelay(frames); }
int Sync::GetFrameDelay(int queue) { return Queue(queue).GetFrameDelay(); }

Sync::SavedFrame& Sync::GetLastSavedFrame() {
    // After LoadFrame this is the loaded frame, not the highest one ever saved.
    RB_ASSERT(_savedstate.last_saved_frame >= 0);
    return _savedstate.frames[Slot(_savedstate.last_saved_frame)];
}

// For frames that must be there: a missing one ends the process. FindSavedState returns null
// instead.
Sync::SavedFrame& Sync::GetSavedState(int frame) {
    RB_ASSERT(frame >= 0);
    SavedFrame& state = _savedstate.frames[Slot(frame)];
    RB_ASSERT(state.frame == frame);
    return state;
}

// Stores a copy of a state made elsewhere. It changes neither the current frame nor the last saved
// one; LoadFrame does that, and it refuses a state of size 0.
void Sync::SetSavedState(int generation, int frame, const char* data, int size) {
    RB_ASSERT(frame >= 0 && size >= 0);
    SavedFrame& state = _savedstate.frames[Slot(frame)];
    // Frees the old buffers first, so `data` must not point into this slot. The extra block stays
    // null with size 0.
    FreeSlot(state);
    state.state = _callbacks->allocate_buffer(unsigned(size));
    if (size > 0) std::memcpy(state.state, data, size_t(size));
    state.state_size = size;
    state.frame = frame;
    state.generation = generation;
    state.checksum = fletcher32_checksum(reinterpret_cast<const unsigned char*>(data), (unsigned long)size);
}

const Sync::SavedFrame* Sync::FindSavedState(int frame) const {
    if (frame < 0) return nullptr;
    const SavedFrame& state = _savedstate.frames[Slot(frame)];
    return state.frame == frame && state.state ? &state : nullptr;
}

bool Sync::TryGetChecksum(int frame, int& checksum) {
    if (frame < 0) return false;
    const SavedFrame& state = _savedstate.frames[Slot(frame)];
    // Compares the frame because the slot may hold another one; on false, `checksum` is left
    // unchanged.
    if (state.frame != frame) return false;
    checksum = int(state.checksum);
    return true;
}
