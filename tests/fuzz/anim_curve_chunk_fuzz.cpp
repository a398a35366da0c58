// The ACRV chunk reader (AnimCurve_Load, behind the game data loader): the
// input is a whole image whose ACRV chunks are read as the loader reads
// them. Every load either fails with its error or leaves a curve table
// whose count matches its slots, whose names are found again, and whose
// channels sample and evaluate.
#include "tests/fuzz/sequence_fuzz_support.h"

namespace {

void Run(const uint8_t* data, size_t size) {
    using namespace sequences;
    if (size > (1u << 20)) return;
    const std::vector<uint8_t> image(data, data + size);
    const uint8_t* base = image.data();
    const auto length = uint32_t(size);
    try {
        kvfuzz::EachChunk(image, "ACRV", [&](uint32_t p, uint32_t n) { AnimCurve_Load(base, length, p, n); });
        int held = 0;
        for (int i = 0; i < g_AnimCurveManager.SlotCount(); ++i) {
            CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(i);
            if (c == nullptr) continue;
            ++held;
            KV_FUZZ_CHECK(c->m_index == i);
            if (const char* name = AnimCurve_Name(i)) KV_FUZZ_CHECK(AnimCurve_Find(name) <= i);
            kvfuzz::EvaluateCurve(c);
        }
        KV_FUZZ_CHECK(held == g_AnimCurveManager.Count());
    } catch (const SequenceChunkError& e) {
        KV_FUZZ_CHECK(*e.what() != 0);  // the offset may name a place outside the image
    }
    FINALIZE_Sequence_Main();
}

}  // namespace

KV_FUZZ_ENTRY_COLLECTING(Run)
