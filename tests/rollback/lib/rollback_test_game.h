#pragma once
// A small deterministic game behind SessionListener, driven as the runtime
// drives a session each frame (idle, local input, synchronize_input, the
// frame, advance_frame), and its non-deterministic twin, which mixes a
// counter it never saves into its state from a given frame on.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "runtime/rollback/lib/session.h"

namespace rbtest {

// A listener's buffers from the heap, counted: what the library still holds.
class CountingListener : public SessionListener {
public:
    unsigned char* allocate_buffer(unsigned size) override {
        ++m_buffers;
        return new unsigned char[size ? size : 1];
    }
    void free_buffer(unsigned char* buffer) override {
        --m_buffers;
        delete[] buffer;
    }
    int liveBuffers() const { return m_buffers; }

private:
    int m_buffers = 0;
};

class TestGame : public CountingListener {
public:
    // The state: the frame number and 8 bytes that every frame's inputs stir.
    struct State {
        int32_t frame = 0;
        uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    };

    TestGame(Session& session, int players, int input_size)
        : m_session(session), m_players(players), m_inputSize(input_size) {}
    // Closes the session first: the library gives its state buffers back.
    ~TestGame() override {
        m_session.close();
        EXPECT_EQ(liveBuffers(), 0) << "state buffers left with the library";
    }

    // From this frame on, every simulated frame also mixes in a counter that
    // the saved state does not hold.
    void BreakDeterminismFrom(int frame, int until = 1 << 30) {
        m_noiseFrom = frame;
        m_noiseUntil = until;
    }

    // One frame as the runtime runs it; the local input goes to `handle`.
    // Returns add_local_input's result.
    int RunFrame(int handle, const std::vector<uint8_t>& local) {
        m_session.idle();
        const int added = m_session.add_local_input(handle, const_cast<uint8_t*>(local.data()), int(local.size()));
        Simulate();
        return added;
    }

    // The frame's inputs from the session, one simulated frame, advance_frame.
    void Simulate() {
        std::vector<uint8_t> inputs(size_t(m_players * m_inputSize));
        int flags = -1;
        EXPECT_EQ(m_session.synchronize_input(inputs.data(), int(inputs.size()), flags), RESULT_OK);
        EXPECT_EQ(flags, 0);
        m_lastInputs = inputs;
        Step(inputs);
        m_session.advance_frame();
    }

    void Step(const std::vector<uint8_t>& inputs) {
        for (size_t i = 0; i < inputs.size(); ++i) {
            uint8_t& b = m_state.bytes[i % 8];
            b = uint8_t(b * 31 + inputs[i] + i);
        }
        for (int i = 0; i < 8; ++i) m_state.bytes[i] = uint8_t(m_state.bytes[i] ^ m_state.bytes[(i + 1) % 8] >> 1);
        if (m_noiseFrom >= 0 && m_state.frame >= m_noiseFrom && m_state.frame <= m_noiseUntil)
            m_state.bytes[0] = uint8_t(m_state.bytes[0] + ++m_noise);
        ++m_state.frame;
    }

    const State& state() const { return m_state; }
    const std::vector<uint8_t>& lastInputs() const { return m_lastInputs; }
    const std::vector<Event>& events() const { return m_events; }
    int eventCount(int code) const {
        int n = 0;
        for (const Event& e : m_events) n += e.code == code;
        return n;
    }
    const std::vector<std::string>& dumps() const { return m_dumps; }
    int diffs() const { return m_diffs; }
    int loads() const { return m_loads; }

    // SessionListener.
    void save_game_state(unsigned char*& state, int& size, unsigned char*& extra, int& extra_size) override {
        size = int(sizeof m_state);
        state = allocate_buffer(unsigned(size));
        std::memcpy(state, &m_state, sizeof m_state);
        extra_size = 4;
        extra = allocate_buffer(4);
        std::memcpy(extra, &m_state.frame, 4);
    }
    void compress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) override {
        out = allocate_buffer(size);
        std::memcpy(out, in, size);
        out_size = size;
    }
    void load_game_state(unsigned char* state, int size, unsigned char* extra, int extra_size) override {
        EXPECT_EQ(size, int(sizeof m_state));
        std::memcpy(&m_state, state, sizeof m_state);
        if (extra) {
            EXPECT_EQ(extra_size, 4);
            int32_t frame = 0;
            std::memcpy(&frame, extra, 4);
            EXPECT_EQ(frame, m_state.frame);
        }
        ++m_loads;
    }
    void decompress_game_state(unsigned char* in, unsigned size, unsigned char*& out, unsigned& out_size) override {
        compress_game_state(in, size, out, out_size);
    }
    void log_game_state(const char* file_name, unsigned char*, int) override { m_dumps.push_back(file_name); }
    void log_game_state_diff(unsigned char*, int, unsigned char*, int) override { ++m_diffs; }
    void advance_frame() override { Simulate(); }
    void on_event(const Event& event) override { m_events.push_back(event); }
    bool is_ready_to_start() override { return true; }

private:
    Session& m_session;
    int m_players = 1;
    int m_inputSize = 1;
    State m_state;
    int m_noiseFrom = -1;
    int m_noiseUntil = 0;
    int m_noise = 0;
    int m_loads = 0;
    int m_diffs = 0;
    std::vector<uint8_t> m_lastInputs;
    std::vector<Event> m_events;
    std::vector<std::string> m_dumps;
};

}  // namespace rbtest
