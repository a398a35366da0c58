// The linear and potential-field step planners.
#include "runtime/run/motion/motion_planners.h"

#include <cmath>
#include <vector>

#include "runtime/game/game_assets.h"
#include "runtime/game/instance.h"
#include "runtime/run/motion/collision_queries.h"

namespace Motion_Potential {
// Moves an instance toward a goal one step at a time, either straight or by steering around
// obstacles. The two step functions test places through TestFree and change the instance itself.
// The path functions run those same steps on the real instance, record each position, let
// SavedPlace put it back and then write the points. The settings here are shared by all potential
// steps, so changing them affects every instance.
float Pot_Maxrot = 30;
float Pot_Step = 10;
float Pot_Ahead = 3;
bool Pot_OnSpot = true;
}  // namespace Motion_Potential

using namespace Motion_Potential;

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kPointSpeed = 100;
constexpr int kStuckSteps = 99;  // steps without progress a potential path accepts

float Distance(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

// [0, 360): the first direction of DiffDir (0 itself becomes 360 first,
// then 0 again).
float Normalise(float d, bool zeroUp) {
    if (!std::isfinite(d)) return d;
    d = std::fmod(d, 360.0f);
    if (zeroUp ? d <= 0 : d < 0) d += 360;
    // Needed for tiny negative angles: -1e-9 + 360 rounds to exactly 360 in single precision and
    // must become 0.
    if (d >= 360) d -= 360;
    return d;
}

// Writes the points as the path: straight and open (P3's paths).
void WritePath(gamedata::CPath* path, std::vector<gamedata::SPathPoint> points) {
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->SetPoints(std::move(points));
}

// Restores position and direction when a path computation ends (P3).
class SavedPlace {
public:
    // Path functions hold this in an inner block, so the instance is back in place before the path
    // is written, whichever way the loop ends. The instance must outlive it.
    explicit SavedPlace(CInstance* inst) : m_inst(inst), m_x(inst->i_x), m_y(inst->i_y), m_dir(inst->i_direction) {}
    ~SavedPlace() {
        m_inst->SetPosition(m_x, m_y);
        m_inst->SetDirection(m_dir);
    }
    SavedPlace(const SavedPlace&) = delete;
    SavedPlace& operator=(const SavedPlace&) = delete;

private:
    CInstance* m_inst;
    float m_x, m_y, m_dir;
};

}  // namespace

// Three cases: with every instance as target, checkAll chooses between meeting nothing at all and
// meeting nothing solid; with a particular object or instance, checkAll has no effect.
bool TestFree(CInstance* inst, float x, float y, int32_t object, bool checkAll) {
    if (object == kQueryAll) return checkAll ? Command_IsEmpty(inst, kQueryAll, x, y) : Command_IsFree(inst, x, y);
    return !Command_IsMeeting(inst, object, x, y);
}

// Degrees with 0 to the right, growing counter-clockwise on a room whose y grows downward. From
// (0, 0) to (10, 10) atan2 gives 45, so the answer is 315; to (10, -10) it gives -45, so 45. Equal
// points answer 0.
float ComputeDir(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1, dy = y2 - y1;
    if (dx == 0) return dy > 0 ? 270.0f : dy < 0 ? 90.0f : 0.0f;
    const float a = std::atan2(dy, dx) * 180.0f / kPi;
    return a <= 0 ? -a : 360.0f - a;
}

// The shorter way round: 350 and 10 differ by 340, which becomes 20.
float DiffDir(float dir1, float dir2) {
    const float d = std::fabs(Normalise(dir1, true) - Normalise(dir2, false));
    return d > 180 ? 360 - d : d;
}

// The answer says whether the goal is within one step, not whether the instance moved; a blocked
// last step answers true and leaves position and direction alone. From (0, 0) to (30, 40) with
// step 10 the distance is 50, so it tries (6, 8).
bool Motion_Linear_Step(CInstance* inst, float xgoal, float ygoal, float stepSize, int32_t object, bool checkAll) {
    const float x = inst->i_x, y = inst->i_y;
    if (x == xgoal && y == ygoal) return true;
    const float d = Distance(x, y, xgoal, ygoal);
    // Taking the goal itself as the target prevents overshooting it.
    const bool reached = stepSize >= d;
    const float tx = reached ? xgoal : x + (xgoal - x) * stepSize / d;
    const float ty = reached ? ygoal : y + (ygoal - y) * stepSize / d;
    if (!TestFree(inst, tx, ty, object, checkAll)) return reached;
    inst->SetDirection(ComputeDir(x, y, tx, ty));
    inst->SetPosition(tx, ty);
    return reached;
}

bool Motion_Linear_Path(CInstance* inst, gamedata::CPath* path, float xgoal, float ygoal, float stepSize,
                        int32_t object, bool checkAll) {
    // Written as a negation so that NaN is refused along with zero and negative steps.
    if (!path || !(stepSize > 0)) return false;  // P2
    std::vector<gamedata::SPathPoint> points;
    bool result;
    {
        SavedPlace saved(inst);
        for (;;) {
            const float x = inst->i_x, y = inst->i_y;
            points.push_back({x, y, kPointSpeed});
            if (Motion_Linear_Step(inst, xgoal, ygoal, stepSize, object, checkAll)) {
                points.push_back({xgoal, ygoal, kPointSpeed});
                result = true;
                break;
            }
            // A step that changed nothing would repeat the same way forever, so the loop ends
            // here. The points gathered so far are still written.
            if (inst->i_x == x && inst->i_y == y) {
                result = false;
                break;
            }
        }
    }
    WritePath(path, std::move(points));
    return result;
}

void Motion_Potential_Settings(float maxrot, float rotstep, float ahead, bool onSpot) {
    auto atLeastOne = [](float v) { return v >= 1 ? v : 1.0f; };  // NaN too
    Pot_Maxrot = atLeastOne(maxrot);
    // The lower limit of 1 is what ends the scan in Motion_Potential_Step, which adds this value
    // until it reaches 180; a step of 0 would loop forever.
    Pot_Step = atLeastOne(rotstep);
    Pot_Ahead = atLeastOne(ahead);
    Pot_OnSpot = onSpot;
}

void Motion_Potential_Reset() { Motion_Potential_Settings(30, 10, 3, true); }

// Moves and turns the instance only if both probes are free; otherwise it is unchanged. With step
// 4 and look-ahead 3, it tests the place 12 away and then the one 4 away, not the stretch between
// them. Sine is subtracted because y grows downward.
bool TryDir(float direction, CInstance* inst, float stepSize, int32_t object, bool checkAll) {
    // The limit is measured from the instance's present direction, not from the direction of the
    // goal.
    if (DiffDir(direction, inst->i_direction) > Pot_Maxrot) return false;
    const float a = direction * kPi / 180.0f;
    const float c = std::cos(a), s = std::sin(a);
    const float x = inst->i_x, y = inst->i_y;
    if (!TestFree(inst, x + Pot_Ahead * stepSize * c, y - Pot_Ahead * stepSize * s, object, checkAll)) return false;
    const float sx = x + stepSize * c, sy = y - stepSize * s;
    if (!TestFree(inst, sx, sy, object, checkAll)) return false;
    inst->SetDirection(direction);
    inst->SetPosition(sx, sy);
    return true;
}

bool Motion_Potential_Step(CInstance* inst, float xgoal, float ygoal, float stepSize, int32_t object, bool checkAll) {
    const float x = inst->i_x, y = inst->i_y;
    if (x == xgoal && y == ygoal) return true;
    if (stepSize >= Distance(x, y, xgoal, ygoal)) {
        if (TestFree(inst, xgoal, ygoal, object, checkAll)) {
            inst->SetDirection(ComputeDir(x, y, xgoal, ygoal));
            inst->SetPosition(xgoal, ygoal);
        }
        // True even when the goal is occupied and the instance stayed where it was.
        return true;
    }
    const float h = ComputeDir(x, y, xgoal, ygoal);
    // Tries the goal's heading first, then widens to both sides: with a step of 10, h - 10, h +
    // 10, h - 20 and so on up to 170 away.
    for (float r = 0; r < 180; r += Pot_Step)
        if (TryDir(h - r, inst, stepSize, object, checkAll) || TryDir(h + r, inst, stepSize, object, checkAll))
            return false;
    // Turning without moving brings other headings within the turn limit for the next call.
    if (Pot_OnSpot) inst->SetDirection(inst->i_direction + Pot_Maxrot);
    return false;
}

bool Motion_Potential_Path(CInstance* inst, gamedata::CPath* path, float xgoal, float ygoal, float stepSize,
                           float factor, int32_t object, bool checkAll) {
    // P2; an infinite factor would never end a wandering path either.
    if (!(stepSize > 0) || !path || !(factor >= 1) || std::isinf(factor)) return false;
    std::vector<gamedata::SPathPoint> points{{inst->i_x, inst->i_y, kPointSpeed}};
    // Caps the length walked: factor 2 and a straight distance of 100 give up once the length
    // passes 200.
    const float limit = factor * Distance(inst->i_x, inst->i_y, xgoal, ygoal);
    bool result;
    {
        SavedPlace saved(inst);
        int stuck = 0;
        float length = 0, previous = 0;
        for (;;) {
            if (Motion_Potential_Step(inst, xgoal, ygoal, stepSize, object, checkAll)) {
                points.push_back({xgoal, ygoal, kPointSpeed});
                result = true;
                break;
            }
            // The reference must not be used after the push_back below, which may move the
            // vector's storage.
            const gamedata::SPathPoint& last = points.back();
            length += Distance(last.x, last.y, inst->i_x, inst->i_y);
            points.push_back({inst->i_x, inst->i_y, kPointSpeed});
            if (length > limit) {
                result = false;
                break;
            }
            // An unchanged length means the step did not get anywhere, as when it only turned.
            // Several such steps are tolerated because turning can open a way out: at 30 degrees a
            // turn, a full circle takes 12. Any progress restarts the count.
            if (length == previous) {
                if (stuck > kStuckSteps) {
                    result = false;
                    break;
                }
                ++stuck;
            } else {
                stuck = 0;
            }
            previous = length;
        }
    }
    // Also reached after giving up, so the path then holds the partial route and only the return
    // value tells the difference.
    WritePath(path, std::move(points));
    return result;
}
