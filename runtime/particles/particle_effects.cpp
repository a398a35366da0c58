// The twelve classic one-shot effects, their shared types and the two
// shared systems below and above the instances.
#include <cmath>

#include "runtime/core/random.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/particles/particles.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"

int32_t ps_below = -1, ps_above = -1;

namespace {

bool types_created = false;
int32_t pt_explosion[6], pt_ring[3], pt_ellipse[3], pt_firework[3], pt_smoke[3], pt_smokeup[3], pt_star[3], pt_spark[3],
    pt_flare[3], pt_cloud[3], pt_rain, pt_snow;

void Eff_Create_Types() {
    types_created = true;
    auto make = [](int32_t* group, int n) {
        for (int k = 0; k < n; ++k) group[k] = ParticleType_Create();
    };
    make(pt_explosion, 6);
    make(pt_ring, 3);
    make(pt_ellipse, 3);
    make(pt_firework, 3);
    make(pt_smoke, 3);
    make(pt_smokeup, 3);
    make(pt_star, 3);
    make(pt_spark, 3);
    make(pt_flare, 3);
    make(pt_cloud, 3);
    pt_rain = ParticleType_Create();
    pt_snow = ParticleType_Create();
}

double SpeedFactor() {
    const int s = int(g_GameTimer.GetFPS());
    const int f = Fps;
    if (s <= 30 || f <= 30) return 1;
    return double(s) / double(f) < 1.2 ? 30.0 / s : 30.0 / f;
}

// L / g rounded to the nearest integer, halves to even.
int32_t L(double life, double g) { return int32_t(std::nearbyint(life / g)); }

int Size(int32_t size) { return size == 0 || size == 2 ? size : 1; }

void Emit(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t n) {
    ParticleSystem_Particles_Create_Color(system, x, y, type, colour, n);
}

void Explosion(int32_t ps, float x, float y, int32_t size, uint32_t colour, double g) {
    static const float kSize[3] = {0.1f, 0.3f, 0.4f}, kSizeIncr[3] = {0.05f, 0.1f, 0.2f}, kSpeed[3] = {2, 4, 7},
                       kSpeedIncr[3] = {-0.1f, -0.18f, -0.2f}, kCloudIncr[3] = {0.1f, 0.2f, 0.4f};
    static const int kLifeMin[3] = {10, 12, 15}, kLifeMax[3] = {15, 17, 20};
    const int k = Size(size);
    const int32_t main = pt_explosion[2 * k], cloud = pt_explosion[2 * k + 1];
    ParticleType_Shape(main, 10);
    ParticleType_Size(main, kSize[k], kSize[k], float(kSizeIncr[k] * g), 0);
    ParticleType_Speed(main, float(kSpeed[k] * g), float(kSpeed[k] * g), float(kSpeedIncr[k] * g), 0);
    ParticleType_Life(main, L(kLifeMin[k], g), L(kLifeMax[k], g));
    ParticleType_Orientation(main, 0, 360, 0, 0, false);
    ParticleType_Direction(main, 0, 360, 0, 0);
    ParticleType_Alpha2(main, 0.6f, 0);
    Emit(ps, x, y, main, colour, 20);
    ParticleType_Shape(cloud, 10);
    ParticleType_Size(cloud, kSize[k], kSize[k], float(kCloudIncr[k] * g), 0);
    ParticleType_Orientation(cloud, 0, 360, 0, 0, false);
    ParticleType_Alpha2(cloud, 0.8f, 0);
    ParticleType_Life(cloud, L(kLifeMax[k], g), L(kLifeMax[k], g));
    Emit(ps, x, y, cloud, 0, 1);
}

void RingOrEllipse(int32_t ps, float x, float y, int32_t size, uint32_t colour, double g, bool ellipse) {
    static const float kRing[3] = {0.15f, 0.25f, 0.4f}, kEllipse[3] = {0.2f, 0.35f, 0.6f};
    static const int kMin[3] = {10, 13, 18}, kMax[3] = {12, 15, 20};
    const int k = Size(size);
    const int32_t t = ellipse ? pt_ellipse[k] : pt_ring[k];
    ParticleType_Shape(t, 6);
    ParticleType_Size(t, 0, 0, float((ellipse ? kEllipse[k] : kRing[k]) * g), 0);
    ParticleType_Alpha2(t, 1, 0);
    ParticleType_Life(t, L(kMin[k], g), L(kMax[k], g));
    if (ellipse) ParticleType_Scale(t, 1, 0.5f);
    Emit(ps, x, y, t, colour, 1);
}

void Firework(int32_t ps, float x, float y, int32_t size, uint32_t colour, double g) {
    static const int kCount[3] = {75, 150, 250}, kMin[3] = {15, 20, 30}, kMax[3] = {25, 30, 40};
    static const float kSpeed[3] = {3, 6, 8}, kGrav[3] = {0.1f, 0.15f, 0.17f};
    const int k = Size(size);
    const int32_t t = pt_firework[1];
    ParticleType_Shape(t, 8);
    ParticleType_Size(t, 0.1f, 0.2f, 0, 0);
    ParticleType_Speed(t, float(0.5 * g), float(kSpeed[k] * g), 0, 0);
    ParticleType_Direction(t, 0, 360, 0, 0);
    ParticleType_Alpha2(t, 1, 0.4f);
    ParticleType_Life(t, L(kMin[k], g), L(kMax[k], g));
    ParticleType_Gravity(t, float(kGrav[k] * g), 270);
    Emit(ps, x, y, t, colour, kCount[k]);
}

void Smoke(int32_t ps, float x, float y, int32_t size, uint32_t colour, double g, bool rising) {
    static const float kMin[3] = {0.2f, 0.4f, 0.4f}, kMax[3] = {0.4f, 0.7f, 1}, kUpMin[3] = {3, 5, 6},
                       kUpMax[3] = {4, 6, 7};
    static const int kLife[3] = {25, 30, 50}, kH[3] = {5, 15, 30}, kCount[3] = {6, 11, 16};
    const int k = Size(size);
    const int32_t t = rising ? pt_smokeup[k] : pt_smoke[k];
    ParticleType_Shape(t, 10);
    ParticleType_Size(t, kMin[k], kMax[k], float(-0.01 * g), 0);
    ParticleType_Alpha2(t, 0.4f, 0);
    ParticleType_Life(t, L(kLife[k], g), L(kLife[k], g));
    if (rising) {
        ParticleType_Direction(t, 90, 90, 0, 0);
        ParticleType_Speed(t, float(kUpMin[k] * g), float(kUpMax[k] * g), 0, 0);
    }
    const int h = kH[k];
    for (int n = 0; n < kCount[k]; ++n) {
        const float px = x - float(h) + float(VXRandom(2 * h));
        const float py = y - float(h) + float(VXRandom(2 * h));
        Emit(ps, px, py, t, colour, 1);
    }
}

void StarSparkFlare(int32_t ps, float x, float y, int32_t size, uint32_t colour, double g, int which) {
    static const float kStarMin[3] = {0.4f, 0.75f, 1.2f}, kStarMax[3] = {0.3f, 0.75f, 1.2f},
                       kOther[3] = {0.4f, 0.75f, 1.2f}, kIncr[3] = {-0.02f, -0.03f, -0.04f};
    static const int kL[3] = {20, 25, 30};
    static const int kShape[3] = {4, 9, 8};
    const int k = Size(size);
    const int32_t t = which == 0 ? pt_star[k] : which == 1 ? pt_spark[k] : pt_flare[k];
    ParticleType_Shape(t, kShape[which]);
    ParticleType_Orientation(t, 0, 360, 0, 0, false);
    if (which == 0)
        ParticleType_Size(t, kStarMin[k], kStarMax[k], float(kIncr[k] * g), 0);
    else
        ParticleType_Size(t, kOther[k], kOther[k], float(kIncr[k] * g), 0);
    ParticleType_Life(t, L(kL[k], g), L(kL[k], g));
    Emit(ps, x, y, t, colour, 1);
}

void Cloud(int32_t ps, float x, float y, int32_t size, uint32_t colour, double g) {
    static const float kSize[3] = {2, 4, 8};
    const int k = Size(size);
    const int32_t t = pt_cloud[k];
    ParticleType_Shape(t, 10);
    ParticleType_Size(t, kSize[k], kSize[k], 0, 0);
    ParticleType_Scale(t, 1, 0.5f);
    ParticleType_Alpha3(t, 0, 0.3f, 0);
    ParticleType_Life(t, L(100, g), L(100, g));
    Emit(ps, x, y, t, colour, 1);
}

void Rain(int32_t ps, int32_t size, uint32_t colour, double g) {
    const rooms::CRoom* room = rooms::Run_Room;
    if (!room) return;
    static const int kCount[3] = {2, 5, 9};
    const int32_t t = pt_rain;
    ParticleType_Shape(t, 3);
    ParticleType_Size(t, 0.2f, 0.3f, 0, 0);
    ParticleType_Orientation(t, 0, 0, 0, 0, true);
    ParticleType_Speed(t, float(7 * g), float(7 * g), 0, 0);
    ParticleType_Direction(t, 260, 260, 0, 0);
    ParticleType_Alpha1(t, 0.4f);
    const int32_t life = L(room->m_height * 0.2, g);
    ParticleType_Life(t, life, life);
    for (int n = 0; n < kCount[Size(size)]; ++n) {
        const float x = float(room->m_width * (fVXRandom(1) * 1.2));
        const float y = float(fVXRandom(20) - 30);
        Emit(ps, x, y, t, colour, 1);
    }
}

void Snow(int32_t ps, int32_t size, uint32_t colour, double g) {
    const rooms::CRoom* room = rooms::Run_Room;
    if (!room) return;
    static const int kCount[3] = {1, 3, 7};
    const int32_t t = pt_snow;
    ParticleType_Shape(t, 13);
    ParticleType_Size(t, 0.1f, 0.25f, 0, 0);
    ParticleType_Alpha1(t, 0.6f);
    ParticleType_Orientation(t, 0, 360, 0, 0, false);
    ParticleType_Speed(t, float(2.5 * g), float(3 * g), 0, 0);
    ParticleType_Direction(t, 240, 300, 0, 20);
    const int32_t life = L(room->m_height * 0.5, g);
    ParticleType_Life(t, life, life);
    for (int n = 0; n < kCount[Size(size)]; ++n) {
        const float x = float(room->m_width * (fVXRandom(1) * 1.2) - 60);
        const float y = float(fVXRandom(20) - 30);
        Emit(ps, x, y, t, colour, 1);
    }
}

// The twelve effects, each with the speed factor of the moment it fires.
void Eff_Effect00(int32_t ps, float x, float y, int32_t size, uint32_t colour) {
    Explosion(ps, x, y, size, colour, SpeedFactor());
}
void Eff_Effect01(int32_t ps, float x, float y, int32_t size, uint32_t colour) {
    RingOrEllipse(ps, x, y, size, colour, SpeedFactor(), false);
}
void Eff_Effect02(int32_t ps, float x, float y, int32_t size, uint32_t colour) {
    RingOrEllipse(ps, x, y, size, colour, SpeedFactor(), true);
}
void Eff_Effect03(int32_t ps, float x, float y, int32_t size, uint32_t colour) {
    Firework(ps, x, y, size, colour, SpeedFactor());
}
void Eff_Effect04(int32_t ps, float x, float y, int32_t size, uint32_t colour) {
    Smoke(ps, x, y, size, colour, SpeedFactor(), false);
}
void Eff_Effect05(int32_t ps, float x, float y, int32_t size, uint32_t colour) {
    Smoke(ps, x, y, size, colour, SpeedFactor(), true);
}
void Eff_Effect06(int32_t ps, float x, float y, int32_t size, uint32_t colour) {
    StarSparkFlare(ps, x, y, size, colour, SpeedFactor(), 0);
}
void Eff_Effect07(int32_t ps, float x, float y, int32_t size, uint32_t colour) {
    StarSparkFlare(ps, x, y, size, colour, SpeedFactor(), 1);
}
void Eff_Effect08(int32_t ps, float x, float y, int32_t size, uint32_t colour) {
    StarSparkFlare(ps, x, y, size, colour, SpeedFactor(), 2);
}
void Eff_Effect09(int32_t ps, float x, float y, int32_t size, uint32_t colour) {
    Cloud(ps, x, y, size, colour, SpeedFactor());
}
void Eff_Effect10(int32_t ps, int32_t size, uint32_t colour) { Rain(ps, size, colour, SpeedFactor()); }
void Eff_Effect11(int32_t ps, int32_t size, uint32_t colour) { Snow(ps, size, colour, SpeedFactor()); }

}  // namespace

void Effect_TypesDestroyed() { types_created = false; }

void Eff_Check_Systems() {
    if (!ParticleSystem_Exists(ps_below)) {
        ps_below = ParticleSystem_Create(-1, true, -1);
        ParticleSystem_Depth(ps_below, 50);
    }
    if (!ParticleSystem_Exists(ps_above)) {
        ps_above = ParticleSystem_Create(-1, true, -1);
        ParticleSystem_Depth(ps_above, -15000);
    }
    if (!types_created) Eff_Create_Types();
}

void Effect_Create(int32_t system, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
    Eff_Check_Systems();
    // Kinds 0..9 fire at a point; rain and snow fall over the whole room.
    static void (*const kAtPoint[])(int32_t, float, float, int32_t, uint32_t) = {
        Eff_Effect00, Eff_Effect01, Eff_Effect02, Eff_Effect03, Eff_Effect04,
        Eff_Effect05, Eff_Effect06, Eff_Effect07, Eff_Effect08, Eff_Effect09};
    if (kind >= 0 && kind < 10)
        kAtPoint[kind](system, x, y, size, colour);
    else if (kind == 10)
        Eff_Effect10(system, size, colour);
    else if (kind == 11)
        Eff_Effect11(system, size, colour);
}

void Effect_Clear() {
    ParticleSystem_Particles_Clear(ps_below);
    ParticleSystem_Particles_Clear(ps_above);
}

int32_t Effect_LayerSystem(rooms::CLayer* layer) {
    if (ParticleSystem_Exists(layer->m_effectSystemID)) return layer->m_effectSystemID;
    layer->m_effectSystemID = ParticleSystem_Create(layer->m_id, false, -1);
    return layer->m_effectSystemID;
}
