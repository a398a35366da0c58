/*
 * Delivers the pending async events under a recorder and turns each recorded one into a pair that
 * tests can compare.
 */
#pragma once
// The gamepad connection events delivered now, as (event_type, pad_index).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/async_event_support.h"

namespace kvtest {

using PadEvents = std::vector<std::pair<std::string, int>>;

inline PadEvents DeliverPadEvents() {
    // Must exist before DeliverAll, since the loop reads what it recorded.
    asynctest::EventRecorder recorder;
    asynctest::DeliverAll();
    PadEvents out;
    for (const asynctest::Event& e : recorder.events) {
        // EXPECT, as ASSERT cannot be used in a function returning a value; a mismatched event is
        // still listed.
        EXPECT_EQ(e.subtype, ASYNC_EVENT_SYSTEM);
        out.emplace_back(e.values.Text("event_type"), int(e.values.Real("pad_index")));
    }
    return out;
}

}  // namespace kvtest
