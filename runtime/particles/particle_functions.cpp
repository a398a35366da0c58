// The particle built-ins: types, systems, particles, emitters, classic
// effects and assets, registered in their fixed order. Handle arguments
// follow one of three rules: strict (checked against the table), lenient
// (a wrong kind reads as -1, nothing checked) and unvalidated (a wrong kind
// is an error, the index is not checked). After an argument error that does
// not stop the call, the built-in changes nothing and answers undefined.
#include <atomic>
#include <vector>

#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/particles/particles.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"

using rooms::CLayer;
using rooms::CLayerManager;

// Reads script arguments, checks the handles among them and hands the values to the particle
// engine's functions, which hold the state. Most bodies are stamped from macros that do their
// reads under an ArgGuard and make the engine call only once the guard reports no failure. Systems
// are found through g_particleSystemManager, emitters through the system that owns them, and
// layers through the target room. The effect built-ins draw on the shared systems ps_below and
// ps_above, or on the system belonging to a layer. InitParticlesFunctions makes the routines
// callable and calls into particle_info.cpp for the three built-ins defined there.
void** ParticleType_Table();

namespace {

// Each kind of handle carries its own tag beside the index. particle_info.cpp repeats the values
// it needs, so a change here has to be made there too, or handles made on one side would be
// refused on the other.
constexpr int kRefType = 0x4000010, kRefEmitter = 0x4000008, kRefSystem = 0x4000004, kRefAsset = 0x100000B,
              kRefSpriteTag = 0x1000001, kRefLayerTag = 0x8000006;

// One signature for every routine, so that they all fit the fn column of the registration table. A
// body that returns without writing result leaves the answer as it was on entry, which is what the
// early returns after an argument error rely on.
#define PART_FN(name)                                                                                         \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// Names the built-in now running, so that shared helpers such as LayerArg and AssetArg report the
// one the script called. The fixed text covers the case where no function is current.
const char* Name() { return g_pFunction ? GetFunctionName(g_pFunction) : "Unknown Function"; }

// Reads arguments with the error flag watched: true when one failed (a
// failure that stops the call never returns here).
class ArgGuard {
public:
    // Clears the flag so that whatever is set afterwards comes from the reads that follow, and
    // keeps the earlier state in m_before. There is no destructor: Failed() is what puts an
    // earlier error back, so a path that opened a guard and never asked would lose that error.
    ArgGuard() : m_before(Code_Error_Occured.exchange(false)) {}
    // Merges the old and new state back into the flag. With an error pending from before and good
    // reads since, the answer is false but the flag ends up set again, so the earlier error still
    // reaches whoever looks at it next.
    bool Failed() {
        const bool failed = Code_Error_Occured.load();
        Code_Error_Occured = m_before || failed;
        return failed;
    }

private:
    bool m_before;
};

// The validity test of a particle-system argument: a runtime system with
// that index exists (never for a negative one); it raises nothing itself.
bool ParticleSystemInstance_Exists(int32_t index) { return g_particleSystemManager.Get(index) != nullptr; }
bool AssetValid(int index) { return ParticleSystemAsset_Exists(index); }

// The last letter of these readers gives the rule: S is strict, L is lenient, U is unvalidated.
// Types and emitters are checked by count and table, systems and assets by a test function. Where
// a type or emitter index is not checked, the count is zero and the table null.
int TypeS(RValue* args, int i) { return VXGetRef(args, i, kRefType, ParticleType_Number(), ParticleType_Table()); }
int TypeL(RValue* args, int i) { return VXGetRef(args, i, kRefType, 0, nullptr, true, true); }
int TypeU(RValue* args, int i) { return VXGetRef(args, i, kRefType, 0, nullptr, true); }
int SystemS(RValue* args, int i) { return VXGetRef(args, i, kRefSystem, ParticleSystemInstance_Exists); }
int SystemL(RValue* args, int i) { return VXGetRef(args, i, kRefSystem, ParticleSystemInstance_Exists, true, true); }
int SystemU(RValue* args, int i) { return VXGetRef(args, i, kRefSystem, ParticleSystemInstance_Exists, true); }
int AssetS(RValue* args, int i) { return VXGetRef(args, i, kRefAsset, AssetValid); }
int EmitterS(RValue* args, int i, int system) {
    // An emitter index has meaning only inside its system, so the bound is the length of that
    // system's list: with three emitters, indexes 0 to 2 are in range and 3 is not. A missing
    // system leaves a zero count and no table. The table is the vector's own storage, so it must
    // be used at once; adding an emitter could move it.
    RParticleSystem* s = g_particleSystemManager.Get(system);
    if (!s) return VXGetRef(args, i, kRefEmitter, 0, nullptr);
    return VXGetRef(args, i, kRefEmitter, int(s->emitters.size()), reinterpret_cast<void**>(s->emitters.data()));
}
int EmitterL(RValue* args, int i) { return VXGetRef(args, i, kRefEmitter, 0, nullptr, true, true); }
int EmitterU(RValue* args, int i) { return VXGetRef(args, i, kRefEmitter, 0, nullptr, true); }

// A layer argument: a name, or a layer handle or id; null after an error.
CLayer* LayerArg(RValue* args, int i) {
    // Without a target room both lookups below are skipped, and the argument ends in the same
    // error as an unknown layer.
    rooms::CRoom* room = rooms::GetTargetRoomObj();
    // A string goes by name, anything else is read as a handle or id. Messages count arguments
    // from 1, so args[0] is reported as argument 1.
    if ((args[i].kind & 0x1F) == VALUE_STRING) {
        const char* name = VXGetString(args, i);
        CLayer* layer = room ? CLayerManager::GetLayerFromName(room, name) : nullptr;
        if (!layer) VXError("%s invalid argument %d layer name (%s) does not exist", Name(), i + 1, name);
        return layer;
    }
    // The handle is read unvalidated because the lookup by id below is the real test. A wrong kind
    // has raised its own error by then, so null goes back before a second message about a missing
    // id could follow.
    ArgGuard guard;
    const int id = VXGetRef(args, i, kRefLayerTag, 0, nullptr, true);
    if (guard.Failed()) return nullptr;
    CLayer* layer = room ? CLayerManager::GetLayerFromID(room, id) : nullptr;
    if (!layer) VXError("%s invalid argument %d layer ID (%d) does not exist", Name(), i + 1, id);
    return layer;
}

// The answer is a real 1 or 0 rather than a bool value; particle_exists is the one existence test
// here that answers with a bool.
void SetFlag(RValue& result, bool on) { VXSetReal(&result, on ? 1.0 : 0.0); }

// ---- types ----

PART_FN(F_PartTypeCreate) { VXSetRef(&result, kRefType, ParticleType_Create()); }

// Every argument is read before the guard is asked, so a bad last argument leaves the type as
// untouched as a bad first one. The declarations in reads become locals that call can use, next to
// t for the type index. They are parted by semicolons, because a comma outside parentheses would
// start the next macro argument; reads may also be empty.
#define TYPE_FN(name, reads, call) \
    PART_FN(name) {                \
        ArgGuard guard;            \
        const int t = TypeS(args, 0); \
        reads;                     \
        if (guard.Failed()) return; \
        call;                      \
    }
// Shorthands that expect a parameter named args in scope, undefined again at the end of the
// namespace. The fourth reads a signed 32-bit value and reinterprets it, so -1 becomes 0xFFFFFFFF.
#define F(i) VXGetFloat(args, i)
#define I(i) VXGetInt32(args, i)
#define B(i) VXGetBool(args, i)
#define C(i) uint32_t(VXGetInt32(args, i))

// The type is read strictly, so destroying one that is already gone is an argument error, unlike
// part_system_destroy, which does not check the index.
TYPE_FN(F_PartTypeDestroy, , ParticleType_Destroy(t))
PART_FN(F_PartTypeExists) { SetFlag(result, ParticleType_Exists(TypeL(args, 0))); }
// In the rows from here on, the sprite argument is checked against the sprite table, while the
// second type given to part_type_step and part_type_death is read unvalidated: it must be a type
// handle, but its index goes through as it is. The size functions take four floats in script
// order, and the size_x and size_y forms differ only in the engine function they call.
TYPE_FN(F_PartTypeClear, , ParticleType_Clear(t))
TYPE_FN(F_PartTypeShape, const int s = I(1), ParticleType_Shape(t, s))
TYPE_FN(F_PartTypeSprite, const int sp = VXGetRef(args, 1, kRefSpriteTag, Sprite_Number(),
                                                  reinterpret_cast<void**>(g_SpriteItems.data()));
        const bool a = B(2); const bool st = B(3); const bool r = B(4), ParticleType_Sprite(t, sp, a, st, r))
TYPE_FN(F_PartTypeSubimage, const int s = I(1), ParticleType_Subimage(t, s))
#define FOUR_FLOATS const float a = F(1); const float b = F(2); const float c = F(3); const float d = F(4)
TYPE_FN(F_PartTypeSize, FOUR_FLOATS, ParticleType_Size(t, a, b, c, d))
TYPE_FN(F_PartTypeSizeX, FOUR_FLOATS, ParticleType_Size_X(t, a, b, c, d))
TYPE_FN(F_PartTypeSizeY, FOUR_FLOATS, ParticleType_Size_Y(t, a, b, c, d))
TYPE_FN(F_PartTypeScale, const float a = F(1); const float b = F(2), ParticleType_Scale(t, a, b))
TYPE_FN(F_PartTypeLife, const int a = I(1); const int b = I(2), ParticleType_Life(t, a, b))
TYPE_FN(F_PartTypeStep, const int n = I(1); const int s = TypeU(args, 2), ParticleType_Step(t, n, s))
TYPE_FN(F_PartTypeDeath, const int n = I(1); const int s = TypeU(args, 2), ParticleType_Death(t, n, s))
TYPE_FN(F_PartTypeSpeed, FOUR_FLOATS, ParticleType_Speed(t, a, b, c, d))
TYPE_FN(F_PartTypeDirection, FOUR_FLOATS, ParticleType_Direction(t, a, b, c, d))
TYPE_FN(F_PartTypeOrientation, FOUR_FLOATS; const bool r = B(5), ParticleType_Orientation(t, a, b, c, d, r))
TYPE_FN(F_PartTypeGravity, const float a = F(1); const float b = F(2), ParticleType_Gravity(t, a, b))
TYPE_FN(F_PartTypeColorMix, const uint32_t a = C(1); const uint32_t b = C(2), ParticleType_Color_Mix(t, a, b))
#define SIX_INTS \
    const int a = I(1); const int b = I(2); const int c = I(3); const int d = I(4); const int e = I(5); const int f = I(6)
TYPE_FN(F_PartTypeColorRGB, SIX_INTS, ParticleType_Color_RGB(t, a, b, c, d, e, f))
TYPE_FN(F_PartTypeColorHSV, SIX_INTS, ParticleType_Color_HSV(t, a, b, c, d, e, f))
TYPE_FN(F_PartTypeColor1, const uint32_t a = C(1), ParticleType_Color1(t, a))
TYPE_FN(F_PartTypeColor2, const uint32_t a = C(1); const uint32_t b = C(2), ParticleType_Color2(t, a, b))
TYPE_FN(F_PartTypeColor3, const uint32_t a = C(1); const uint32_t b = C(2); const uint32_t c = C(3),
        ParticleType_Color3(t, a, b, c))
TYPE_FN(F_PartTypeAlpha1, const float a = F(1), ParticleType_Alpha1(t, a))
TYPE_FN(F_PartTypeAlpha2, const float a = F(1); const float b = F(2), ParticleType_Alpha2(t, a, b))
TYPE_FN(F_PartTypeAlpha3, const float a = F(1); const float b = F(2); const float c = F(3),
        ParticleType_Alpha3(t, a, b, c))
TYPE_FN(F_PartTypeBlend, const bool a = B(1), ParticleType_Blend(t, a))

// ---- assets ----

PART_FN(F_ParticleDelete) {
    // The strict read comes first, so an asset that does not exist stops here with an error and
    // the delete is reached only for an index that passed the test.
    ArgGuard guard;
    const int a = AssetS(args, 0);
    if (guard.Failed()) return;
    delete CParticleSystem::Get(a);
}
PART_FN(F_ParticleExists) {
    // Lenient on purpose of the question: a value of the wrong kind reads as -1 and gets an answer
    // instead of an error.
    const int a = VXGetRef(args, 0, kRefAsset, 0, nullptr, true, true);
    VXSetBool(&result, ParticleSystemAsset_Exists(a));
}

// ---- systems ----

// The asset argument of the creators, or -1 after an error.
bool AssetArg(RValue* args, int i, int& asset) {
    // Success is told by the return value; asset may be used only when that is true.
    ArgGuard guard;
    asset = AssetS(args, i);
    if (guard.Failed()) return false;
    // The creators dereference CParticleSystem::Get(asset) without a null test, so existence is
    // confirmed here before true goes back.
    if (!ParticleSystemAsset_Exists(asset)) {
        VXError("%s particle system resource %d does not exist", Name(), asset);
        return false;
    }
    return true;
}

// Registered with a count of -1 and therefore looks at argc itself. Both branches pass -1 where
// part_system_create_layer passes a layer id, and true where it passes the persistent argument, so
// a system made here belongs to no given layer and is persistent.
PART_FN(F_PartSystemCreate) {
    int made;
    if (argc >= 1) {
        int asset;
        if (!AssetArg(args, 0, asset)) return;
        made = CParticleSystem::Get(asset)->MakeInstance(-1, true, nullptr, -1);
    } else {
        made = ParticleSystem_Create(-1, true, -1);
    }
    VXSetRef(&result, kRefSystem, made);
}

PART_FN(F_PartSystemCreateLayer) {
    // A call without arguments leaves layer null and returns with no error raised; a bad layer has
    // been reported by LayerArg.
    CLayer* layer = argc >= 1 ? LayerArg(args, 0) : nullptr;
    if (!layer) return;
    ArgGuard guard;
    // Persistence defaults to false here, where part_system_create uses true. The value is read
    // and tested before the asset, so nothing has been created yet if any argument fails.
    const bool persistent = argc >= 2 ? VXGetBool(args, 1) : false;
    if (guard.Failed()) return;
    int made;
    if (argc >= 3) {
        int asset;
        if (!AssetArg(args, 2, asset)) return;
        made = CParticleSystem::Get(asset)->MakeInstance(layer->m_id, persistent, nullptr, -1);
    } else {
        made = ParticleSystem_Create(layer->m_id, persistent, -1);
    }
    VXSetRef(&result, kRefSystem, made);
}

// The same scheme as TYPE_FN, with ps as the system index. Since call runs only after the guard
// has passed, getters can write result there and still answer undefined when an argument was bad.
#define SYSTEM_FN(name, reads, call)    \
    PART_FN(name) {                     \
        ArgGuard guard;                 \
        const int ps = SystemS(args, 0); \
        reads;                          \
        if (guard.Failed()) return;     \
        call;                           \
    }

PART_FN(F_PartSystemDestroy) {
    ArgGuard guard;
    // Unvalidated, so a handle whose system is already gone raises no argument error; its index is
    // passed on to ParticleSystem_Destroy.
    const int ps = SystemU(args, 0);
    if (guard.Failed()) return;
    ParticleSystem_Destroy(ps);
}
// A wrong kind reads as -1, which no runtime system has as its index, so the script gets 0.
PART_FN(F_PartSystemExists) { SetFlag(result, ParticleSystem_Exists(SystemL(args, 0))); }
// Rows with an empty reads slot need nothing but the system. part_system_get_layer is a getter and
// uses the call slot to write its answer.
SYSTEM_FN(F_PartSystemClear, , ParticleSystem_Clear(ps, true))
SYSTEM_FN(F_PartSystemDrawOrder, const bool b = B(1), ParticleSystem_DrawOrder(ps, b))
SYSTEM_FN(F_PartSystemDepth, const float d = F(1), ParticleSystem_Depth(ps, d))
SYSTEM_FN(F_PartSystemColor, const uint32_t c = C(1); const float a = F(2), ParticleSystem_Color(ps, c, a))
SYSTEM_FN(F_PartSystemPosition, const float x = F(1); const float y = F(2), ParticleSystem_Position(ps, x, y))
SYSTEM_FN(F_PartSystemAngle, const float a = F(1), ParticleSystem_Angle(ps, a))
SYSTEM_FN(F_PartSystemAutomaticUpdate, const bool b = B(1), ParticleSystem_AutomaticUpdate(ps, b))
SYSTEM_FN(F_PartSystemAutomaticDraw, const bool b = B(1), ParticleSystem_AutomaticDraw(ps, b))
SYSTEM_FN(F_PartSystemUpdate, , ParticleSystem_Update(ps))
SYSTEM_FN(F_PartSystemDrawit, , ParticleSystem_DrawIt(ps))
SYSTEM_FN(F_PartSystemGetLayer, , VXSetReal(&result, ParticleSystem_GetLayer(ps)))
SYSTEM_FN(F_PartSystemGlobalSpace, const bool b = B(1), ParticleSystem_GlobalSpace(ps, b))
PART_FN(F_PartSystemLayer) {
    ArgGuard guard;
    const int ps = SystemS(args, 0);
    // The system is settled before the layer is looked at, so a bad system is the only error
    // reported. LayerArg runs its own guard and signals failure by null, which is why the guard
    // opened here is not asked a second time.
    if (guard.Failed()) return;
    CLayer* layer = LayerArg(args, 1);
    if (!layer) return;
    ParticleSystem_Layer(ps, layer->m_id);
}

// ---- particles ----

SYSTEM_FN(F_PartParticlesCreate, const float x = F(1); const float y = F(2); const int t = TypeS(args, 3);
          const int n = I(4), ParticleSystem_Particles_Create(ps, x, y, t, n))
SYSTEM_FN(F_PartParticlesCreateColor, const float x = F(1); const float y = F(2); const int t = TypeS(args, 3);
          const uint32_t c = C(4); const int n = I(5), ParticleSystem_Particles_Create_Color(ps, x, y, t, c, n))
SYSTEM_FN(F_PartParticlesBurst, const float x = F(1); const float y = F(2); const int a = AssetS(args, 3),
          ParticleSystem_Particles_Burst(ps, x, y, a))
SYSTEM_FN(F_PartParticlesClear, , ParticleSystem_Particles_Clear(ps))
SYSTEM_FN(F_PartParticlesCount, , VXSetReal(&result, ParticleSystem_Particles_Count(ps)))

// ---- emitters ----

SYSTEM_FN(F_PartEmitterCreate, , VXSetRef(&result, kRefEmitter, ParticleSystem_Emitter_Create(ps)))
PART_FN(F_PartEmitterDestroy) {
    // Both handles are read unvalidated, so destroying an emitter twice is no argument error.
    // EmitterS would not do here, since it checks the index against the list of a system that may
    // be gone.
    ArgGuard guard;
    const int ps = SystemU(args, 0);
    const int em = EmitterU(args, 1);
    if (guard.Failed()) return;
    ParticleSystem_Emitter_Destroy(ps, em);
}
// Strict on the system, unlike the destroy of a single emitter above.
SYSTEM_FN(F_PartEmitterDestroyAll, , ParticleSystem_Emitter_DestroyAll(ps))
PART_FN(F_PartEmitterExists) {
    // No guard is needed, as the lenient reads turn a wrong kind into -1 and leave it to the
    // existence test to answer.
    const int ps = SystemL(args, 0);
    const int em = EmitterL(args, 1);
    SetFlag(result, ParticleSystem_Emitter_Exists(ps, em));
}

// The guard is asked twice because EmitterS needs a system that has passed: the emitter index is
// checked against that system's list. The remaining arguments are read after the emitter and
// tested together with it, so the engine call sees either a complete set of values or does not
// happen.
#define EMITTER_FN(name, reads, call)            \
    PART_FN(name) {                              \
        ArgGuard guard;                          \
        const int ps = SystemS(args, 0);         \
        if (guard.Failed()) return;              \
        const int em = EmitterS(args, 1, ps);    \
        reads;                                   \
        if (guard.Failed()) return;              \
        call;                                    \
    }

// A time-source unit: 0 seconds, 1 frames.
int UnitArg(RValue* args, int i) {
    // The bad unit is still returned, so the caller must not rely on the value alone. Setting the
    // flag by hand is what makes the guard in EMITTER_FN see the failure and skip the engine call.
    const int unit = VXGetInt32(args, i);
    if (unit != 0 && unit != 1) {
        VXError("%s invalid argument %d expecting a time source unit", Name(), i + 1);
        Code_Error_Occured = true;
    }
    return unit;
}

EMITTER_FN(F_PartEmitterEnable, const bool b = B(2), ParticleSystem_Emitter_Enable(ps, em, b))
EMITTER_FN(F_PartEmitterClear, , ParticleSystem_Emitter_Clear(ps, em))
EMITTER_FN(F_PartEmitterRegion, const float a = F(2); const float b = F(3); const float c = F(4); const float d = F(5);
           const int s = I(6); const int di = I(7), ParticleSystem_Emitter_Region(ps, em, a, b, c, d, s, di))
EMITTER_FN(F_PartEmitterBurst, const int t = TypeS(args, 2); const float n = float(TruncInt(F(3))),
           ParticleSystem_Emitter_Burst(ps, em, t, n))
EMITTER_FN(F_PartEmitterStream, const int t = TypeS(args, 2); const float n = float(TruncInt(F(3))),
           ParticleSystem_Emitter_Stream(ps, em, t, n))
EMITTER_FN(F_PartEmitterDelay, const float a = F(2); const float b = F(3); const int u = UnitArg(args, 4),
           ParticleSystem_Emitter_Delay(ps, em, a, b, u))
EMITTER_FN(F_PartEmitterInterval, const float a = F(2); const float b = F(3); const int u = UnitArg(args, 4),
           ParticleSystem_Emitter_Interval(ps, em, a, b, u))
EMITTER_FN(F_PartEmitterRelative, const bool b = B(2), ParticleSystem_Emitter_Relative(ps, em, b))

// ---- classic effects ----

void EffectAt(int system, RValue* args, int first) {
    // The arguments are checked before the system, so a bad argument is reported even when there
    // is no system to create the effect in.
    ArgGuard guard;
    const int kind = I(first);
    const float x = F(first + 1), y = F(first + 2);
    const int size = I(first + 3);
    const uint32_t colour = C(first + 4);
    if (guard.Failed()) return;
    // Both callers have already tried to set the system up. If it is still -1, the setup is run
    // once more and this effect is dropped, so -1 never reaches Effect_Create from here.
    if (system == -1) {
        Eff_Check_Systems();
        return;
    }
    Effect_Create(system, kind, x, y, size, colour);
}

PART_FN(F_EffectCreateBelow) {
    // The setup must come before the call below, because ps_below is read there to supply the
    // argument; its value from before the setup would be -1.
    if (ps_below == -1) Eff_Check_Systems();
    EffectAt(ps_below, args, 0);
}
PART_FN(F_EffectCreateAbove) {
    if (ps_above == -1) Eff_Check_Systems();
    EffectAt(ps_above, args, 0);
}
PART_FN(F_EffectCreateLayer) {
    CLayer* layer = LayerArg(args, 0);
    // LayerArg has already raised its own, more exact error by the time this general one is added.
    if (!layer) {
        VXError("Specified layer does not exist");
        return;
    }
    ArgGuard guard;
    const int kind = I(1);
    const float x = F(2), y = F(3);
    const int size = I(4);
    const uint32_t colour = C(5);
    if (guard.Failed()) return;
    Effect_Create(Effect_LayerSystem(layer), kind, x, y, size, colour);
}
PART_FN(F_EffectCreateDepth) {
    ArgGuard guard;
    const int depth = I(0), kind = I(1);
    const float x = F(2), y = F(3);
    const int size = I(4);
    const uint32_t colour = C(5);
    // The reads are tested before the room is touched, since the steps below may add a layer to
    // it; a bad argument must not leave a new layer behind.
    if (guard.Failed()) return;
    rooms::CRoom* room = rooms::GetTargetRoomObj();
    // Without a target room the call ends quietly, with no effect and no error.
    if (!room) return;
    // A layer found at this depth is reused, and a dynamic one is added only when the search comes
    // back empty. Effect_LayerSystem then supplies the system that receives the effect.
    CLayer* layer = CLayerManager::GetLayerWithDepth(room, depth, true);
    if (!layer) layer = CLayerManager::AddDynamicLayer(room, depth);
    if (!layer) return;
    Effect_Create(Effect_LayerSystem(layer), kind, x, y, size, colour);
}
PART_FN(F_EffectClear) { Effect_Clear(); }

#undef F
#undef I
#undef B
#undef C

}  // namespace

// Registers one built-in per call, picked by which, so that InitParticlesFunctions can place each
// of them at its own point in the order.
void InitParticleInfoFunctions(int which);

// The table order is the registration order, so a row moved or inserted shifts those after it. The
// color and colour spellings are separate rows that share one routine.
void InitParticlesFunctions() {
    struct Row {
        const char* name;
        TRoutine fn;
        // Normally the argument count, with -1 for routines that look at argc themselves. In a row
        // with a null routine it is the selector for InitParticleInfoFunctions instead:
        // part_system_get_info stands here with 2 but is registered with one argument.
        int argc;
    };
    // Rows with a null routine are the description built-ins, added in place.
    const Row rows[] = {
        {"part_type_create", F_PartTypeCreate, 0},
        {"part_type_destroy", F_PartTypeDestroy, 1},
        {"part_type_exists", F_PartTypeExists, 1},
        {"part_type_clear", F_PartTypeClear, 1},
        {"part_type_shape", F_PartTypeShape, 2},
        {"part_type_sprite", F_PartTypeSprite, 5},
        {"part_type_subimage", F_PartTypeSubimage, 2},
        {"part_type_size", F_PartTypeSize, 5},
        {"part_type_size_x", F_PartTypeSizeX, 5},
        {"part_type_size_y", F_PartTypeSizeY, 5},
        {"part_type_scale", F_PartTypeScale, 3},
        {"part_type_life", F_PartTypeLife, 3},
        {"part_type_step", F_PartTypeStep, 3},
        {"part_type_death", F_PartTypeDeath, 3},
        {"part_type_speed", F_PartTypeSpeed, 5},
        {"part_type_direction", F_PartTypeDirection, 5},
        {"part_type_orientation", F_PartTypeOrientation, 6},
        {"part_type_gravity", F_PartTypeGravity, 3},
        {"part_type_color_mix", F_PartTypeColorMix, 3},
        {"part_type_color_rgb", F_PartTypeColorRGB, 7},
        {"part_type_color_hsv", F_PartTypeColorHSV, 7},
        {"part_type_color1", F_PartTypeColor1, 2},
        {"part_type_color2", F_PartTypeColor2, 3},
        {"part_type_color3", F_PartTypeColor3, 4},
        {"part_type_colour_mix", F_PartTypeColorMix, 3},
        {"part_type_colour_rgb", F_PartTypeColorRGB, 7},
        {"part_type_colour_hsv", F_PartTypeColorHSV, 7},
        {"part_type_colour1", F_PartTypeColor1, 2},
        {"part_type_colour2", F_PartTypeColor2, 3},
        {"part_type_colour3", F_PartTypeColor3, 4},
        {"part_type_alpha1", F_PartTypeAlpha1, 2},
        {"part_type_alpha2", F_PartTypeAlpha2, 3},
        {"part_type_alpha3", F_PartTypeAlpha3, 4},
        {"part_type_blend", F_PartTypeBlend, 2},
        {"particle_add", nullptr, 0},
        {"particle_delete", F_ParticleDelete, 1},
        {"particle_exists", F_ParticleExists, 1},
        {"particle_get_info", nullptr, 1},
        {"part_system_create", F_PartSystemCreate, -1},
        {"part_system_destroy", F_PartSystemDestroy, 1},
        {"part_system_exists", F_PartSystemExists, 1},
        {"part_system_clear", F_PartSystemClear, 1},
        {"part_system_draw_order", F_PartSystemDrawOrder, 2},
        {"part_system_depth", F_PartSystemDepth, 2},
        {"part_system_color", F_PartSystemColor, 3},
        {"part_system_colour", F_PartSystemColor, 3},
        {"part_system_position", F_PartSystemPosition, 3},
        {"part_system_angle", F_PartSystemAngle, 2},
        {"part_system_automatic_update", F_PartSystemAutomaticUpdate, 2},
        {"part_system_automatic_draw", F_PartSystemAutomaticDraw, 2},
        {"part_system_update", F_PartSystemUpdate, 1},
        {"part_system_drawit", F_PartSystemDrawit, 1},
        {"part_system_create_layer", F_PartSystemCreateLayer, -1},
        {"part_system_get_layer", F_PartSystemGetLayer, 1},
        {"part_system_layer", F_PartSystemLayer, 2},
        {"part_system_global_space", F_PartSystemGlobalSpace, 2},
        {"part_system_get_info", nullptr, 2},
        {"part_particles_create", F_PartParticlesCreate, 5},
        {"part_particles_create_color", F_PartParticlesCreateColor, 6},
        {"part_particles_create_colour", F_PartParticlesCreateColor, 6},
        {"part_particles_burst", F_PartParticlesBurst, 4},
        {"part_particles_clear", F_PartParticlesClear, 1},
        {"part_particles_count", F_PartParticlesCount, 1},
        {"part_emitter_create", F_PartEmitterCreate, 1},
        {"part_emitter_destroy", F_PartEmitterDestroy, 2},
        {"part_emitter_destroy_all", F_PartEmitterDestroyAll, 1},
        {"part_emitter_enable", F_PartEmitterEnable, 3},
        {"part_emitter_exists", F_PartEmitterExists, 2},
        {"part_emitter_clear", F_PartEmitterClear, 2},
        {"part_emitter_region", F_PartEmitterRegion, 8},
        {"part_emitter_burst", F_PartEmitterBurst, 4},
        {"part_emitter_stream", F_PartEmitterStream, 4},
        {"part_emitter_delay", F_PartEmitterDelay, 5},
        {"part_emitter_interval", F_PartEmitterInterval, 5},
        {"part_emitter_relative", F_PartEmitterRelative, 3},
        {"effect_create_below", F_EffectCreateBelow, 5},
        {"effect_create_above", F_EffectCreateAbove, 5},
        {"effect_create_layer", F_EffectCreateLayer, 6},
        {"effect_create_depth", F_EffectCreateDepth, 6},
        {"effect_clear", F_EffectClear, 0},
    };
    // Stops the build when a row is lost or added by accident; a deliberate change has to update
    // the number too.
    static_assert(sizeof rows / sizeof rows[0] == 80);
    // For a null routine only the selector is used; the name in such a row is for the reader, as
    // the other file supplies its own.
    for (const Row& r : rows) {
        if (r.fn) Function_Add(r.name, r.fn, r.argc, false);
        else InitParticleInfoFunctions(r.argc);
    }
}
