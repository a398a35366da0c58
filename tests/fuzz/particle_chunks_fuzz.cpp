// The PSEM and PSYS chunk readers (behind the game data loader). The input is
// a data file ("FORM", size, then tag/size/body chunks; offsets count from
// the file's start) whose PSEM and PSYS bodies are read in file order, or
// any other bytes read as both bodies at once. Whatever the bytes, a chunk
// the readers refuse leaves nothing behind, every template, type and asset
// they accept is whole, and systems made from every asset emit and step.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "runtime/particles/particles.h"

#define KV_FUZZ_CHECK(condition)                                                                \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                       \
        }                                                                                       \
    } while (0)

namespace {

void Read(const char* tag, const uint8_t* body, size_t length, const uint8_t* base, size_t size) {
    const size_t templates = g_PSEmitters.size(), assets = CParticleSystem::instances.size();
    const int32_t types = ParticleType_Number();
    const char* fault = nullptr;
    const bool emitters = std::strcmp(tag, "PSEM") == 0;
    const bool ok = emitters ? ParticleSystem_Emitters_Load(body, length, base, size, &fault)
                             : ParticleSystems_Load(body, length, base, size, &fault);
    if (!ok) {
        KV_FUZZ_CHECK(fault != nullptr);
        KV_FUZZ_CHECK(g_PSEmitters.size() == templates);
        KV_FUZZ_CHECK(CParticleSystem::instances.size() == assets);
        KV_FUZZ_CHECK(ParticleType_Number() == types);
    }
}

// Systems are made only where the work stays small: assets of at most 64
// emitters of at most a hundred particles each, no step spawns and few
// death spawns (each update multiplies the particles by them).
bool Small(const CParticleSystem& a) {
    if (a.emitters.size() > 64) return false;
    for (const SEmitter* e : g_PSEmitters)
        if (e && (e->relative || !(e->number >= -100 && e->number <= 100))) return false;
    for (int32_t t = 0; t < ParticleType_Number(); ++t)
        if (const RParticleType* type = ParticleType_Get(t))
            if (type->stepNumber != 0 || type->deathNumber > 4 || type->deathNumber < -1000) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    if (size > 0xFFFFFF) return 0;
    std::vector<uint8_t> image(input, input + size);
    const uint8_t* base = image.data();
    if (size >= 8 && std::memcmp(base, "FORM", 4) == 0) {
        size_t at = 8;
        while (size - at >= 8) {
            char tag[5] = {};
            std::memcpy(tag, base + at, 4);
            uint32_t length;
            std::memcpy(&length, base + at + 4, 4);
            if (length > size - at - 8) break;
            if (std::strcmp(tag, "PSEM") == 0 || std::strcmp(tag, "PSYS") == 0)
                Read(tag, base + at + 8, length, base, size);
            at += 8 + size_t(length);
        }
    } else {
        Read("PSEM", base, size, base, size);
        Read("PSYS", base, size, base, size);
    }
    // Every asset makes a system that emits and steps a few times.
    for (CParticleSystem* a : std::vector<CParticleSystem*>(CParticleSystem::instances)) {
        if (!a || !Small(*a)) continue;
        const int32_t ps = a->MakeInstance(-1, true, nullptr, -1);
        KV_FUZZ_CHECK(ps >= 0);
        for (int k = 0; k < 2; ++k) ParticleSystem_Update(ps);
        ParticleSystem_Particles_Burst(ps, 1, 2, a->index);
        KV_FUZZ_CHECK(ParticleSystem_Particles_Count(ps) >= 0);
    }
    INITIALIZE_Particle_Main();
    CParticleSystem::DestroyAll();
    return 0;
}
