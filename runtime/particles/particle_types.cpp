// The particle type table and the colour of a particle over its life.
#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/core/colour.h"
#include "runtime/core/random.h"
#include "runtime/particles/particles.h"

namespace {

// Stores the particle types in a table whose index is the type's id, and works out a particle's
// colour from its age. Setters look a type up by index and write its fields, doing nothing if it
// doesn't exist. Compute_Color reads the colour mode and values held by the particle itself, not
// the table. Destroyed types leave null slots for reuse, and the table shrinks only when all types
// are destroyed.
std::vector<RParticleType*> g_Types;  // empty slot: null

// The bounds check for the whole table: a negative, too large or freed index gives null.
RParticleType* At(int32_t i) { return i >= 0 && size_t(i) < g_Types.size() ? g_Types[size_t(i)] : nullptr; }

// min + d * u when d = max - min > 0, else min (double sum, stored as float).
float Range(double min, double max) {
    // Equal or reversed bounds give min without drawing a random number, so they don't advance the
    // random sequence.
    const double d = max - min;
    return d > 0 ? float(min + d * fVXRandom(1)) : float(min);
}

}  // namespace

RParticleType* ParticleType_Get(int32_t index) { return At(index); }
// Exposes the vector's own storage. The pointer goes stale when ParticleType_Create grows the
// table or ParticleType_DestroyAll empties it, and entries may be null.
void** ParticleType_Table() { return reinterpret_cast<void**>(g_Types.data()); }

// Fills the first free slot before growing, so the id of a destroyed type can come back for a new
// one.
int32_t ParticleType_Create() {
    for (size_t i = 0; i < g_Types.size(); ++i)
        if (!g_Types[i]) {
            g_Types[i] = new RParticleType();
            return int32_t(i);
        }
    g_Types.push_back(new RParticleType());
    return int32_t(g_Types.size() - 1);
}

bool ParticleType_Exists(int32_t index) { return At(index) != nullptr; }
// Counts slots, including empty ones; CountParticleTypes gives the number that exist.
int32_t ParticleType_Number() { return int32_t(g_Types.size()); }

// Back to the defaults, except that the additive flag and colour[3] to colour[5] keep their
// values.
void ParticleType_Clear(int32_t index) {
    RParticleType* t = At(index);
    if (!t) return;
    RParticleType fresh;
    fresh.additive = t->additive;
    for (int k = 3; k < 6; ++k) fresh.colour[k] = t->colour[k];
    *t = fresh;
}

void ParticleType_Destroy(int32_t index) {
    if (!At(index)) return;
    ParticleType_Clear(index);
    delete g_Types[size_t(index)];
    // The slot is emptied, not erased, since erasing it would shift the ids of later types.
    g_Types[size_t(index)] = nullptr;
}

void ParticleType_DestroyAll() {
    for (RParticleType* t : g_Types) delete t;
    g_Types.clear();
    g_Types.shrink_to_fit();
    // Called last, when the table is already empty.
    Effect_TypesDestroyed();
}

// With slots filled, empty, filled, it returns 2, with highest 2 and size 3.
int32_t CountParticleTypes(int32_t& highest, int32_t& size) {
    int32_t n = 0;
    highest = -1;
    for (size_t i = 0; i < g_Types.size(); ++i)
        if (g_Types[i]) {
            ++n;
            highest = int32_t(i);
        }
    size = int32_t(g_Types.size());
    return n;
}

// The parameter list must name the index i, and the body sees the type as t. The colour setters
// also choose colourMode, which decides how Compute_Color reads colour[]: whole colours in modes
// 0, 1, 2 and 5, low and high pairs for three channels in modes 3 and 4.
#define TYPE_SETTER(name, params, body) \
    void name params {                  \
        RParticleType* t = At(i);       \
        if (!t) return;                 \
        body;                           \
    }

// Choosing a shape drops the sprite, whereas ParticleType_Sprite leaves the shape stored.
TYPE_SETTER(ParticleType_Shape, (int32_t i, int32_t shape), t->shape = shape; t->sprite = -1)
TYPE_SETTER(ParticleType_Sprite, (int32_t i, int32_t sprite, bool animate, bool stretch, bool random),
            t->sprite = sprite; t->animate = animate; t->stretch = stretch; t->randomImage = random)
TYPE_SETTER(ParticleType_Subimage, (int32_t i, int32_t subimage), t->subimage = subimage)
TYPE_SETTER(ParticleType_Size, (int32_t i, float min, float max, float incr, float wiggle),
            t->sizeXMin = t->sizeYMin = min; t->sizeXMax = t->sizeYMax = max; t->sizeXIncr = t->sizeYIncr = incr;
            t->sizeXWiggle = t->sizeYWiggle = wiggle)
TYPE_SETTER(ParticleType_Size_X, (int32_t i, float min, float max, float incr, float wiggle), t->sizeXMin = min;
            t->sizeXMax = max; t->sizeXIncr = incr; t->sizeXWiggle = wiggle)
TYPE_SETTER(ParticleType_Size_Y, (int32_t i, float min, float max, float incr, float wiggle), t->sizeYMin = min;
            t->sizeYMax = max; t->sizeYIncr = incr; t->sizeYWiggle = wiggle)
TYPE_SETTER(ParticleType_Scale, (int32_t i, float x, float y), t->scaleX = x; t->scaleY = y)
TYPE_SETTER(ParticleType_Life, (int32_t i, int32_t min, int32_t max), t->lifeMin = min; t->lifeMax = max)
TYPE_SETTER(ParticleType_Step, (int32_t i, int32_t number, int32_t type), t->stepNumber = number; t->stepType = type)
TYPE_SETTER(ParticleType_Death, (int32_t i, int32_t number, int32_t type), t->deathNumber = number;
            t->deathType = type)
TYPE_SETTER(ParticleType_Speed, (int32_t i, float min, float max, float incr, float wiggle), t->speedMin = min;
            t->speedMax = max; t->speedIncr = incr; t->speedWiggle = wiggle)
TYPE_SETTER(ParticleType_Direction, (int32_t i, float min, float max, float incr, float wiggle), t->dirMin = min;
            t->dirMax = max; t->dirIncr = incr; t->dirWiggle = wiggle)
TYPE_SETTER(ParticleType_Orientation, (int32_t i, float min, float max, float incr, float wiggle, bool relative),
            t->angMin = min; t->angMax = max; t->angIncr = incr; t->angWiggle = wiggle; t->angRelative = relative)
TYPE_SETTER(ParticleType_Gravity, (int32_t i, float amount, float direction), t->gravAmount = amount;
            t->gravDir = direction)
TYPE_SETTER(ParticleType_Color1, (int32_t i, uint32_t c1), t->colourMode = 0; t->colour[0] = int32_t(c1))
TYPE_SETTER(ParticleType_Color2, (int32_t i, uint32_t c1, uint32_t c2), t->colourMode = 1;
            t->colour[0] = int32_t(c1); t->colour[1] = int32_t(c2))
TYPE_SETTER(ParticleType_Color3, (int32_t i, uint32_t c1, uint32_t c2, uint32_t c3), t->colourMode = 2;
            t->colour[0] = int32_t(c1); t->colour[1] = int32_t(c2); t->colour[2] = int32_t(c3))
TYPE_SETTER(ParticleType_Color_RGB,
            (int32_t i, int32_t rl, int32_t rh, int32_t gl, int32_t gh, int32_t bl, int32_t bh), t->colourMode = 3;
            t->colour[0] = rl; t->colour[1] = rh; t->colour[2] = gl; t->colour[3] = gh; t->colour[4] = bl;
            t->colour[5] = bh)
TYPE_SETTER(ParticleType_Color_HSV,
            (int32_t i, int32_t hl, int32_t hh, int32_t sl, int32_t sh, int32_t vl, int32_t vh), t->colourMode = 4;
            t->colour[0] = hl; t->colour[1] = hh; t->colour[2] = sl; t->colour[3] = sh; t->colour[4] = vl;
            t->colour[5] = vh)
TYPE_SETTER(ParticleType_Color_Mix, (int32_t i, uint32_t c1, uint32_t c2), t->colourMode = 5;
            t->colour[0] = int32_t(c1); t->colour[1] = int32_t(c2))
TYPE_SETTER(ParticleType_Alpha1, (int32_t i, float a), t->alpha[0] = t->alpha[1] = t->alpha[2] = a)
TYPE_SETTER(ParticleType_Alpha2, (int32_t i, float a1, float a2), t->alpha[0] = a1; t->alpha[1] = (a1 + a2) * 0.5f;
            t->alpha[2] = a2)
TYPE_SETTER(ParticleType_Alpha3, (int32_t i, float a1, float a2, float a3), t->alpha[0] = a1; t->alpha[1] = a2;
            t->alpha[2] = a3)
TYPE_SETTER(ParticleType_Blend, (int32_t i, bool additive), t->additive = additive)

#undef TYPE_SETTER

void Compute_Color(RParticle& p) {
    const int32_t* c = p.colour;
    // Past birth only modes 0 to 2 are recomputed. Modes 3 to 5 keep the random colour drawn at
    // age 0, which would flicker if it were drawn again. Testing life also avoids a division by
    // zero.
    if (p.age > 0 && p.life > 0) {
        switch (p.colourMode) {
            case 2: {
                // t runs from 0 to 2, one unit for each half of the life. With a life of 100, age
                // 25 gives 0.5 between the first two colours, and age 75 gives 1.5, so 0.5 between
                // the last two. The cap holds the last colour if age passes life.
                const float t = std::min(2.0f, 2.0f * float(p.age) / float(p.life));
                p.currentColour = uint32_t(t < 1 ? Color_Merge(c[0], c[1], t) : Color_Merge(c[1], c[2], t - 1));
                break;
            }
            case 1: {
                // One blend over the whole life: age 30 of 120 gives 0.25.
                const float t = std::min(1.0f, float(p.age) / float(p.life));
                p.currentColour = uint32_t(Color_Merge(c[0], c[1], t));
                break;
            }
            case 0: p.currentColour = uint32_t(c[0]); break;
            default: break;
        }
        return;
    }
    // Reached at age 0 or without a positive life; modes 0 to 2 start at their first colour.
    switch (p.colourMode) {
        case 0:
        case 1:
        case 2: p.currentColour = uint32_t(c[0]); break;
        case 3: {
            // Each channel is drawn on its own from its pair of bounds, in the order red, green,
            // blue.
            const int r = TruncInt(Range(c[0], c[1])), g = TruncInt(Range(c[2], c[3])), b = TruncInt(Range(c[4], c[5]));
            TRGB rgb = Color_ColorToRGB(Color_RGB(b, g, r));
            p.currentColour = uint32_t(Color_RGBToColor(rgb));
            break;
        }
        case 4: {
            // Hue, saturation and value are drawn separately and only then turned into one colour.
            const int h = TruncInt(Range(c[0], c[1])), s = TruncInt(Range(c[2], c[3])), v = TruncInt(Range(c[4], c[5]));
            p.currentColour = uint32_t(Color_HSVToColor(Color_HSV(float(h), float(s), float(v))));
            break;
        }
        // One random factor blends all channels, so the result lies between the two colours,
        // unlike mode 3 with its independent channels.
        case 5: p.currentColour = uint32_t(Color_Merge(c[0], c[1], float(fVXRandom(1)))); break;
        default: break;
    }
}
