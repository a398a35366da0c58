// Particle system assets: the PSEM emitter templates (each with a type of its
// own) and the PSYS assets listing them, and systems made from an asset.
#include <cstring>

#include "runtime/particles/particles.h"
#include "runtime/room/layers.h"

std::vector<CParticleSystem*> CParticleSystem::instances;
std::vector<SEmitter*> g_PSEmitters;

int32_t ParticleSystem_CreateWithElement(rooms::CLayerParticleElement* element, bool persistent, int32_t id);

namespace {

// Reads over one chunk body and the whole image, every access checked.
struct Reader {
    const uint8_t* body;
    size_t size;
    const uint8_t* base;
    size_t imageLength;

    bool Word(size_t at, uint32_t& out) const {
        if (at > size || size - at < 4) return false;
        std::memcpy(&out, body + at, 4);
        return true;
    }
    // A record of `length` bytes at an image offset.
    const uint8_t* Record(uint32_t offset, size_t length) const {
        if (offset > imageLength || imageLength - offset < length) return nullptr;
        return base + offset;
    }
    // A text at an image offset: ends before the image does.
    bool Text(uint32_t offset, std::string& out) const {
        if (offset >= imageLength) return false;
        const void* end = std::memchr(base + offset, 0, imageLength - offset);
        if (!end) return false;
        out.assign(reinterpret_cast<const char*>(base + offset));
        return true;
    }
};

uint32_t U32(const uint8_t* r, size_t at) {
    uint32_t v;
    std::memcpy(&v, r + at, 4);
    return v;
}
int32_t I32(const uint8_t* r, size_t at) { return int32_t(U32(r, at)); }
float F32(const uint8_t* r, size_t at) {
    float v;
    std::memcpy(&v, r + at, 4);
    return v;
}

bool Fail(const char** fault, const char* why) {
    if (fault) *fault = why;
    return false;
}

// The table of record offsets: count and offsets within the chunk.
bool Table(const Reader& r, std::vector<uint32_t>& offsets, const char** fault) {
    uint32_t n;
    if (!r.Word(4, n)) return Fail(fault, "particle chunk too short for its count");
    if (n > (r.size - 8) / 4) return Fail(fault, "particle chunk count past the chunk");
    offsets.resize(n);
    for (uint32_t k = 0; k < n; ++k) r.Word(8 + 4ull * k, offsets[k]);
    return true;
}

constexpr size_t kEmitterRecord = 236;

}  // namespace

bool ParticleSystem_Emitters_Load(const uint8_t* body, size_t size, const uint8_t* base, size_t imageLength,
                                  const char** fault) {
    const Reader r{body, size, base, imageLength};
    std::vector<uint32_t> offsets;
    if (!Table(r, offsets, fault)) return false;
    // Every record and text checked before anything is made.
    for (uint32_t off : offsets) {
        if (off == 0) continue;
        const uint8_t* rec = r.Record(off, kEmitterRecord);
        std::string name;
        if (!rec) return Fail(fault, "particle emitter record past the image");
        if (U32(rec, 0) != 0 && !r.Text(U32(rec, 0), name)) return Fail(fault, "particle emitter name past the image");
    }
    for (uint32_t off : offsets) {
        if (off == 0) {
            g_PSEmitters.push_back(nullptr);
            continue;
        }
        const uint8_t* rec = r.Record(off, kEmitterRecord);
        const int32_t t = ParticleType_Create();
        RParticleType& ty = *ParticleType_Get(t);
        ty.sprite = I32(rec, 72);
        ty.shape = I32(rec, 76);
        ty.subimage = TruncInt(F32(rec, 80));
        ty.animate = I32(rec, 84) != 0;
        ty.stretch = I32(rec, 88) != 0;
        ty.randomImage = I32(rec, 92) != 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t c = U32(rec, 96 + 4 * size_t(k));
            ty.colour[k] = int32_t(c);
            ty.alpha[k] = float(c >> 24) / 255.0f;
        }
        ty.colourMode = 2;
        ty.additive = I32(rec, 108) != 0;
        ty.lifeMin = TruncInt(F32(rec, 112));
        ty.lifeMax = TruncInt(F32(rec, 116));
        ty.scaleX = F32(rec, 120);
        ty.scaleY = F32(rec, 124);
        ty.sizeXMin = F32(rec, 128);
        ty.sizeXMax = F32(rec, 132);
        ty.sizeYMin = F32(rec, 136);
        ty.sizeYMax = F32(rec, 140);
        ty.sizeXIncr = F32(rec, 144);
        ty.sizeYIncr = F32(rec, 148);
        ty.sizeXWiggle = F32(rec, 152);
        ty.sizeYWiggle = F32(rec, 156);
        ty.speedMin = F32(rec, 160);
        ty.speedMax = F32(rec, 164);
        ty.speedIncr = F32(rec, 168);
        ty.speedWiggle = F32(rec, 172);
        ty.gravAmount = F32(rec, 176);
        ty.gravDir = F32(rec, 180);
        ty.dirMin = F32(rec, 184);
        ty.dirMax = F32(rec, 188);
        ty.dirIncr = F32(rec, 192);
        ty.dirWiggle = F32(rec, 196);
        ty.angMin = F32(rec, 200);
        ty.angMax = F32(rec, 204);
        ty.angIncr = F32(rec, 208);
        ty.angWiggle = F32(rec, 212);
        ty.angRelative = I32(rec, 216) != 0;
        ty.deathType = I32(rec, 220);
        ty.deathNumber = I32(rec, 224);
        ty.stepType = I32(rec, 228);
        ty.stepNumber = I32(rec, 232);

        auto* e = new SEmitter();
        if (U32(rec, 0) != 0) {
            r.Text(U32(rec, 0), e->name);
            e->hasName = true;
        }
        e->enabled = I32(rec, 4) != 0;
        e->mode = I32(rec, 8);
        e->number = F32(rec, 12);
        e->relative = I32(rec, 16) != 0;
        e->delayMin = F32(rec, 20);
        e->delayMax = F32(rec, 24);
        e->delayUnit = I32(rec, 28);
        e->intervalMin = F32(rec, 32);
        e->intervalMax = F32(rec, 36);
        e->intervalUnit = I32(rec, 40);
        e->distribution = I32(rec, 44);
        e->shape = I32(rec, 48);
        const float cx = F32(rec, 52), cy = F32(rec, 56), w = F32(rec, 60), h = F32(rec, 64);
        e->xMin = cx - w * 0.5f;
        e->xMax = cx + w * 0.5f;
        e->yMin = cy - h * 0.5f;
        e->yMax = cy + h * 0.5f;
        e->type = t;
        g_PSEmitters.push_back(e);
    }
    return true;
}

bool ParticleSystems_Load(const uint8_t* body, size_t size, const uint8_t* base, size_t imageLength,
                          const char** fault) {
    const Reader r{body, size, base, imageLength};
    std::vector<uint32_t> offsets;
    if (!Table(r, offsets, fault)) return false;
    for (uint32_t off : offsets) {
        if (off == 0) continue;
        const uint8_t* rec = r.Record(off, 24);
        if (!rec) return Fail(fault, "particle system record past the image");
        const uint32_t m = U32(rec, 20);
        if (m > (imageLength - off - 24) / 4) return Fail(fault, "particle system emitter list past the image");
        std::string name;
        if (U32(rec, 0) != 0 && !r.Text(U32(rec, 0), name)) return Fail(fault, "particle system name past the image");
    }
    for (uint32_t off : offsets) {
        if (off == 0) {
            CParticleSystem::CreateNull();
            continue;
        }
        CParticleSystem::CreateFromWAD(base + off, base, imageLength);
    }
    return true;
}

CParticleSystem* CParticleSystem::CreateFromWAD(const uint8_t* record, const uint8_t* base, size_t imageLength) {
    const Reader r{record, 24, base, imageLength};
    CParticleSystem* a = Create();
    if (U32(record, 0) != 0) {
        r.Text(U32(record, 0), a->name);
        a->hasName = true;
    }
    a->originX = I32(record, 4);
    a->originY = I32(record, 8);
    a->drawOrder = I32(record, 12);
    a->globalSpace = I32(record, 16) != 0;
    const uint32_t m = U32(record, 20);
    for (uint32_t k = 0; k < m; ++k) a->emitters.push_back(I32(record, 24 + 4 * size_t(k)));
    return a;
}

CParticleSystem* CParticleSystem::Create() {
    auto* a = new CParticleSystem();
    a->index = int32_t(instances.size());
    instances.push_back(a);
    return a;
}

void CParticleSystem::CreateNull() { instances.push_back(nullptr); }

CParticleSystem* CParticleSystem::Get(int32_t index) {
    return index >= 0 && size_t(index) < instances.size() ? instances[size_t(index)] : nullptr;
}

int CParticleSystem::Find(const char* name) {
    if (!name) return -1;
    for (const CParticleSystem* a : instances)
        if (a && a->hasName && a->name == name) return a->index;
    return -1;
}

const char* CParticleSystem::Name(int index) {
    const CParticleSystem* a = Get(index);
    return a && a->hasName ? a->name.c_str() : nullptr;
}

void CParticleSystem::List(std::vector<int>& out) {
    for (const CParticleSystem* a : instances)
        if (a) out.push_back(a->index);
}

bool ParticleSystemAsset_Exists(int32_t index) { return CParticleSystem::Get(index) != nullptr; }

void CParticleSystem::DestroyAll() {
    // The assets scripts built take their templates and types with them; the
    // templates left are the data file's, each with the type made for it.
    for (size_t i = 0; i < instances.size(); ++i) delete instances[i];
    instances.clear();
    instances.shrink_to_fit();
    for (SEmitter* e : g_PSEmitters)
        if (e) {
            ParticleType_Destroy(e->type);
            delete e;
        }
    g_PSEmitters.clear();
    g_PSEmitters.shrink_to_fit();
}

CParticleSystem::~CParticleSystem() {
    if (index >= 0 && size_t(index) < instances.size() && instances[size_t(index)] == this)
        instances[size_t(index)] = nullptr;
    for (int32_t e : ownedEmitters)
        if (e >= 0 && size_t(e) < g_PSEmitters.size()) {
            delete g_PSEmitters[size_t(e)];
            g_PSEmitters[size_t(e)] = nullptr;
        }
    for (int32_t t : ownedTypes) ParticleType_Destroy(t);
}

int32_t CParticleSystem::MakeInstance(int32_t layer, bool persistent, rooms::CLayerParticleElement* element,
                                      int32_t id) {
    const int32_t made = element ? ParticleSystem_CreateWithElement(element, persistent, id)
                                 : ParticleSystem_Create(layer, persistent, id);
    if (made < 0) return -1;
    RParticleSystem* s = g_particleSystemManager.Get(made);
    s->asset = index;
    s->originX = float(originX);
    s->originY = float(originY);
    s->oldToNew = drawOrder == 0;
    s->globalSpace = globalSpace;
    for (size_t k = emitters.size(); k-- > 0;) {
        const int32_t t = emitters[k];
        const SEmitter* from = t >= 0 && size_t(t) < g_PSEmitters.size() ? g_PSEmitters[size_t(t)] : nullptr;
        if (!from) continue;
        const int32_t i = ParticleSystem_Emitter_Create(made);
        SEmitter& e = *g_particleSystemManager.Get(made)->emitters[size_t(i)];
        e.name = from->name;
        e.hasName = from->hasName;
        e.enabled = from->enabled;
        e.mode = from->mode;
        e.number = from->number;
        e.relative = from->relative;
        e.distribution = from->distribution;
        e.shape = from->shape;
        e.xMin = from->xMin;
        e.xMax = from->xMax;
        e.yMin = from->yMin;
        e.yMax = from->yMax;
        e.type = from->type;
        ParticleSystem_Emitter_Delay(made, i, float(from->delayMin), float(from->delayMax), from->delayUnit);
        ParticleSystem_Emitter_Interval(made, i, float(from->intervalMin), float(from->intervalMax),
                                        from->intervalUnit);
        if (e.enabled && e.mode != 0 && !(e.delayLeft > 0)) ParticleSystem_Emitter_Burst(made, i, e.type, e.number);
    }
    return made;
}
