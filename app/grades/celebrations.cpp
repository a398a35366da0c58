// ob_gamify_type_1 .. ob_gamify_type_6: the particle celebrations of a
// ticked task. Each builds its own particle systems (on a particle element of
// the room, kept and drawn automatically), types and emitters in its Create
// event, stops its streams with alarm 1, ends itself with alarm 0 and draws
// its systems once more on top of the room at Draw End. Positions come from
// the room size (and the layout unit for type 3's top corners).
//  C1. A celebration owns its systems and its particle types: its Destroy
//      event destroys the systems (emitters and living particles with them)
//      and then the types, and its Clean Up event releases whatever is still
//      alive, so a celebration cut short by a room change (which removes the
//      instance without its Destroy event, while its systems would outlive
//      the room) ends with its room too. A handle released is set to -1.
//  C2. The calls and their values are the celebrations' design as written,
//      type 1's speed included: minimum 16 and maximum 10 (the engine takes
//      a reversed range as its minimum, so its stars all leave at 16).
#include <array>
#include <initializer_list>

#include "app/code.h"
#include "app/windows/window_shared.h"

namespace {

using tavrin::windows::Num;

// One particle type's set-up, the values after the type handle of each call.
struct TypeSpec {
    double shape;  // a pt_shape_* number; < 0: the sprite sp_gamify_particle
    std::array<double, 4> size;
    std::array<double, 2> scale;
    std::array<double, 4> speed;
    std::array<double, 4> direction;
    std::array<double, 2> gravity;
    std::array<double, 4> orientation;  // then relative false
    std::array<double, 3> colour;
    std::array<double, 3> alpha;
    std::array<double, 2> life;
};

VXRValue NewType(CInstance* self, CInstance* other, const TypeSpec& t) {
    const VXRValue type = KVL_CALL(part_type_create);
    if (t.shape >= 0)
        KVL_CALL(part_type_shape, type, t.shape);
    else
        KVL_CALL(part_type_sprite, type, double(assets::sprite::sp_gamify_particle), false, true, false);
    KVL_CALL(part_type_size, type, t.size[0], t.size[1], t.size[2], t.size[3]);
    KVL_CALL(part_type_scale, type, t.scale[0], t.scale[1]);
    KVL_CALL(part_type_speed, type, t.speed[0], t.speed[1], t.speed[2], t.speed[3]);
    KVL_CALL(part_type_direction, type, t.direction[0], t.direction[1], t.direction[2], t.direction[3]);
    KVL_CALL(part_type_gravity, type, t.gravity[0], t.gravity[1]);
    KVL_CALL(part_type_orientation, type, t.orientation[0], t.orientation[1], t.orientation[2], t.orientation[3],
             false);
    KVL_CALL(part_type_colour3, type, t.colour[0], t.colour[1], t.colour[2]);
    KVL_CALL(part_type_alpha3, type, t.alpha[0], t.alpha[1], t.alpha[2]);
    KVL_CALL(part_type_blend, type, false);
    KVL_CALL(part_type_life, type, t.life[0], t.life[1]);
    return type;
}

// A system on a particle element at depth 0 of the room, newest particles on top.
VXRValue NewSystem(CInstance* self, CInstance* other) {
    const VXRValue system = KVL_CALL(part_system_create);
    KVL_CALL(part_system_draw_order, system, true);
    return system;
}

struct Region {
    double xmin, xmax, ymin, ymax;
};

// An emitter of `system` over `r` (a rectangle, linear distribution); a
// burst of `count` or a stream of `count` a step, with a random wait of up
// to `intervalMax` seconds after each emission when it is above 0.
VXRValue NewEmitter(CInstance* self, CInstance* other, const VXRValue& system, const Region& r, const VXRValue& type,
                    double count, bool burst, double intervalMax = 0) {
    const VXRValue emitter = KVL_CALL(part_emitter_create, system);
    KVL_CALL(part_emitter_region, system, emitter, r.xmin, r.xmax, r.ymin, r.ymax, 0, 0);
    if (burst)
        KVL_CALL(part_emitter_burst, system, emitter, type, count);
    else
        KVL_CALL(part_emitter_stream, system, emitter, type, count);
    if (intervalMax > 0) KVL_CALL(part_emitter_interval, system, emitter, 0, intervalMax, 0);
    return emitter;
}

double W(CInstance* self) { return KVL_BUILTIN(room_width).AsReal(); }
double H(CInstance* self) { return KVL_BUILTIN(room_height).AsReal(); }

void Alarms(CInstance* self, double end, bool stops) {
    KVL_BUILTIN_AT(alarm, 0) = end;
    if (stops) KVL_BUILTIN_AT(alarm, 1) = 120.0;
}

// C1: the systems first, then the types; each handle released is -1.
void Release(CInstance* self, CInstance* other) {
    const auto system = [&](auto&& var) {
        if (var.Kind() == VALUE_UNSET) return;
        const double h = Num(var.Get(), -1);
        if (h >= 0) KVL_CALL(part_system_destroy, h);
        var = -1.0;
    };
    system(KVL_SELF(_ps));
    system(KVL_SELF(_ps1));
    system(KVL_SELF(_ps2));
    system(KVL_SELF(_ps3));
    system(KVL_SELF(_ps4));
    const auto type = [&](auto&& var) {
        if (var.Kind() == VALUE_UNSET) return;
        const double h = Num(var.Get(), -1);
        if (h >= 0) KVL_CALL(part_type_destroy, h);
        var = -1.0;
    };
    type(KVL_SELF(_ptype1));
    type(KVL_SELF(_ptype2));
    type(KVL_SELF(_ptype3));
    type(KVL_SELF(_ptype4));
}

void StopAll(CInstance* self, CInstance* other, std::initializer_list<VXRValue> systems) {
    for (const VXRValue& s : systems) KVL_CALL(part_emitter_destroy_all, s);
}

void DrawAll(CInstance* self, CInstance* other, std::initializer_list<VXRValue> systems) {
    for (const VXRValue& s : systems) KVL_CALL(part_system_drawit, s);
}

}  // namespace

// The events every celebration has: alarm 0 ends it, Destroy and Clean Up
// release what it made (C1).
#define CELEBRATION_COMMON_EVENTS(object) \
    KVL_EVENT(object, Alarm, 0) {         \
        KVL_ENTER_EVENT();                \
        KVL_CALL(instance_destroy);       \
    }                                     \
    KVL_EVENT(object, Destroy, 0) {       \
        KVL_ENTER_EVENT();                \
        Release(self, other);             \
    }                                     \
    KVL_EVENT(object, CleanUp, 0) {       \
        KVL_ENTER_EVENT();                \
        Release(self, other);             \
    }

// ---- Type 1: stars thrown up from the middle, a picture fading out ---------

KVL_EVENT(ob_gamify_type_1, Create, 0) {
    KVL_ENTER_EVENT();
    Alarms(self, 300, false);
    KVL_SELF(_ps) = NewSystem(self, other);
    KVL_SELF(_ptype1) = NewType(self, other,
                                {4,
                                 {0.1, 0.4, 0, 0},
                                 {1, 1},
                                 {16, 10, 0, 0},
                                 {47, 127, 0, 0},
                                 {0.2, 270},
                                 {0, 140, 0, 0},
                                 {0x1E56FF, 0x753AFF, 0x93FF28},
                                 {1, 1, 1},
                                 {80, 300}});
    KVL_SELF(_pemit1) = NewEmitter(self, other, KVL_SELF(_ps), {-50, 14, -25, 39}, KVL_SELF(_ptype1), 100, true);
    KVL_CALL(part_system_position, KVL_SELF(_ps), W(self) / 2, H(self) / 2);
    KVL_SELF(alpha) = 1.0;
}

KVL_EVENT(ob_gamify_type_1, Step, 0) {
    KVL_ENTER_EVENT();
    KVL_SELF(alpha) -= 0.016;
}

KVL_EVENT(ob_gamify_type_1, Draw, 73) {
    KVL_ENTER_EVENT();
    DrawAll(self, other, {KVL_SELF(_ps)});
    KVL_CALL(draw_set_alpha, KVL_SELF(alpha));
    KVL_CALL(draw_sprite, double(assets::sprite::sp_gamify_picture), 0, W(self) / 2, H(self) / 2);
    KVL_CALL(draw_set_alpha, 1);
}

CELEBRATION_COMMON_EVENTS(ob_gamify_type_1)

// ---- Type 2: rectangles in three colours falling from above the top --------

KVL_EVENT(ob_gamify_type_2, Create, 0) {
    KVL_ENTER_EVENT();
    Alarms(self, 450, true);
    KVL_SELF(_ps) = NewSystem(self, other);
    const auto type = [&](double colour) {
        return NewType(self, other,
                       {2,
                        {0.1, 0.5, 0, 0},
                        {0.5, 1},
                        {10, 10, 0, 0},
                        {270, 270, 0, 0},
                        {0, 270},
                        {0, 359, 0.1, 0},
                        {colour, colour, colour},
                        {1, 1, 1},
                        {250, 250}});
    };
    KVL_SELF(_ptype1) = type(0x1CCDFF);
    KVL_SELF(_ptype2) = type(0x0F31FF);
    KVL_SELF(_ptype3) = type(0xFF1E5A);
    const double w = W(self), h = H(self);
    const Region line{-w / 2, w / 2, -h / 2 - 32, -h / 2 - 32};
    KVL_SELF(_pemit1) = NewEmitter(self, other, KVL_SELF(_ps), line, KVL_SELF(_ptype1), 1, false, 0.2);
    KVL_SELF(_pemit2) = NewEmitter(self, other, KVL_SELF(_ps), line, KVL_SELF(_ptype2), 1, false, 0.2);
    KVL_SELF(_pemit3) = NewEmitter(self, other, KVL_SELF(_ps), line, KVL_SELF(_ptype3), 1, false, 0.2);
    KVL_CALL(part_system_position, KVL_SELF(_ps), w / 2, h / 2);
}

KVL_EVENT(ob_gamify_type_2, Alarm, 1) {
    KVL_ENTER_EVENT();
    StopAll(self, other, {KVL_SELF(_ps)});
}

KVL_EVENT(ob_gamify_type_2, Draw, 73) {
    KVL_ENTER_EVENT();
    DrawAll(self, other, {KVL_SELF(_ps)});
}

CELEBRATION_COMMON_EVENTS(ob_gamify_type_2)

// ---- Type 3: sparks shooting in from the four corners ----------------------

KVL_EVENT(ob_gamify_type_3, Create, 0) {
    KVL_ENTER_EVENT();
    Alarms(self, 300, true);
    KVL_SELF(_ps1) = NewSystem(self, other);
    KVL_SELF(_ps2) = NewSystem(self, other);
    KVL_SELF(_ps3) = NewSystem(self, other);
    KVL_SELF(_ps4) = NewSystem(self, other);
    const auto type = [&](double from, double to) {
        return NewType(self, other,
                       {9,
                        {0.1, 0.5, 0, 0},
                        {1, 1},
                        {10, 10, 0, 0},
                        {from, to, 0, 0},
                        {0.002, 270},
                        {0, 359, 0.1, 0},
                        {0x6F22E2, 0xCC5C0C, 0xE5E5E5},
                        {1, 1, 1},
                        {80, 80}});
    };
    KVL_SELF(_ptype1) = type(290, 340);
    KVL_SELF(_ptype2) = type(200, 250);
    KVL_SELF(_ptype3) = type(110, 160);
    KVL_SELF(_ptype4) = type(20, 70);
    const Region spot{-2.5, 2.5, -2.5, 2.5};
    KVL_SELF(_pemit1) = NewEmitter(self, other, KVL_SELF(_ps1), spot, KVL_SELF(_ptype1), 1, false, 0.01);
    KVL_SELF(_pemit2) = NewEmitter(self, other, KVL_SELF(_ps2), spot, KVL_SELF(_ptype2), 1, false, 0.01);
    KVL_SELF(_pemit3) = NewEmitter(self, other, KVL_SELF(_ps3), spot, KVL_SELF(_ptype3), 1, false, 0.01);
    KVL_SELF(_pemit4) = NewEmitter(self, other, KVL_SELF(_ps4), spot, KVL_SELF(_ptype4), 1, false, 0.01);
    const double w = W(self), h = H(self), top = Num(KVL_GLOBAL(event_height_max).Get());
    KVL_CALL(part_system_position, KVL_SELF(_ps1), 0, top);
    KVL_CALL(part_system_position, KVL_SELF(_ps2), w, top);
    KVL_CALL(part_system_position, KVL_SELF(_ps3), w, h);
    KVL_CALL(part_system_position, KVL_SELF(_ps4), 0, h);
}

KVL_EVENT(ob_gamify_type_3, Alarm, 1) {
    KVL_ENTER_EVENT();
    StopAll(self, other, {KVL_SELF(_ps1), KVL_SELF(_ps2), KVL_SELF(_ps3), KVL_SELF(_ps4)});
}

KVL_EVENT(ob_gamify_type_3, Draw, 73) {
    KVL_ENTER_EVENT();
    DrawAll(self, other, {KVL_SELF(_ps1), KVL_SELF(_ps2), KVL_SELF(_ps3), KVL_SELF(_ps4)});
}

CELEBRATION_COMMON_EVENTS(ob_gamify_type_3)

// ---- Type 4: smoke streaming out from the middle ---------------------------

KVL_EVENT(ob_gamify_type_4, Create, 0) {
    KVL_ENTER_EVENT();
    Alarms(self, 300, true);
    KVL_SELF(_ps) = NewSystem(self, other);
    KVL_SELF(_ptype1) = NewType(self, other,
                                {12,
                                 {0.1, 0.5, 0, 0},
                                 {1, 1},
                                 {10, 10, 0, 0},
                                 {0, 359, 0, 0},
                                 {0.002, 270},
                                 {0, 359, 0.1, 0},
                                 {0xC002DD, 0x00CC8E, 0xE2E200},
                                 {1, 1, 1},
                                 {200, 200}});
    KVL_SELF(_pemit1) =
        NewEmitter(self, other, KVL_SELF(_ps), {-2.5, 2.5, -2.5, 2.5}, KVL_SELF(_ptype1), 1, false, 0.01);
    KVL_CALL(part_system_position, KVL_SELF(_ps), W(self) / 2, H(self) / 2);
}

KVL_EVENT(ob_gamify_type_4, Alarm, 1) {
    KVL_ENTER_EVENT();
    StopAll(self, other, {KVL_SELF(_ps)});
}

KVL_EVENT(ob_gamify_type_4, Draw, 73) {
    KVL_ENTER_EVENT();
    DrawAll(self, other, {KVL_SELF(_ps)});
}

CELEBRATION_COMMON_EVENTS(ob_gamify_type_4)

// ---- Type 5: a thousand flares of one random hue ---------------------------

KVL_EVENT(ob_gamify_type_5, Create, 0) {
    KVL_ENTER_EVENT();
    Alarms(self, 300, false);
    KVL_SELF(_ps) = NewSystem(self, other);
    const double hue = KVL_CALL(random, 255).AsReal();
    const double c = KVL_CALL(make_color_hsv, hue, 255, 255).AsReal();
    const double half = KVL_CALL(merge_color, c, 0xFFFFFF, 0.5).AsReal();
    KVL_SELF(_ptype1) = NewType(self, other,
                                {8,
                                 {0.1, 0.5, 0, 0},
                                 {1, 1},
                                 {1, 10, -0.005, 0},
                                 {0, 359, 0, 0},
                                 {0, 270},
                                 {0, 359, 0.1, 0},
                                 {c, half, 0xFFFFFF},
                                 {1, 1, 1},
                                 {80, 160}});
    KVL_SELF(_pemit1) = NewEmitter(self, other, KVL_SELF(_ps), {-0.5, 0.5, -0.5, 0.5}, KVL_SELF(_ptype1), 1000, true);
    KVL_CALL(part_system_position, KVL_SELF(_ps), W(self) / 2, H(self) / 2);
}

KVL_EVENT(ob_gamify_type_5, Draw, 73) {
    KVL_ENTER_EVENT();
    DrawAll(self, other, {KVL_SELF(_ps)});
}

CELEBRATION_COMMON_EVENTS(ob_gamify_type_5)

// ---- Type 6: tall blue sprites appearing and fading around the middle ------

KVL_EVENT(ob_gamify_type_6, Create, 0) {
    KVL_ENTER_EVENT();
    Alarms(self, 300, false);
    KVL_SELF(_ps) = NewSystem(self, other);
    KVL_SELF(_ptype1) = NewType(self, other,
                                {-1,
                                 {0.5, 1, 0, 0},
                                 {1, 4},
                                 {0, 0, 0, 0},
                                 {0, 7, 0, 0},
                                 {0, 270},
                                 {-60, 60, 0, 0},
                                 {0xFFC119, 0xFF6100, 0xFF0800},
                                 {1, 0.439, 0},
                                 {50, 80}});
    KVL_SELF(_pemit1) = NewEmitter(self, other, KVL_SELF(_ps), {-500, 500, -500, 500}, KVL_SELF(_ptype1), -5, false);
    KVL_CALL(part_system_position, KVL_SELF(_ps), W(self) / 2, H(self) / 2);
}

KVL_EVENT(ob_gamify_type_6, Draw, 73) {
    KVL_ENTER_EVENT();
    DrawAll(self, other, {KVL_SELF(_ps)});
}

CELEBRATION_COMMON_EVENTS(ob_gamify_type_6)
