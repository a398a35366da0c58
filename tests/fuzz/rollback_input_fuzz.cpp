// Input streams as a peer sends them: a run of delta-encoded inputs decoded
// in place, as the receiver does, into inputs of every size, with the
// decoded values applied and stepped over.
// Layout: byte 0 picks the size (1 ... 30), byte 1's low bit the first
// decode's apply flag, the next `size` bytes the reference, the rest the
// stream. Properties: a decode that fails leaves the input as it was; apply
// on and off consume the same bits and agree on failure; bytes beyond the
// size stay zero; what decoded re-encodes against its reference and decodes
// back to itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/rollback/lib/bitvector.h"
#include "runtime/rollback/lib/game_input.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool SameInput(const GameInput& a, const GameInput& b) {
    return a.generation == b.generation && a.frame == b.frame && a.size == b.size &&
           std::memcmp(a.bits, b.bits, sizeof a.bits) == 0;
}

// Our encoding of `input` against `reference` decodes back to `input`.
void CheckRoundTrip(const GameInput& input, const GameInput& reference) {
    unsigned char buffer[64] = {};
    BitVectorWriter writer(buffer, sizeof buffer * 8);
    GameInputCompressor::EncodeGameInput(input, reference, writer);
    GameInput back = reference;
    BitVectorReader reader(buffer, writer.GetOffset());
    KV_FUZZ_CHECK(GameInputCompressor::DecodeGameInput(back, reader, true));
    KV_FUZZ_CHECK(reader.GetOffset() == writer.GetOffset());
    KV_FUZZ_CHECK(std::memcmp(back.bits, input.bits, sizeof back.bits) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const int input_size = data[0] % GameInput::Capacity + 1;
    bool apply = data[1] & 1;
    if (size < size_t(2 + input_size)) return 0;
    GameInput input;
    input.init(reinterpret_cast<const char*>(data + 2), input_size);
    input.frame = 7;
    const uint8_t* stream = data + 2 + input_size;
    const size_t stream_bytes = size - 2 - size_t(input_size);
    if (stream_bytes > (1u << 20)) return 0;
    const uint32_t bits = uint32_t(stream_bytes * 8);
    BitVectorReader reader(stream, bits);
    BitVectorReader twin(stream, bits);
    for (int count = 0; count < 100000; ++count) {
        const GameInput before = input;
        GameInput stepped = input;
        const bool ok = GameInputCompressor::DecodeGameInput(input, reader, apply);
        const bool stepped_ok = GameInputCompressor::DecodeGameInput(stepped, twin, !apply);
        KV_FUZZ_CHECK(ok == stepped_ok);
        if (!ok) {
            KV_FUZZ_CHECK(SameInput(input, before));
            KV_FUZZ_CHECK(SameInput(stepped, before));
            break;
        }
        KV_FUZZ_CHECK(reader.GetOffset() == twin.GetOffset());
        // The one that applied holds the result; the other stayed the reference.
        GameInput& applied = apply ? input : stepped;
        const GameInput& kept = apply ? stepped : input;
        KV_FUZZ_CHECK(SameInput(kept, before));
        for (int i = input_size; i < GameInput::Capacity; ++i) KV_FUZZ_CHECK(applied.bits[i] == 0);
        CheckRoundTrip(applied, before);
        input = applied;
        if (reader.GetOffset() >= bits) break;
        apply = !apply;
    }
    return 0;
}
