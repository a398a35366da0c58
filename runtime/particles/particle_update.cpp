// Emission into an emitter's region, the start values of a particle, and
// one step of a system: life and death with their spawns, motion, shape,
// colour and frame, and the emitters' delay and interval timers.
#include <cmath>

#include "runtime/core/console.h"
#include "runtime/core/random.h"
#include "runtime/debug/profiler/profiler.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/particles/particles.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/script/call/error.h"
#include "runtime/skeleton/sk_runtime.h"
#include "runtime/skeleton/skeleton_sprite.h"

// Emits particles into pooled per-emitter records and advances them one step at a time.
// ParticleSystem_Update first rebuilds the system's matrix, which global-space emission reads,
// then runs HandleLife, HandleMotion and HandleShape on an emitter before its timers, so particles
// from a timer's burst are first aged in the next update. Emission goes through Reserve,
// NextRecord and CreateParticle, and the caller raises the emitter's count once the record is
// filled. Random values come from the shared generator, so the number and order of draws affect
// what later code gets.
double ParticleTimer_Draw(double min, double max, int32_t unit, bool interval);

namespace {

constexpr float kDegToRad = 3.1415927f / 180.0f;

double Uniform() { return fVXRandom(1); }

// The distribution draw in [0, 1].
double Distributed(int32_t d) {
    // Distributions 1 and 2 share a bell curve cut at three deviations: e is uniform over -3 to 3
    // and kept with probability exp(-e*e/2), otherwise drawn again.
    if (d != 1 && d != 2) return Uniform();
    float e;
    for (;;) {
        e = float((Uniform() - 0.5) * 6);
        const float p = std::exp(-0.5f * e * e);
        if (Uniform() < double(p)) break;
    }
    // Distribution 1 puts the peak in the middle; 2 wraps the negative half round, so values crowd
    // both ends and thin out at 0.5. For e = -0.6, 1 gives 2.4 / 6 = 0.4 and 2 gives 5.4 / 6 =
    // 0.9.
    if (d == 1) return (e + 3) * 0.16666667f;
    return (e < 0 ? e + 6 : e) * 0.16666667f;
}

// An empty or reversed range returns min and takes no random draw.
float Range(float min, float max) {
    const double d = double(max) - double(min);
    return d > 0 ? float(double(min) + d * Uniform()) : min;
}

// Returns the record just past the live ones without counting it; until the caller raises count,
// another call returns the same record. A reused record still holds its former particle's values.
RParticle& NextRecord(SEmitter& e) {
    if (size_t(e.count) + 1 >= e.particles.size()) e.particles.resize(size_t(e.count) + 101, nullptr);
    RParticle*& slot = e.particles[size_t(e.count)];
    if (!slot) slot = new RParticle{};
    return *slot;
}

// Grows for count + n reaching or passing the capacity.
void Reserve(SEmitter& e, int32_t n) {
    // The vector grows by pointers only, so existing records keep their addresses. The new slots
    // are null until NextRecord fills them.
    if (size_t(e.count) + size_t(n) >= e.particles.size()) e.particles.resize(size_t(e.count) + size_t(n) + 100);
}

// The count a spawn number makes: a negative number is one particle with a
// chance of 1 in its size.
int32_t SpawnCount(int32_t n) {
    if (n >= 0) return n;
    // For n = -4 a draw of 0.2 gives 0.8, truncated to 0, so one particle; a draw of 0.3 gives
    // 1.2, so none.
    return int32_t(double(-n) * Uniform()) == 0 ? 1 : 0;
}

void Spawn(RParticleSystem& s, SEmitter& e, float x, float y, int32_t type, int32_t n) {
    if (n <= 0) return;
    Reserve(e, n);
    for (int32_t k = 0; k < n; ++k) {
        RParticle& p = NextRecord(e);
        CreateParticle(s, x, y, type, p);
        ++e.count;
    }
}

// Triangle wave over t from 0 to 4: -1 at 0, 0 at 1, 1 at 2, and back to -1 at 4.
float Tri(float t) { return (t > 2 ? 4 - t : t) - 1; }

// Particles spawned during the pass are visited in it and age at once, but
// spawn nothing until the next pass: a type whose death spawns die at once
// (a life of 0 or 1) would otherwise spawn without end within one pass.
void HandleLife(RParticleSystem& s, SEmitter& e) {
    // The count before any spawning separates particles that may spawn in this pass from those
    // born in it.
    const int32_t before = e.count;
    for (int32_t i = 0; i < e.count; ++i) {
        RParticle* p = e.particles[size_t(i)];
        // Age rises before the test, so a particle with a life of 1 dies in its first pass.
        ++p->age;
        const RParticleType* t = i < before ? ParticleType_Get(p->type) : nullptr;
        if (p->age >= p->life) {
            p->alive = false;
            if (t) {
                const int32_t type = t->deathType;
                const int32_t n = SpawnCount(t->deathNumber);
                const float x = p->x, y = p->y;
                Spawn(s, e, x, y, type, n);
            }
        }
        p = e.particles[size_t(i)];
        t = i < before ? ParticleType_Get(p->type) : nullptr;
        // A particle that died above makes no step spawn, only its death spawn.
        if (p->alive && t) {
            const int32_t n = SpawnCount(t->stepNumber);
            // A type that spawned itself every step would multiply without end, so this is
            // reported and nothing is made. Death spawns of the same type are allowed.
            if (n > 0 && t->stepType == p->type) {
                VXError("Error: a particle cannot spawn another of the same type");
            } else {
                const int32_t type = t->stepType;
                const float x = p->x, y = p->y;
                Spawn(s, e, x, y, type, n);
            }
        }
    }
    int32_t live = 0;
    for (int32_t i = 0; i < e.count; ++i) {
        RParticle* p = e.particles[size_t(i)];
        if (!p->alive) continue;
        // The record's contents are copied, not its pointer: swapping in the pointer would leave
        // two slots sharing one record. As live never passes i, no unread particle is overwritten
        // and birth order is kept.
        if (live != i) *e.particles[size_t(live)] = *p;
        ++live;
    }
    e.count = live;
}

void HandleMotion(SEmitter& e) {
    for (int32_t i = 0; i < e.count; ++i) {
        RParticle& p = *e.particles[size_t(i)];
        const RParticleType* t = ParticleType_Get(p.type);
        if (!t) continue;
        p.xPrevious = p.x;
        p.yPrevious = p.y;
        p.speed = std::max(0.0f, p.speed + t->speedIncr);
        p.direction += t->dirIncr;
        p.angle += t->angIncr;
        // Gravity is added as a vector, then turned back into direction and speed, so it builds up
        // from step to step. Vertical parts are negated because y grows downwards while angles
        // turn counter-clockwise.
        if (t->gravAmount != 0) {
            const float g = t->gravAmount;
            const float vx = p.speed * std::cos(p.direction * kDegToRad) + g * std::cos(t->gravDir * kDegToRad);
            const float vy = -(p.speed * std::sin(p.direction * kDegToRad) + g * std::sin(t->gravDir * kDegToRad));
            Vector_To_Direction(vx, vy, &p.direction, &p.speed);
        }
        // The wiggles repeat every 24 and 20 steps; the seed shifts the phase so that particles
        // born together do not sway in unison.
        const float t1 = float((p.age + 3 * p.seed) % 24) / 6.0f;
        const float t2 = float((p.age + 4 * p.seed) % 20) / 5.0f;
        // Wiggle affects only this step's movement; the stored direction and speed stay free of
        // it, so it does not accumulate.
        const float d = p.direction + Tri(t1) * t->dirWiggle;
        const float sp = p.speed + Tri(t2) * t->speedWiggle;
        p.x += sp * std::cos(d * kDegToRad);
        p.y -= sp * std::sin(d * kDegToRad);
    }
}

float FirstAnimationLength(const CSprite* sprite) {
    const CSkeletonSprite* skeleton = sprite->m_pSkeleton;
    if (!skeleton || !skeleton->m_skeletonData || skeleton->m_skeletonData->animations.empty()) return 0;
    return skeleton->m_skeletonData->animations.front()->duration;
}

void HandleShape(SEmitter& e) {
    for (int32_t i = 0; i < e.count; ++i) {
        RParticle& p = *e.particles[size_t(i)];
        const RParticleType* t = ParticleType_Get(p.type);
        if (!t) continue;
        p.sizeX = std::max(0.0f, p.sizeX + t->sizeXIncr);
        p.sizeY = std::max(0.0f, p.sizeY + t->sizeYIncr);
        Compute_Color(p);
        // a runs from 0 to 2 over the life, with the middle alpha reached at 1. At age 25 of 100,
        // a = 0.5 mixes the first two alphas equally; at age 75, a = 1.5 mixes the last two.
        const float a = p.life > 0 ? 2.0f * float(p.age) / float(p.life) : 1.0f;
        p.alpha = a < 1 ? (1 - a) * t->alpha[0] + a * t->alpha[1] : (2 - a) * t->alpha[1] + (a - 1) * t->alpha[2];
        CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Data(t->sprite) : nullptr;
        if (!sprite || sprite->m_numFrames < 1) continue;
        const bool skeleton = sprite->m_type == SPRITE_TYPE_SKELETON;
        if (!t->animate) {
            p.image = float(p.subimage);
        } else if (t->stretch) {
            // A skeleton sprite is stretched over the length of its
            // skeleton's first animation (none: the image stays at the start).
            const float f = skeleton ? FirstAnimationLength(sprite) : float(sprite->m_numFrames);
            // HandleLife has removed particles whose age reached their life, so life is not 0
            // here. With 10 frames and a life of 50, age 25 adds 5 to the start image.
            p.image = float(p.subimage) + float(p.age) * f / float(p.life);
        } else {
            // An ordinary sprite advances one frame per step, a skeleton by 1 / GetFPS(), and not
            // at all when that rate is not positive.
            const double r = skeleton ? g_GameTimer.GetFPS() : 1.0;
            if (r > 0) p.image += float(1.0 / r);
        }
    }
}

// Unit 1 counts updates; any other unit counts scaled elapsed time, a delta of 16667 giving about
// 0.0167.
double StepOf(int32_t unit) { return unit == 1 ? 1.0 : double(float(double(g_KVL_DeltaTime) * 1e-6)); }

}  // namespace

float MyRandom(float min, float max, int32_t distribution) {
    const float d = max - min;
    if (d <= 0) return min;
    return float(min + Distributed(distribution) * d);
}

void Vector_To_Direction(float x, float y, float* direction, float* length) {
    float dir;
    if (x != 0) {
        const float a = std::atan2(y, x) * (180.0f / 3.1415927f);
        // With y downwards, (1, 1) has an atan2 of 45 and becomes 315, while (1, -1) becomes 45.
        dir = a <= 0 ? -a : 360 - a;
    } else {
        // A zero vector also lands here and gets direction 90 with length 0.
        dir = y > 0 ? 270.0f : 90.0f;
    }
    // Keeps the result below 360: for a tiny positive a, 360 - a can round to exactly 360, which
    // becomes 0.
    dir -= 360.0f * std::floor(dir / 360.0f);
    *direction = dir;
    *length = std::sqrt(x * x + y * y);
}

void Direction_To_Vector(float direction, float length, float* x, float* y) {
    *x = std::cos(direction * kDegToRad) * length;
    *y = -std::sin(direction * kDegToRad) * length;
}

void CreateParticle(RParticleSystem& s, float x, float y, int32_t type, RParticle& p) {
    const RParticleType* t = ParticleType_Get(type);
    // With a missing type the record is left untouched, so callers on the emission paths test the
    // type first.
    if (!t) return;
    p.alive = true;
    p.type = type;
    p.x = p.xPrevious = x;
    p.y = p.yPrevious = y;
    p.speed = Range(t->speedMin, t->speedMax);
    p.direction = Range(t->dirMin, t->dirMax);
    p.angle = Range(t->angMin, t->angMax);
    p.life = TruncInt(Range(float(t->lifeMin), float(t->lifeMax)));
    p.age = 0;
    p.colourMode = t->colourMode;
    for (int k = 0; k < 6; ++k) p.colour[k] = t->colour[k];
    // Needs the colour mode, colours, age and life already in the record, since the record is all
    // it receives.
    Compute_Color(p);
    p.alpha = t->alpha[0];
    // One draw serves both axes, so width and height vary together: with X 1 to 3 and Y 2 to 4,
    // 0.5 gives 2 by 3.
    const double r = Uniform();
    p.sizeX = float(t->sizeXMin + r * (double(t->sizeXMax) - t->sizeXMin));
    p.sizeY = float(t->sizeYMin + r * (double(t->sizeYMax) - t->sizeYMin));
    p.subimage = t->randomImage ? VXRandom(10000) : t->subimage;
    p.image = float(p.subimage);
    // In global space the particle leaves the system's matrix behind, so the matrix's rotation is
    // added to its direction at birth.
    if (s.globalSpace) p.direction += std::atan2(s.matrix.m[4], s.matrix.m[0]) * 57.2957764f;
    p.seed = VXRandom(100000);
}

void EmitParticles(RParticleSystem& s, SEmitter& e, int32_t shape, int32_t d, int32_t type, float x, float y,
                   float width, float height, float number) {
    // A relative number is a density over the region: 100 by 100 with a number of 10 gives 3
    // particles.
    if (e.relative) number = width * height * number * 0.00003f;
    if (number < 0) {
        // Between -1 and 0 there is no chance to take: nothing is emitted.
        const int32_t k = TruncInt(-number);
        if (k == 0 || VXRandom(k) != 0) return;
        number = 1;
    }
    int32_t n = TruncInt(number);
    const float fraction = number - float(n);
    // The fraction becomes a chance of one more: 2.3 gives 2 particles, and a third about three
    // times in ten.
    if (fraction > 0 && !(Uniform() > double(fraction))) ++n;
    if (n <= 0) return;
    Reserve(e, n);
    if (!ParticleType_Exists(type)) return;
    // The region is a corner plus two edge vectors, so a rotated or scaled region needs no special
    // case below.
    float cx = x, cy = y, ax = width, ay = 0, bx = 0, by = height;
    if (s.globalSpace) {
        const float* m = s.matrix.m;
        // The system's position is added first because the matrix from ParticleSystem_Update
        // begins by subtracting it. The edges are differences, so they take rotation and scale but
        // no translation.
        const float px = x + s.x, py = y + s.y;
        cx = px * m[0] + py * m[4] + m[12];
        cy = px * m[1] + py * m[5] + m[13];
        ax = width * m[0];
        ay = width * m[1];
        bx = height * m[4];
        by = height * m[5];
    }
    for (int32_t placed = 0; placed < n;) {
        double u = Distributed(d);
        double v = d == 1 || d == 2 ? Distributed(d) : Uniform();
        // Replacing one of the two coordinates with a uniform one spreads the points along all
        // four edges; otherwise they would gather in the corners.
        if (d == 2 && shape != 3) {
            const double r1 = Uniform(), r2 = Uniform();
            if (r1 >= 0.5) v = r2;
            else u = r2;
        }
        // Points outside the ellipse, or the diamond below, are drawn again without counting as
        // placed, so n particles still result. For the diamond, (0.9, 0.9) sums to 0.8 and is
        // rejected.
        if (shape == 1 && (u - 0.5) * (u - 0.5) + (v - 0.5) * (v - 0.5) > 0.25) continue;
        if (shape == 2 && std::fabs(u - 0.5) + std::fabs(v - 0.5) > 0.5) continue;
        // Equal coordinates put the points on the diagonal from the corner to its opposite.
        if (shape == 3) v = u;
        RParticle& p = NextRecord(e);
        CreateParticle(s, float(cx + u * ax + v * bx), float(cy + u * ay + v * by), type, p);
        ++e.count;
        ++placed;
    }
}

// The first enabled, created emitter, made when there is none.
static SEmitter* PointEmitter(int32_t id, RParticleSystem& s) {
    for (SEmitter* e : s.emitters)
        if (e->enabled && e->created) return e;
    const int32_t index = ParticleSystem_Emitter_Create(id);
    return index < 0 ? nullptr : s.emitters[size_t(index)];
}

static void CreateAtPoint(int32_t id, float x, float y, int32_t type, int32_t number, const uint32_t* colour) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s) {
        dbg_csol->Output("part_particles_create :: particle system does not exist!\n");
        return;
    }
    if (!ParticleType_Exists(type)) {
        dbg_csol->Output("part_particles_create :: particle type does not exist!\n");
        return;
    }
    SEmitter* e = PointEmitter(id, *s);
    if (!e || number < 1) return;
    Reserve(*e, number);
    for (int32_t k = 0; k < number; ++k) {
        RParticle& p = NextRecord(*e);
        CreateParticle(*s, x, y, type, p);
        // CreateParticle has already computed a colour from the type, so the current colour must
        // be replaced as well as the mode and parameter. The type itself is unchanged.
        if (colour) {
            p.colourMode = 0;
            p.colour[0] = int32_t(*colour);
            p.currentColour = *colour;
        }
        ++e->count;
    }
}

void ParticleSystem_Particles_Create(int32_t id, float x, float y, int32_t type, int32_t number) {
    CreateAtPoint(id, x, y, type, number, nullptr);
}

void ParticleSystem_Particles_Create_Color(int32_t id, float x, float y, int32_t type, uint32_t colour,
                                           int32_t number) {
    CreateAtPoint(id, x, y, type, number, &colour);
}

void ParticleSystem_Particles_Burst(int32_t id, float x, float y, int32_t asset) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s) {
        dbg_csol->Output("part_particles_burst :: particle system does not exist!\n");
        return;
    }
    CParticleSystem* a = CParticleSystem::Get(asset);
    if (!a) {
        dbg_csol->Output("part_particles_burst :: particle system asset does not exist!\n");
        return;
    }
    // Each asset emitter needs its own target: enabled emitters are taken in order and new ones
    // made for the shortfall. If one cannot be made, nothing is emitted.
    const size_t d = a->emitters.size();
    std::vector<int32_t> targets;
    for (size_t i = 0; i < s->emitters.size(); ++i)
        if (s->emitters[i]->enabled) targets.push_back(int32_t(i));
    while (targets.size() < d) {
        const int32_t made = ParticleSystem_Emitter_Create(id);
        if (made < 0) return;
        targets.push_back(made);
    }
    for (size_t j = 0; j < d; ++j) {
        // The asset's list is read from its end: with three emitters, the first target gets entry
        // 2 and the last gets entry 0. A skipped entry still uses up its target.
        const int32_t t = a->emitters[d - 1 - j];
        const SEmitter* from = t >= 0 && size_t(t) < g_PSEmitters.size() ? g_PSEmitters[size_t(t)] : nullptr;
        if (!from || !from->enabled) continue;
        SEmitter& into = *s->emitters[size_t(targets[j])];
        EmitParticles(*s, into, from->shape, from->distribution, from->type, from->xMin + x, from->yMin + y,
                      from->xMax - from->xMin, from->yMax - from->yMin, from->number);
    }
}

void ParticleSystem_Particles_Clear(int32_t id) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s) return;
    for (SEmitter* e : s->emitters) {
        // Frees the pooled records too, unlike a particle's death, which keeps them for reuse. The
        // count must drop with them, since it indexes this vector.
        for (RParticle* p : e->particles) delete p;
        e->particles.clear();
        e->count = 0;
    }
}

int32_t ParticleSystem_Particles_Count(int32_t id) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s) return 0;
    int32_t n = 0;
    for (const SEmitter* e : s->emitters) n += e->count;
    return n;
}

void ParticleSystem_Update(int32_t id) {
    RParticleSystem* s = g_particleSystemManager.Get(id);
    if (!s) return;
    float sx = 1, sy = 1, r = s->angle, ex = 0, ey = 0;
    if (rooms::Run_Room && s->elementId != -1)
        if (auto* el = static_cast<rooms::CLayerParticleElement*>(
                rooms::CLayerManager::GetElementFromID(rooms::Run_Room, s->elementId))) {
            // The removal mark is masked out, so an element waiting to be removed still supplies
            // its transform.
            if ((el->m_type & ~rooms::kElementMarkedForRemoval) == rooms::eLayerElementType_ParticleSystem) {
                sx = el->m_imageScaleX;
                sy = el->m_imageScaleY;
                r = el->m_imageAngle + s->angle;
                ex = el->m_x;
                ey = el->m_y;
            }
        }
    // T(-(p + o)) * S * Rz * T(p + e), for row vectors.
    vxMatrix m{}, rot;
    for (int k = 0; k < 16; ++k) m.m[k] = (k % 5 == 0) ? 1.0f : 0.0f;
    m.m[0] = sx;
    m.m[5] = sy;
    // The pivot is position plus origin, scaled because the translation comes before the scale.
    // With x 100, origin 10 and scale 2 this is -220, so point 110 maps to 0 and, after the shift
    // below, to 100 plus the element's x.
    m.m[12] = -(s->x + s->originX) * sx;
    m.m[13] = -(s->y + s->originY) * sy;
    vxMatrix::SetZRotation(rot, r);
    vxMatrix::Multiply(m, m, rot);
    m.m[12] += s->x + ex;
    m.m[13] += s->y + ey;
    s->matrix = m;
    for (size_t i = 0; i < s->emitters.size(); ++i) {
        SEmitter* e = s->emitters[i];
        // A disabled emitter is skipped whole, freezing its particles and timers. One no longer
        // created is still stepped while it drains.
        if (!e->enabled || !(e->created || e->draining)) continue;
        HandleLife(*s, *e);
        HandleMotion(*e);
        HandleShape(*e);
        // The interval timer stands still during the delay. The step that ends the delay bursts
        // once and continues, so the interval starts counting in the next update.
        if (e->delayLeft > 0) {
            e->delayLeft -= StepOf(e->delayUnit);
            if (e->delayLeft <= 0) ParticleSystem_Emitter_Burst(id, int32_t(i), e->type, e->number);
            continue;
        }
        if (e->mode != 1) {
            e->intervalLeft -= StepOf(e->intervalUnit);
            // An interval that draws 0 bursts on every update. The new draw replaces the
            // remainder, so any overshoot is dropped and at most one interval burst happens per
            // update.
            if (e->intervalLeft <= 0) {
                ParticleSystem_Emitter_Burst(id, int32_t(i), e->type, e->number);
                e->intervalLeft = ParticleTimer_Draw(e->intervalMin, e->intervalMax, e->intervalUnit, true);
            }
        }
        // Once the last particle is gone, an emitter that is no longer created stops being
        // visited.
        if (e->count == 0) e->draining = false;
    }
}

void ParticleSystem_UpdateAll() {
    CProfiler::ScopeBlock profiled(CProfiler::TYPE_ENGINE, ePRF_ParticleSystem_UpdateAll);
    const size_t count = g_particleSystemManager.Count();
    for (size_t p = 0; p < count; ++p) {
        RParticleSystem* s = g_particleSystemManager.At(p);
        // Systems with automatic update off move only when ParticleSystem_Update is called for
        // them directly.
        if (s && s->autoUpdate) ParticleSystem_Update(s->id);
    }
}
