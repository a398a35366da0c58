// Movement commands over the collision queries.
#include "runtime/run/motion/movement_commands.h"

#include <cmath>

#include "runtime/game/instance.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/room/live_room.h"
#include "runtime/run/motion/collision_queries.h"
#include "runtime/script/call/error.h"

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr int32_t kDefaultSteps = 1000;
// The first try is 10 degrees off the heading and 34 more reach 350 degrees off, so one side's
// search covers every ten-degree direction except the rounded heading itself.
constexpr int kBounceSearches = 34;  // further tries each side after the first

bool CheckSelf(CInstance* self) {
    if (self && self->m_kind == OBJECT_KIND_INSTANCE) return true;
    VXError("current self is not an instance");
    return false;
}

bool TestFree(CInstance* self, float x, float y, bool all) {
    return all ? Command_IsEmpty(self, kQueryAll, x, y) : Command_IsFree(self, x, y);
}

// The number of one-pixel steps a maxdist allows (M4).
int32_t Steps(float maxdist) {
    // A positive maxdist of one half or less rounds to 0 steps, while 0, a negative or NaN takes
    // the default: 0.5 gives 0, -1 gives 1000.
    const int32_t n = ScriptRoundToInt32(maxdist);
    return maxdist > 0 ? n : kDefaultSteps;
}

// The size carries the sign of the scale, so a mirrored sprite measures negative. Without a sprite
// it is 0 and Command_Wrap shifts by the room's size alone.
float SpriteMeasure(const CInstance* self, bool width) {
    const CSprite* sprite = Sprite_Data(self->i_spriteindex);
    if (!sprite) return 0;
    return width ? float(sprite->m_width) * self->i_imagescalex : float(sprite->m_height) * self->i_imagescaley;
}

}  // namespace

int32_t ScriptRoundToInt32(double value) {
    if (!(value == value)) return 0;
    const double r = std::nearbyint(value);
    // The limits are applied before the cast, because converting a double outside the int32_t
    // range is undefined.
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return int32_t(r);
}

bool Contact_TestFree(CInstance* self, float x, float y, bool all) { return TestFree(self, x, y, all); }
bool Bounce_Test(CInstance* self, float x, float y, bool all) { return TestFree(self, x, y, all); }

void Command_Snap(CInstance* self, float hsnap, float vsnap) {
    if (!CheckSelf(self)) return;
    float x = self->i_x, y = self->i_y;
    // Ties go to the even multiple: with hsnap 16, x = 24 and x = 40 both become 32. A snap of 0
    // or less, or NaN, leaves its axis alone.
    if (hsnap > 0) x = float(std::nearbyint(double(x) / hsnap) * hsnap);
    if (vsnap > 0) y = float(std::nearbyint(double(y) / vsnap) * vsnap);
    self->SetPosition(x, y);
}

void Command_Wrap(CInstance* self, bool horizontal, bool vertical) {
    if (!CheckSelf(self)) return;
    rooms::CRoom* room = rooms::Run_Room;
    if (!room) return;
    if (horizontal) {
        const float w = SpriteMeasure(self, true), width = float(room->m_width);
        // Self must be moving outwards to wrap. In a room 640 wide with a sprite 32 wide, x = -1
        // becomes 671, which is past the right edge; the sign of hspeed keeps the next line from
        // sending it back.
        if (self->i_hspeed < 0 && self->i_x < 0) self->SetPosition(self->i_x + width + w, self->i_y);
        if (self->i_hspeed > 0 && self->i_x >= width) self->SetPosition(self->i_x - width - w, self->i_y);
    }
    if (vertical) {
        const float h = SpriteMeasure(self, false), height = float(room->m_height);
        if (self->i_vspeed < 0 && self->i_y < 0) self->SetPosition(self->i_x, self->i_y + height + h);
        if (self->i_vspeed > 0 && self->i_y >= height) self->SetPosition(self->i_x, self->i_y - height - h);
    }
}

void Command_MoveTowards(CInstance* self, float x, float y, float speed) {
    if (!CheckSelf(self)) return;
    self->SetHspeed(x - self->i_x);
    self->SetVspeed(y - self->i_y);
    // The offset to the target went in as the velocity to give the heading; the speed comes last
    // to replace the offset's length.
    self->SetSpeed(speed);
}

void Command_MoveContact(CInstance* self, float direction, float maxdist, bool all) {
    if (!CheckSelf(self)) return;
    const int32_t n = Steps(maxdist);
    const double a = direction * kDegToRad;
    const float dx = float(std::cos(a)), dy = float(-std::sin(a));
    if (!Contact_TestFree(self, self->i_x, self->i_y, all)) return;
    for (int32_t i = 0; i < n; ++i) {
        const float x = self->i_x + dx, y = self->i_y + dy;
        // The test precedes the move, so self stops on the last free position.
        if (!Contact_TestFree(self, x, y, all)) return;
        self->SetPosition(x, y);
    }
}

void Command_MoveOutside(CInstance* self, float direction, float maxdist, bool all) {
    if (!CheckSelf(self)) return;
    if (Contact_TestFree(self, self->i_x, self->i_y, all)) return;
    const int32_t n = Steps(maxdist);
    const double a = direction * kDegToRad;
    const float dx = float(std::cos(a)), dy = float(-std::sin(a));
    for (int32_t i = 0; i < n; ++i) {
        // Self is blocked at the start, so it moves first and tests afterwards. If no step gets
        // free, self stays where the last one put it.
        self->SetPosition(self->i_x + dx, self->i_y + dy);
        if (Contact_TestFree(self, self->i_x, self->i_y, all)) return;
    }
}

void Command_Bounce(CInstance* self, bool precise, bool all) {
    if (!CheckSelf(self)) return;
    bool collided = false;
    if (!Bounce_Test(self, self->i_x, self->i_y, all)) {
        self->SetPosition(self->i_xprevious, self->i_yprevious);
        collided = true;
    }
    // Read after the possible step back, so the probes below start from the restored position.
    const float x = self->i_x, y = self->i_y;
    if (!precise) {
        const float hs = self->i_hspeed, vs = self->i_vspeed;
        const bool a = Bounce_Test(self, x + hs, y, all);
        const bool b = Bounce_Test(self, x, y + vs, all);
        const bool c = Bounce_Test(self, x + hs, y + vs, all);
        // Blocked on both axes, or only on the diagonal as at an outer corner: both components
        // reverse. If all three probes are free, the motion stays as it is.
        if ((!a && !b) || (a && b && !c)) {
            self->SetHspeed(-self->i_hspeed);
            self->SetVspeed(-self->i_vspeed);
        } else if (!a) {
            self->SetHspeed(-self->i_hspeed);
        } else if (!b) {
            self->SetVspeed(-self->i_vspeed);
        }
        return;
    }
    const float speed = self->i_speed;
    auto freeAt = [&](double angle) {
        const double r = angle * kDegToRad;
        return Bounce_Test(self, float(x + speed * std::cos(r)), float(y - speed * std::sin(r)), all);
    };
    const double l = 10.0 * std::nearbyint(double(self->i_direction) / 10.0);
    double d = l - 10;
    // When no try is free, d ends at l - 350 and is still used below.
    if (!freeAt(d)) {
        for (int i = 0; i < kBounceSearches; ++i)
            if (freeAt(d -= 10)) break;
        collided = true;
    }
    double r = l + 10;
    if (!freeAt(r)) {
        for (int i = 0; i < kBounceSearches; ++i)
            if (freeAt(r += 10)) break;
        // Mirrors the heading about the blocked arc. With l = 40 against a wall on the right, d =
        // -90 and r = 90 give 140.
        self->SetDirection(float(r + d + 180 - l));
    } else if (collided) {
        // The near direction on this side is free, so self turns only if it was stepped back or
        // the other side was blocked. With both near directions free, r + d is 2l and the result
        // is l + 180, a full reversal.
        self->SetDirection(float(r + d + 180 - l));
    }
}
