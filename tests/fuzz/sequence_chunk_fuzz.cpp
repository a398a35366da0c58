// The SEQN chunk reader (Sequence_Load, behind the game data loader) and the
// sequence record that sprite entries embed (LoadSequence): the input is a
// whole image; its ACRV and SEQN chunks are read as the loader reads them,
// and the input is also read as one bare sequence record at offset 4. Every
// load either fails with its error or leaves sequences whose tracks are of
// real classes, whose stores are sorted, whose links and nestings end, and
// whose curves evaluate.
#include "tests/fuzz/sequence_fuzz_support.h"

namespace {

void Run(const uint8_t* data, size_t size) {
    using namespace sequences;
    if (size > (1u << 20)) return;
    // Exactly the input's bytes, so the sanitizer sees any read past them.
    const std::vector<uint8_t> image(data, data + size);
    const uint8_t* base = image.data();
    const auto length = uint32_t(size);
    try {
        kvfuzz::EachChunk(image, "ACRV", [&](uint32_t p, uint32_t n) { AnimCurve_Load(base, length, p, n); });
        kvfuzz::EachChunk(image, "SEQN", [&](uint32_t p, uint32_t n) { Sequence_Load(base, length, p, n); });
        for (int i = 0; i < g_SequenceManager.SlotCount(); ++i)
            if (CSequence* s = g_SequenceManager.GetSequenceFromID(i)) kvfuzz::CheckSequence(s);
        Sequence_Prepare();
    } catch (const SequenceChunkError& e) {
        KV_FUZZ_CHECK(*e.what() != 0);  // the offset may name a place outside the image
    }
    // The sprite entry's block: a record after one skipped word.
    if (size >= 4) {
        auto* s = new CSequence();
        try {
            const uint32_t end = LoadSequence(s, base, length, 4);
            KV_FUZZ_CHECK(end <= length);
            kvfuzz::CheckSequence(s);
        } catch (const SequenceChunkError& e) {
            KV_FUZZ_CHECK(*e.what() != 0);  // the offset may name a place outside the image
        }
    }
    FINALIZE_Sequence_Main();
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
