#pragma once
// What peers tell each other of every player's connection: on the wire one
// u32 word (bit 0 disconnected, bits 1-31 the player's generation) and the
// player's last frame.
#include <cstdint>

struct UdpMsg {
    struct connect_status {
        uint32_t disconnected : 1 = 0;
        uint32_t generation : 31 = 0;
        int32_t last_frame = -1;
    };
};
