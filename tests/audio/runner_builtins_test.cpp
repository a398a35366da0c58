// The audio built-ins through the registry on a kvpack-written game and the
// offline device: the registration list, the bus and effect structs with
// their slots and parameter forwarding, buffer sounds and play queues with
// the buffers' use counts, sync groups, listeners, play_ext's struct rules,
// and the fixed answers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <thread>
#include <typeindex>
#include <typeinfo>

#include "platform/platform.h"
#include "runtime/async/async_map.h"
#include "runtime/audio/audio_bus_struct.h"
#include "runtime/audio/audio_effect_struct.h"
#include "runtime/audio/runner_audio_functions.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/gfx/graphics_perf.h"
#include "runtime/room/debug_event.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "tests/audio/runner_audio_fixture.h"
#include "tests/support/async_event_support.h"

namespace {

using namespace audiotest;

// Reads a result as a double through the runtime's own conversion, so a check does not depend on
// which numeric kind a built-in answers in. Where the kind itself matters, the tests look at
// Kind() as well.
double Num(const V& v) { return REAL_RValue_Ex(&v.v); }

// A plain struct with the given members.
V Struct(const std::vector<std::pair<const char*, V>>& members) {
    // The constructor is run by hand on the fresh value, and the members are added afterwards
    // because Add needs the object behind s.v.pObj. They become the struct's own properties, which
    // is where the play and effect built-ins look for their settings.
    V s;
    VXSetInstance(&s.v);
    JS_GenericObjectConstructor(s.v, nullptr, nullptr, 0, nullptr);
    for (const auto& [name, value] : members) s.v.pObj->Add(name, value.v, 0);
    return s;
}

// Two steps stand for a script's `obj.name` or `obj.name[index]`: the first fetches the property's
// cell, the second resolves that cell for the object and index. With the default index the whole
// property is read; a given one goes along with the read, which is how an index of 8 on the
// effects array gets its own error.
V Get(const V& obj, const char* name, int index = ARRAY_INDEX_NO_INDEX) {
    RValue cell;
    JS_GetProperty(obj.v.pObj, &cell, name);
    V out;
    GET_RValue_Property(&out.v, &cell, obj.v.pObj, index);
    return out;
}

// The writing counterpart of Get. The cell is a local and is not put back on the object here, so
// the helper is meant for properties whose own setter does the storing, such as those of the bus
// and effect structs. The value is passed by copy because the setter wants a pointer it may
// change.
void Set(const V& obj, const char* name, V value, int index = ARRAY_INDEX_NO_INDEX) {
    RValue cell;
    JS_GetProperty(obj.v.pObj, &cell, name);
    SET_RValue_Property(&cell, &value.v, obj.v.pObj, index);
}

// An unchecked cast: the caller has to know the struct's class already. The pointer holds no
// reference, so it lasts only while a V or another object keeps the struct alive.
template <class T>
T* As(const V& v) {
    return static_cast<T*>(v.v.pObj);
}

// Starts each test with the sound game loaded and the offline device running. A test that must
// change the environment or the platform services before loading derives from RunnerAudio directly
// and makes these calls itself, as the recording test does.
class AudioBuiltins : public RunnerAudio {
protected:
    // The order matters: the base set-up makes the folders, Load writes the game's side files into
    // them and installs the runtime services, and Start then puts the offline output in place
    // last, so that nothing installed before it decides the device.
    void SetUp() override {
        RunnerAudio::SetUp();
        Load(SoundGame());
        Start();
    }
    // A fixed buffer of `size` used bytes of a quiet 16-bit signal.
    int Buffer(int size, eBuffer_Format type = eBuffer_Format_Fixed) {
        // The capacity is at least 1 while the used size may be 0. Buffer(0) is thus a buffer that
        // exists but counts as empty, which lets a test reach the "is empty" error instead of the
        // one for an invalid id.
        const int b = CreateBuffer(std::max(size, 1), type, 1);
        // The used size is set directly, as no data is written through the buffer functions. The
        // range checks of buffer sounds and play queues are tested against this figure.
        GetIBuffer(b)->m_usedSize = uint32_t(size);
        return b;
    }
};

// Every audio built-in with its declared argument count, in the order the
// registry lists them.
TEST_F(AudioBuiltins, RegistrationList) {
    // A count of -1 marks a built-in that takes a varying number of arguments:
    // audio_play_sound_on, for one, is called further down with four and with eight. The walk goes
    // from this table to the registry, so a newly registered built-in is checked only once it has
    // a row here, at its place in the order.
    const std::vector<std::pair<const char*, int>> expected = {{"audio_listener_position", 3},
                                                               {"audio_listener_velocity", 3},
                                                               {"audio_listener_orientation", 6},
                                                               {"audio_emitter_create", 0},
                                                               {"audio_emitter_free", 1},
                                                               {"audio_emitter_exists", 1},
                                                               {"audio_emitter_get_x", 1},
                                                               {"audio_emitter_get_y", 1},
                                                               {"audio_emitter_get_z", 1},
                                                               {"audio_emitter_position", 4},
                                                               {"audio_emitter_get_vx", 1},
                                                               {"audio_emitter_get_vy", 1},
                                                               {"audio_emitter_get_vz", 1},
                                                               {"audio_emitter_velocity", 4},
                                                               {"audio_emitter_falloff", 4},
                                                               {"audio_emitter_get_gain", 1},
                                                               {"audio_emitter_gain", 2},
                                                               {"audio_emitter_get_pitch", 1},
                                                               {"audio_emitter_pitch", 2},
                                                               {"audio_emitter_get_listener_mask", 1},
                                                               {"audio_emitter_set_listener_mask", 2},
                                                               {"audio_emitter_get_bus", 1},
                                                               {"audio_emitter_bus", 2},
                                                               {"audio_system", 0},
                                                               {"audio_play_sound", -1},
                                                               {"audio_play_sound_on", -1},
                                                               {"audio_play_sound_at", -1},
                                                               {"audio_play_sound_ext", 1},
                                                               {"audio_falloff_set_model", 1},
                                                               {"audio_stop_sound", 1},
                                                               {"audio_pause_sound", 1},
                                                               {"audio_resume_sound", 1},
                                                               {"audio_pause_all", 0},
                                                               {"audio_resume_all", 0},
                                                               {"audio_is_playing", 1},
                                                               {"audio_is_paused", 1},
                                                               {"audio_exists", 1},
                                                               {"audio_system_is_available", 0},
                                                               {"audio_system_is_initialised", 0},
                                                               {"audio_sound_is_playable", 1},
                                                               {"audio_master_gain", 1},
                                                               {"audio_get_type", 1},
                                                               {"audio_channel_num", 1},
                                                               {"audio_play_music", 2},
                                                               {"audio_stop_music", 0},
                                                               {"audio_pause_music", 0},
                                                               {"audio_resume_music", 0},
                                                               {"audio_music_is_playing", 0},
                                                               {"audio_music_gain", 2},
                                                               {"audio_sound_gain", 2},
                                                               {"audio_sound_pitch", 2},
                                                               {"audio_stop_all", 0},
                                                               {"audio_sound_length", 1},
                                                               {"audio_listener_set_position", 4},
                                                               {"audio_listener_set_velocity", 4},
                                                               {"audio_listener_set_orientation", 7},
                                                               {"audio_listener_get_data", 1},
                                                               {"audio_set_master_gain", 2},
                                                               {"audio_get_master_gain", 1},
                                                               {"audio_sound_get_gain", 1},
                                                               {"audio_sound_get_pitch", 1},
                                                               {"audio_get_name", 1},
                                                               {"audio_sound_get_asset", 1},
                                                               {"audio_sound_set_track_position", 2},
                                                               {"audio_sound_get_track_position", 1},
                                                               {"audio_sound_loop", 2},
                                                               {"audio_sound_get_loop", 1},
                                                               {"audio_sound_loop_start", 2},
                                                               {"audio_sound_get_loop_start", 1},
                                                               {"audio_sound_loop_end", 2},
                                                               {"audio_sound_get_loop_end", 1},
                                                               {"audio_group_load", 1},
                                                               {"audio_group_unload", 1},
                                                               {"audio_group_is_loaded", 1},
                                                               {"audio_group_load_progress", 1},
                                                               {"audio_group_name", 1},
                                                               {"audio_group_stop_all", 1},
                                                               {"audio_group_set_gain", 2},
                                                               {"audio_group_get_gain", 1},
                                                               {"audio_group_get_assets", 1},
                                                               {"audio_sound_get_audio_group", 1},
                                                               {"audio_create_buffer_sound", 6},
                                                               {"audio_free_buffer_sound", 1},
                                                               {"audio_create_play_queue", 3},
                                                               {"audio_free_play_queue", 1},
                                                               {"audio_queue_sound", 4},
                                                               {"audio_start_recording", 1},
                                                               {"audio_stop_recording", 1},
                                                               {"audio_get_recorder_count", 0},
                                                               {"audio_get_recorder_info", 1},
                                                               {"audio_sound_get_listener_mask", 1},
                                                               {"audio_sound_set_listener_mask", 2},
                                                               {"audio_get_listener_mask", 0},
                                                               {"audio_set_listener_mask", 1},
                                                               {"audio_get_listener_info", 1},
                                                               {"audio_get_listener_count", 0},
                                                               {"audio_create_sync_group", 1},
                                                               {"audio_destroy_sync_group", 1},
                                                               {"audio_play_in_sync_group", 2},
                                                               {"audio_start_sync_group", 1},
                                                               {"audio_pause_sync_group", 1},
                                                               {"audio_resume_sync_group", 1},
                                                               {"audio_stop_sync_group", 1},
                                                               {"audio_sync_group_get_track_pos", 1},
                                                               {"audio_sync_group_debug", 1},
                                                               {"audio_sync_group_is_playing", 1},
                                                               {"audio_sync_group_is_paused", 1},
                                                               {"audio_create_stream", 1},
                                                               {"audio_destroy_stream", 1},
                                                               {"audio_bus_create", 0},
                                                               {"audio_effect_create", -1},
                                                               {"audio_bus_get_emitters", 1},
                                                               {"audio_bus_clear_emitters", 1},
                                                               {"audio_debug", 1},
                                                               {"audio_throw_on_error", 1},
                                                               {"lin_to_db", 1},
                                                               {"db_to_lin", 1}};
    // Catches a row lost while editing the table, which the loop below could not notice.
    ASSERT_EQ(expected.size(), 117u);
    int previous = -1;
    for (const auto& [name, argc] : expected) {
        int index = -1;
        // Asserted rather than expected, because the index is used to read the_functions on the
        // next line and would still be -1 after a failed lookup.
        ASSERT_TRUE(Code_Function_Find(name, &index)) << name;
        EXPECT_EQ(the_functions[index].f_argnumb, argc) << name;
        // Only a rising order is asked for, not neighbouring indices, so other built-ins may be
        // registered in between. Starting from -1 lets the first one sit at index 0.
        EXPECT_GT(index, previous) << name << " out of order";
        previous = index;
    }
}

// The fixed answers and the conversions of the system family, the retired
// music functions' lines, the lookups' neutral results.
TEST_F(AudioBuiltins, FixedAnswersAndNeutralResults) {
    // The lines about deprecated functions go to the debug console, not to the release console the
    // fixture captures, so this one is swapped as well.
    kvtest::CaptureConsole debug;
    tagIConsole* saved = dbg_csol;
    dbg_csol = &debug;
    // These two answers do not depend on a running device: the last test gets the same 1 from both
    // with audio turned off.
    EXPECT_EQ(Num(Call("audio_system")), 1);
    EXPECT_EQ(Num(Call("audio_system_is_initialised")), 1);
    Call("audio_play_music", {0, 1});
    EXPECT_EQ(Num(Call("audio_music_is_playing")), 0);
    Call("audio_music_gain", {1, 0});
    // Put back before the checks, since `debug` is a local and the global pointer must not outlive
    // it. No assertion stands between the swap and this line, so it is reached even when a check
    // fails.
    dbg_csol = saved;
    // The whole text is compared, which also shows that the two audio_system calls wrote nothing
    // and that each retired function wrote its line once, in call order.
    EXPECT_EQ(debug.text,
              "audio_play_music :: deprecated function\naudio_music_is_playing :: deprecated function\n"
              "audio_music_gain :: deprecated function\n");
    // No voice has been started yet, so 123 names none; the answer is undefined, not an error,
    // even with throw-on-error on.
    EXPECT_EQ(Call("audio_sound_get_asset", {123}).Kind(), unsigned(VALUE_UNDEFINED));
    EXPECT_EQ(Num(Call("audio_sound_is_playable", {0})), 1);
    // Sound indices follow the manifest, where the null entry takes up a number too: 0 is
    // snd_beep, 1 the empty slot, 2 snd_music and 3 snd_far, which sits in group 1.
    EXPECT_EQ(Num(Call("audio_sound_get_audio_group", {3})), 1);
    EXPECT_EQ(Call("audio_group_name", {1}).Text(), "sfx");
    const V assets = Call("audio_group_get_assets", {0});
    ASSERT_EQ(assets.Kind(), unsigned(VALUE_ARRAY));
    // The asset indices come as 32-bit integers, unlike the emitter ids of audio_bus_get_emitters,
    // which are reals.
    EXPECT_EQ(assets.v.pRefArray->m_Array[0].kind, unsigned(VALUE_INT32));
    EXPECT_EQ(Num(Call("audio_get_type", {0})), 0);
    // The logarithm of zero has no finite value, and the function lets the infinity through
    // instead of clamping it. The check accepts either sign.
    EXPECT_TRUE(std::isinf(Audio_LinToDb(0)));
    // Loop points on a voice, and its asset back as a sound reference.
    const int h = int(Num(Call("audio_play_sound", {0, 0, V::Bool(true)})));
    // Both points lie inside the 0.25-second tone, with the start before the end. They are
    // compared with a small tolerance, as a position in seconds need not come back bit for bit.
    Call("audio_sound_loop_start", {h, 0.05});
    Call("audio_sound_loop_end", {h, 0.2});
    EXPECT_NEAR(Num(Call("audio_sound_get_loop_start", {h})), 0.05, 1e-9);
    EXPECT_NEAR(Num(Call("audio_sound_get_loop_end", {h})), 0.2, 1e-9);
    // Setting loop points leaves the voice's loop flag as the play call set it.
    EXPECT_EQ(Num(Call("audio_sound_get_loop", {h})), 1);
    const V asset = Call("audio_sound_get_asset", {h});
    EXPECT_EQ(asset.Kind(), unsigned(VALUE_REF));
    // A reference carries its type in the upper 32 bits and its index in the lower 32. The upper
    // half tells a sound from, say, the recorder information map, which has another value there.
    EXPECT_EQ(asset.v.v64 >> 32, 0x1000002);
    // audio_debug replaces the overlay's flags: its audio view, or nothing.
    GraphicsPerf::ms_DisplayFlags = 0x80;
    Call("audio_debug", {V::Bool(true)});
    // The 0x80 set beforehand tells replacing from adding: had the call only added its bits, the
    // result would be 0x40000090.
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000010u);
    Call("audio_debug", {V::Bool(false)});
    // Turning the view off clears the whole word, not just the bits that turning it on had set.
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0u);
    // The debug statistics count live emitters.
    Call("audio_emitter_create");
    Call("audio_emitter_create");
    int highest = 0, size = 0;
    // The statistics reach the audio layer through a function pointer, which has to be filled in
    // before it can be called.
    ASSERT_NE(g_DebugEventCounts.audioEmitters, nullptr);
    // The return value is the number of live emitters and `highest` the largest index in use: two
    // emitters at 0 and 1 give 2 and 1.
    EXPECT_EQ(g_DebugEventCounts.audioEmitters(highest, size), 2);
    EXPECT_EQ(highest, 1);
}

// Emitters and listeners: positions, velocities, masks, the listener's data
// and information maps.
TEST_F(AudioBuiltins, EmittersAndListeners) {
    // Each property gets a value that differs from its neighbours in the same vector, so a getter
    // that reads the wrong component shows up. All of them are exact in single precision too, so
    // they can be compared without a tolerance.
    const int e = int(Num(Call("audio_emitter_create")));
    Call("audio_emitter_position", {e, 1, 2, 3});
    Call("audio_emitter_velocity", {e, 4, 5, 6});
    Call("audio_emitter_pitch", {e, 1.5});
    Call("audio_emitter_gain", {e, 0.25});
    // A mask of 6 has two bits set and differs from the 1 passed explicitly below, so an inherited
    // mask cannot be mistaken for a given one.
    Call("audio_emitter_set_listener_mask", {e, 6});
    struct Case {
        const char* name;
        double value;
    };
    for (const Case& c : std::vector<Case>{{"audio_emitter_get_x", 1},
                                           {"audio_emitter_get_y", 2},
                                           {"audio_emitter_get_z", 3},
                                           {"audio_emitter_get_vx", 4},
                                           {"audio_emitter_get_vy", 5},
                                           {"audio_emitter_get_vz", 6},
                                           {"audio_emitter_get_pitch", 1.5},
                                           {"audio_emitter_get_gain", 0.25},
                                           {"audio_emitter_get_listener_mask", 6}})
        EXPECT_EQ(Num(Call(c.name, {e})), c.value) << c.name;
    // On the emitter: its mask, unless an eighth argument gives one.
    const int on = int(Num(Call("audio_play_sound_on", {e, 0, V::Bool(false), 1})));
    EXPECT_EQ(Num(Call("audio_sound_get_listener_mask", {on})), 6);
    // Three undefined values hold the places of the fifth to seventh arguments, so those keep
    // their defaults and only the eighth, the mask, is given.
    const int own = int(Num(Call("audio_play_sound_on", {e, 0, V::Bool(false), 1, V(), V(), V(), 1})));
    EXPECT_EQ(Num(Call("audio_sound_get_listener_mask", {own})), 1);
    Call("audio_emitter_free", {e});
    // Asking about a freed emitter is a valid question with the answer 0, not an error.
    EXPECT_EQ(Num(Call("audio_emitter_exists", {e})), 0);

    Call("audio_listener_set_position", {0, 10, 20, 30});
    // This older form takes no listener index: the first three numbers are the look-at vector, the
    // last three the up vector. Reading listener 0 back shows which listener it acts on.
    Call("audio_listener_orientation", {0, 1, 0, 0, 0, 1});
    // The result is the id of a map, which is read here with the async map functions.
    const int data = int(Num(Call("audio_listener_get_data", {0})));
    double x = 0, lz = 0, uz = 0;
    ASSERT_TRUE(AsyncMap_FindReal(data, "x", x));
    // `lz` receives the y component, the one part of the look-at vector that was not set to 0.
    AsyncMap_FindReal(data, "lookat_y", lz);
    AsyncMap_FindReal(data, "up_z", uz);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(lz, 1);
    EXPECT_EQ(uz, 1);
    // Twelve entries are four vectors of three components: position, velocity, look-at and up.
    EXPECT_EQ(AsyncMap_Count(data), 12);
    const int info = int(Num(Call("audio_get_listener_info", {0})));
    double mask = 0;
    ASSERT_TRUE(AsyncMap_FindReal(info, "mask", mask));
    EXPECT_EQ(AsyncMap_Count(info), 3);
    EXPECT_GE(Num(Call("audio_get_listener_count")), 1);
    Call("audio_set_listener_mask", {3});
    EXPECT_EQ(Num(Call("audio_get_listener_mask")), 3);
    Call("audio_set_master_gain", {0, 0.5});
    EXPECT_EQ(Num(Call("audio_get_master_gain", {0})), 0.5);
    // A listener that is not there: the library's error, the neutral map.
    EXPECT_NE(kvtest::ErrorOf([] { Call("audio_listener_get_data", {99}); }), "");
    // The switch is global to the program. It can stay off at the end of a test because the
    // fixture's set-up turns it on again; a test that needs errors later on has to turn it back
    // itself.
    Audio_ThrowOnError(false);
    EXPECT_EQ(Num(Call("audio_listener_get_data", {99})), -1);
}

// The main bus, bus properties (clamped, read from the mixer), the effects
// array's index and kind rules, one instance per placement.
TEST_F(AudioBuiltins, BusStructs) {
    // Code outside the audio layer gets the main bus through this hook. The checks below ask for
    // one and the same object by all three ways: the manager, the hook and the lookup of handle 0.
    ASSERT_NE(g_BuiltinOwnerHooks.mainAudioBus, nullptr);
    AudioBusStruct* main = AudioBusStructManager::GetMainBusStruct();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(g_BuiltinOwnerHooks.mainAudioBus(), main);
    EXPECT_EQ(AudioBusStructManager::GetStruct(0), main);
    EXPECT_STREQ(main->m_pClass, "AudioBus");
    // The test holds the main bus only by a raw pointer, which the collector does not see, so the
    // struct has to be kept alive by the audio layer itself.
    DoFullGC();
    EXPECT_TRUE(Audio_StructIsLive(main)) << "a global root";

    const V bus = Call("audio_bus_create");
    ASSERT_EQ(bus.Kind(), unsigned(VALUE_OBJECT));
    AudioBusStruct* b = As<AudioBusStruct>(bus);
    // The manager finds a struct by its mixer handle and answers null for a number it does not
    // know.
    EXPECT_EQ(AudioBusStructManager::GetStruct(b->GetHandle()), b);
    EXPECT_EQ(AudioBusStructManager::GetStruct(12345), nullptr);
    // The gain has a floor of 0, while the 2.5 written next is stored unchanged: values above 1
    // are allowed.
    Set(bus, "gain", -3);
    EXPECT_EQ(Num(Get(bus, "gain")), 0);
    Set(bus, "gain", 2.5);
    EXPECT_EQ(Num(Get(bus, "gain")), 2.5);
    // Element 1 of the struct's own parameters is the gain. The property read asks the mixer, so
    // the two checks together show that a write reached both places.
    EXPECT_EQ(b->GetParams()[1], 2.5);
    Set(bus, "gain", std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(Num(Get(bus, "gain")), 0) << "a NaN ends at the minimum";
    // A bypass written as a property is converted like a script boolean, so 0.7 turns it on and
    // 0.2 does not. In a creation struct the number is floored instead, and 0.7 leaves the effect
    // active.
    Set(bus, "bypass", 0.7);
    EXPECT_EQ(Num(Get(bus, "bypass")), 1);
    Set(bus, "bypass", 0.2);
    EXPECT_EQ(Num(Get(bus, "bypass")), 0);

    const V a1 = Get(bus, "effects"), a2 = Get(bus, "effects");
    ASSERT_EQ(a1.Kind(), unsigned(VALUE_ARRAY));
    EXPECT_EQ(a1.v.pRefArray->length, 8);
    // Two whole reads give two different arrays, so a returned array is not the bus's own storage.
    // Placing an effect goes through an indexed write on the property itself.
    EXPECT_NE(a1.v.pRefArray, a2.v.pRefArray);
    struct ErrorCase {
        std::function<void()> run;
        const char* message;
    };
    const V delay = Call("audio_effect_create", {VXAL_EFFECT_DELAY});
    // With eight slots the valid indices are 0 to 7, so 8 is the first one refused, for reading
    // and for writing. The 5 written at -1 still gets the kind error, so the kind is checked
    // before a negative index is let pass. A bus is a struct too, yet it is refused as an element.
    for (const ErrorCase& c : std::vector<ErrorCase>{
             {[&] { Get(bus, "effects", 8); }, "Invalid index 8 for array of size 8."},
             {[&] { Set(bus, "effects", delay, 8); }, "Invalid index 8 for array of size 8."},
             {[&] { Set(bus, "effects", delay); },
              "Cannot overwrite Struct.AudioBus.effects - access elements by index."},
             {[&] { Set(bus, "effects", 5, 0); },
              "Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined."},
             {[&] { Set(bus, "effects", bus, 0); },
              "Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined."},
             {[&] { Set(bus, "effects", 5, -1); },
              "Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined."},
             {[&] { Call("audio_bus_get_emitters", {5}); }, "audio_bus_get_emitters: argument 1 must be an AudioBus"},
             {[&] {
                  // No emitter has been made in this test so far, yet what is reported is the kind
                  // of argument 2. An effect struct does not pass for a bus.
                  Call("audio_emitter_bus", {0, delay});
              },
              "audio_emitter_bus: argument 2 must be an AudioBus"}})
        EXPECT_EQ(kvtest::ErrorOf(c.run), c.message);
    // A negative index is no error: a read gives undefined, and the write after it is dropped
    // without landing in slot 0.
    EXPECT_EQ(Get(bus, "effects", -1).Kind(), unsigned(VALUE_UNDEFINED));
    Set(bus, "effects", delay, -1);
    EXPECT_EQ(Get(bus, "effects", 0).Kind(), unsigned(VALUE_UNDEFINED));

    // The same effect in two slots: two instances, both told of a change;
    // clearing one slot frees only its own.
    AudioEffectStruct* fx = As<AudioEffectStruct>(delay);
    Set(bus, "effects", delay, 0);
    Set(bus, "effects", delay, 1);
    // Asserted because the next line indexes both elements. The list keeps the order of placement,
    // so its first instance belongs to slot 0 and its second to slot 1.
    ASSERT_EQ(fx->GetInstances().size(), 2u);
    const int32_t first = fx->GetInstances()[0], second = fx->GetInstances()[1];
    int slot0 = -1, slot1 = -1;
    // Asks the mixer directly which instance sits in the slot, so the struct's own list is checked
    // against what will be heard.
    VXAL_BusGetEffect(b->GetHandle(), 0, &slot0);
    VXAL_BusGetEffect(b->GetHandle(), 1, &slot1);
    EXPECT_EQ(slot0, first);
    EXPECT_EQ(slot1, second);
    // Reading a slot gives back the very struct that was placed, not a copy, so a script that
    // changes it changes the effect in both slots.
    EXPECT_EQ(Get(bus, "effects", 1).v.pObj, fx);
    // Writing undefined is the way to empty a slot.
    Set(bus, "effects", V(), 0);
    ASSERT_EQ(fx->GetInstances().size(), 1u);
    EXPECT_EQ(fx->GetInstances()[0], second);
    VXAL_BusGetEffect(b->GetHandle(), 0, &slot0);
    // `slot0` still held the first instance, so the -1 really was written by the call: that is the
    // mixer's answer for an empty slot.
    EXPECT_EQ(slot0, -1);
    // Replacing: the old instance goes before the new one comes.
    const V gain = Call("audio_effect_create", {VXAL_EFFECT_GAIN});
    Set(bus, "effects", gain, 1);
    // The effect loses its last instance here, but the struct lives on through `delay` and could
    // be placed again.
    EXPECT_TRUE(fx->GetInstances().empty());
    EXPECT_EQ(As<AudioEffectStruct>(gain)->GetInstances().size(), 1u);

    // Emitters routed to the bus, and back to the main bus.
    const int e = int(Num(Call("audio_emitter_create")));
    Call("audio_emitter_bus", {e, bus});
    EXPECT_EQ(Call("audio_emitter_get_bus", {e}).v.pObj, b);
    const V ids = Call("audio_bus_get_emitters", {bus});
    ASSERT_EQ(ids.v.pRefArray->length, 1);
    // Emitter ids are handed to scripts as reals.
    EXPECT_EQ(ids.v.pRefArray->m_Array[0].kind, unsigned(VALUE_REAL));
    EXPECT_EQ(ids.v.pRefArray->m_Array[0].val, e);
    Call("audio_bus_clear_emitters", {bus});
    // Clearing does not leave the emitter without a bus: it goes back to the main one.
    EXPECT_EQ(Call("audio_emitter_get_bus", {e}).v.pObj, main);
    EXPECT_EQ(Call("audio_bus_get_emitters", {bus}).v.pRefArray->length, 0);
}

// A bus nobody holds is collected; its mixer bus goes at the next tick and
// its emitters fall back to the main bus.
TEST_F(AudioBuiltins, CollectedBusFreesItsMixerBus) {
    const int e = int(Num(Call("audio_emitter_create")));
    // Copied out because the struct itself will be gone by the time the handle is looked up.
    int handle = -1;
    {
        const V bus = Call("audio_bus_create");
        handle = As<AudioBusStruct>(bus)->GetHandle();
        // The routing must not keep the struct alive. Once `bus` leaves the block, the emitter is
        // all that still refers to the bus, and the collection below is expected to take the
        // struct.
        Call("audio_emitter_bus", {e, bus});
    }
    // The two steps depend on each other: the collection drops the struct, and the following tick
    // frees the mixer's bus. Without the tick the handle could still be valid in the mixer.
    DoFullGC();
    Audio_Tick();
    int count = 0;
    // Any result other than success will do; the count is needed only as an output argument.
    EXPECT_NE(VXAL_BusGetNumEmitters(handle, &count), VXAL_SUCCESS);
    EXPECT_EQ(AudioBusStructManager::GetStruct(handle), nullptr);
    EXPECT_EQ(Call("audio_emitter_get_bus", {e}).v.pObj, AudioBusStructManager::GetMainBusStruct());
}

// Structs that outlive the library's run: after quit they read 0 and
// store what they are given; in the next run their handles name nothing of
// the new run's.
TEST_F(AudioBuiltins, StructsOutliveTheLibraryRun) {
    const V bus = Call("audio_bus_create");
    const V delay = Call("audio_effect_create", {VXAL_EFFECT_DELAY});
    // Placed before the quit, so the effect enters the next run with an instance that belongs to a
    // mixer already gone.
    Set(bus, "effects", delay, 0);
    const int handle = As<AudioBusStruct>(bus)->GetHandle();
    Audio_Quit();
    Set(bus, "gain", 0.5);
    // A write lands in the struct's own parameters even with no library running, while a property
    // read asks the mixer. That is why the stored 0.5 and the 0 read on the next line do not
    // contradict each other.
    EXPECT_EQ(As<AudioBusStruct>(bus)->GetParams()[1], 0.5);
    EXPECT_EQ(Num(Get(bus, "gain")), 0);
    // The effect still lists an instance of the ended run at this point. The write has to get by
    // without it, and the value stays in the struct.
    Set(delay, "mix", 0.5);
    // Only the library is started again, not the fixture's Start, so `device` still points at the
    // first run's device and this test must not render from here on.
    Audio_Init();
    const V fresh = Call("audio_bus_create");
    Set(fresh, "gain", 0.25);
    Set(bus, "gain", 2);
    Set(bus, "effects", V(), 0);
    // Both writes through the old struct come after the new bus got its gain. It keeps 0.25 only
    // if neither the 2 nor the clearing of the slot reaches a bus of the new run.
    EXPECT_EQ(Num(Get(fresh, "gain")), 0.25);
    // Placed in the new run, the old effect makes instances of the new run.
    Set(fresh, "effects", delay, 0);
    // One instance, not two: the one from the ended run is no longer in the list, so element 0 is
    // the one just made.
    ASSERT_EQ(As<AudioEffectStruct>(delay)->GetInstances().size(), 1u);
    int slot = -1;
    VXAL_BusGetEffect(As<AudioBusStruct>(fresh)->GetHandle(), 0, &slot);
    EXPECT_EQ(slot, As<AudioEffectStruct>(delay)->GetInstances()[0]);
    EXPECT_NE(VXAL_BusGetEffect(handle, 0, &slot), VXAL_SUCCESS) << "the old run's bus is gone";
}

// Effect structs: every type's defaults (through single precision), the
// clamps and floors, the frequency bound of the device's rate, the bypass
// conversions, creation from a struct.
TEST_F(AudioBuiltins, EffectStructs) {
    struct Default {
        int type;
        const char* className;
        const char* param;
        double value;
    };
    // Expected values such as 0.8f are widened from single precision because the defaults are kept
    // that way: 0.8f reads back as about 0.800000012, which is not equal to the double 0.8. Type
    // 10, the equaliser, is left out as its settings sit in bands; it has its own test.
    for (const Default& d : std::vector<Default>{{0, "BitcrusherEffect", "mix", double(0.8f)},
                                                 {1, "DelayEffect", "time", double(0.2f)},
                                                 {2, "GainEffect", "gain", 0.5},
                                                 {3, "HPF2Effect", "cutoff", 1500},
                                                 {4, "LPF2Effect", "q", 1.5},
                                                 {5, "Reverb1Effect", "damp", double(0.1f)},
                                                 {6, "TremoloEffect", "rate", 5},
                                                 {7, "PeakEQEffect", "gain", double(0.01f)},
                                                 {8, "HiShelfEffect", "freq", 5000},
                                                 {9, "LoShelfEffect", "freq", 500},
                                                 {11, "CompressorEffect", "threshold", 0.125}}) {
        const V fx = Call("audio_effect_create", {d.type});
        ASSERT_EQ(fx.Kind(), unsigned(VALUE_OBJECT)) << d.type;
        EXPECT_STREQ(fx.v.pObj->m_pClass, d.className);
        EXPECT_EQ(Num(Get(fx, "type")), d.type);
        EXPECT_EQ(Num(Get(fx, "bypass")), 0);
        EXPECT_EQ(Num(Get(fx, d.param)), d.value) << d.className << "." << d.param;
    }
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Clamp {
        int type;
        const char* param;
        double written, stored;
    };
    // The written 0.3 comes back rounded to single precision, while the limits of attack and
    // threshold come back as the plain doubles 0.1 and 0.001. Whole-number parameters drop the
    // fraction, so 37.9 gives 37 and 2.9 gives 2. The upper bound of cutoff follows the device's
    // rate: 21600 is 0.45 times the 48000 set in Start.
    for (const Clamp& c : std::vector<Clamp>{{1, "mix", 0.3, 0.30000001192092896},
                                             {0, "factor", 37.9, 37},
                                             {0, "factor", 500, 100},
                                             {0, "resolution", 1, 2},
                                             {11, "attack", 1, 0.1},
                                             {11, "threshold", 0, 0.001},
                                             {4, "cutoff", 30000, 21600},
                                             {4, "cutoff", 2, 10},
                                             {6, "shape", 2.9, 2},
                                             {0, "bypass", 0.7, 1},
                                             {0, "factor", kNaN, 1},  // a NaN ends at the minimum
                                             {1, "mix", kNaN, 0},
                                             {4, "cutoff", kNaN, 10},
                                             {7, "freq", kNaN, 10}}) {
        // A fresh effect for each row, so that no value carries over from the row before.
        const V fx = Call("audio_effect_create", {c.type});
        Set(fx, c.param, c.written);
        EXPECT_EQ(Num(Get(fx, c.param)), c.stored) << c.type << "." << c.param << " = " << c.written;
    }
    // Each type has its own class; the filters with a frequency set it
    // through their own setter, bounded by the device's rate.
    const std::type_index kClasses[] = {
        typeid(BitcrusherEffectStruct), typeid(DelayEffectStruct),  typeid(GainEffectStruct),
        typeid(HPF2EffectStruct),       typeid(LPF2EffectStruct),   typeid(Reverb1EffectStruct),
        typeid(TremoloEffectStruct),    typeid(PeakEQEffectStruct), typeid(HiShelfEffectStruct),
        typeid(LoShelfEffectStruct),    typeid(EQEffectStruct),     typeid(CompressorEffectStruct)};
    // The class table is indexed by type number, so a new effect type needs its entry at the
    // matching place or this loop reads past the end.
    for (int type = 0; type < VXAL_EFFECT_NUM_TYPES; ++type) {
        const V made = Call("audio_effect_create", {type});
        AudioEffectStruct* fx = As<AudioEffectStruct>(made);
        // The struct is polymorphic, so typeid on the object gives the class it was made as, not
        // the base class of the pointer.
        EXPECT_EQ(std::type_index(typeid(*fx)), kClasses[type]) << type;
    }
    const V hpf = Call("audio_effect_create", {VXAL_EFFECT_HPF2});
    // Called from C++ without going through the property, the setter has to apply the same bounds:
    // 30000 comes down to 21600 here, and the shelf's 2 goes up to 10 below.
    As<HPF2EffectStruct>(hpf)->SetCutoff(30000);
    EXPECT_EQ(Num(Get(hpf, "cutoff")), 21600);
    const V shelf = Call("audio_effect_create", {VXAL_EFFECT_LOSHELF});
    As<LoShelfEffectStruct>(shelf)->SetFreq(2);
    EXPECT_EQ(Num(Get(shelf, "freq")), 10);
    // At creation bypass 0.7 is floored (not bypassed); numeric strings are
    // read; names that match no parameter are ignored.
    const V fx =
        Call("audio_effect_create", {VXAL_EFFECT_DELAY, Struct({{"bypass", 0.7}, {"time", "1.5"}, {"colour", 3}})});
    EXPECT_EQ(Num(Get(fx, "bypass")), 0);
    EXPECT_EQ(Num(Get(fx, "time")), 1.5);
    // The types run from 0 to 11, so 12 is the first unknown one. It gives undefined, whereas
    // leaving the type out altogether is a script error.
    EXPECT_EQ(Call("audio_effect_create", {12}).Kind(), unsigned(VALUE_UNDEFINED));
    EXPECT_EQ(kvtest::ErrorOf([] { Call("audio_effect_create"); }), "audio_effect_create requires at least 1 argument");
    // A second argument that is not a struct is refused. Only the built-in's name is looked for,
    // so the rest of the wording is left free.
    EXPECT_NE(kvtest::ErrorOf([] {
                  Call("audio_effect_create", {1, 5});
              }).find("audio_effect_create"),
              std::string::npos);
}

// The equaliser's bands: the curve without a creation struct, flat from an
// empty one; band changes reach the placed instance; placing and clearing
// it again and again leaves no band instance behind.
TEST_F(AudioBuiltins, EqualiserBands) {
    const V eq = Call("audio_effect_create", {VXAL_EFFECT_EQ});
    EXPECT_STREQ(eq.v.pObj->m_pClass, "EQEffect");
    // The gain properties are linear, so the curve's decibel figures are converted for the
    // comparison. The tolerance covers the rounding to single precision.
    EXPECT_NEAR(Num(Get(Get(eq, "loshelf"), "gain")), Audio_DbToLin(12), 1e-6);
    EXPECT_NEAR(Num(Get(Get(eq, "eq1"), "gain")), Audio_DbToLin(-24), 1e-6);
    EXPECT_NEAR(Num(Get(Get(eq, "hishelf"), "gain")), Audio_DbToLin(18), 1e-6);
    // The two cut filters start at the ends of the allowed range, 10 and 21600, the same bounds
    // the cutoff clamps give at this device rate.
    EXPECT_EQ(Num(Get(Get(eq, "locut"), "cutoff")), 10);
    EXPECT_EQ(Num(Get(Get(eq, "hicut"), "cutoff")), 21600);
    // Passing a creation struct replaces the built-in curve even for bands it does not mention:
    // loshelf gets a gain of 1 here instead of 12 dB. The band that is described starts from its
    // own effect type's defaults, so eq2 keeps that type's gain and takes only the frequency.
    const V flat = Call("audio_effect_create", {VXAL_EFFECT_EQ, Struct({{"eq2", Struct({{"freq", 700}})}})});
    EXPECT_EQ(Num(Get(Get(flat, "loshelf"), "gain")), 1);
    EXPECT_EQ(Num(Get(Get(flat, "eq2"), "freq")), 700);
    EXPECT_EQ(Num(Get(Get(flat, "eq2"), "gain")), double(0.01f)) << "a described band keeps its type's default";

    const V bus = Call("audio_bus_create");
    // The raw pointer outlives the temporary V it comes from because the equaliser, held by `eq`,
    // keeps its bands.
    AudioEffectStruct* eq1 = As<AudioEffectStruct>(Get(eq, "eq1"));
    // Several rounds, so that an instance left behind in each one would add up and be seen in the
    // band's list afterwards.
    for (int i = 0; i < 5; ++i) {
        Set(bus, "effects", eq, 0);
        Set(bus, "effects", V(), 0);
    }
    EXPECT_TRUE(eq1->GetInstances().empty());
    Set(bus, "effects", eq, 0);
    // Placing the equaliser gives each band an instance of its own; the band checked here has
    // exactly one after the last placement.
    ASSERT_EQ(eq1->GetInstances().size(), 1u);
    Set(Get(eq, "eq1"), "gain", 3);
    // Parameter 3 of this band is its gain. The write went through a second read of `eq1` and
    // shows up in the pointer taken earlier, so both are the same band.
    EXPECT_EQ(eq1->GetParam(3), 3);
}

// Buffer sounds: the argument checks in their order (ranges in 64 bits),
// the use count while the library holds the buffer.
TEST_F(AudioBuiltins, BufferSounds) {
    // Three buffers for the checks: a usable one of 100 bytes, one of a refused type, and one that
    // exists without data.
    const int b = Buffer(100);
    const int grow = Buffer(100, eBuffer_Format_Grow);
    const int empty = Buffer(0);
    struct Case {
        std::vector<V> args;
        std::string message;
    };
    // The arguments are buffer, format, rate, offset, length and channels. Rows that break several
    // rules at once fix the order: the grow buffer also has a bad format, rate and channel value,
    // yet its type is reported. For the range, 40 + 61 = 101 passes the 100 bytes by one. Two
    // times 2147483647 would wrap to -2 in 32 bits and look as if it fitted, so the sum must be
    // made in 64.
    const std::vector<Case> cases = {
        {{999, 4, 44100, 0, 10, 0}, "audio_create_buffer_sound: invalid buffer id: 999\n"},
        {{grow, 7, 1, 0, 10, 9}, "audio_create_buffer_sound: unsupported buffer type (buffer_grow)\n"},
        {{empty, 7, 1, 0, 10, 0},
         "audio_create_buffer_sound: buffer with index " + std::to_string(empty) + " is empty\n"},
        {{b, 2, 44100, 0, 10, 0}, "audio_create_buffer_sound: unsupported format (use buffer_u8 or buffer_s16)\n"},
        {{b, 4, 48001, 0, 10, 0},
         "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
        {{b, 4, 7999, 0, 10, 0},
         "audio_create_buffer_sound: unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
        {{b, 4, 44100, -1, 10, 0}, "audio_create_buffer_sound: offset cannot be a negative value\n"},
        {{b, 4, 44100, 40, 61, 0},
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 40 length 61\n"},
        {{b, 4, 44100, 2147483647, 2147483647, 0},
         "audio_create_buffer_sound: not enough data in buffer to create sound with offset 2147483647 length "
         "2147483647\n"},
        {{b, 4, 44100, 0, 10, -1},
         "audio_create_buffer_sound: channels should be audio_mono, audio_stereo, or audio_3d\n"},
        {{b, 4, 44100, 0, 0, 0}, "audio_create_buffer_sound: length must be greater than zero\n"},
    };
    for (const Case& c : cases) {
        std::vector<V> args = c.args;
        EXPECT_EQ(kvtest::ErrorOf([&] { kvtest::CallBuiltin("audio_create_buffer_sound", args); }), c.message);
    }
    // None of the refused calls may leave a use behind, or the buffer could not be deleted any
    // more.
    EXPECT_EQ(GetIBuffer(b)->m_asyncUseCount, 0);
    // Offset 40 plus length 60 ends exactly at byte 100, the largest range that is accepted.
    const V sound = Call("audio_create_buffer_sound", {b, 4, 48000, 40, 60, 0});
    ASSERT_EQ(sound.Kind(), unsigned(VALUE_REF));
    // The lower half of the reference is the sound's index, which the built-ins take in place of
    // the reference as well: it is played by reference and freed by number below.
    const int id = int(sound.v.v64 & 0xffffffff);
    EXPECT_GE(id, 0);
    EXPECT_EQ(GetIBuffer(b)->m_asyncUseCount, 1);
    // A result above 0 means the deletion was refused.
    EXPECT_GT(DeleteBufferUnlessInUse(b), 0) << "the library holds it";
    // Voice handles lie above 400000, well clear of the small asset indices, so this tells a
    // started voice from an error value.
    EXPECT_GT(Num(Call("audio_play_sound", {sound, 0, V::Bool(false)})), 400000);
    EXPECT_EQ(Num(Call("audio_free_buffer_sound", {id})), 1);
    // The use count falls as soon as the sound is freed, although a voice was started from it just
    // before.
    EXPECT_EQ(GetIBuffer(b)->m_asyncUseCount, 0);
    // With throw-on-error off the checks warn and give the index -1.
    Audio_ThrowOnError(false);
    const V refused = Call("audio_create_buffer_sound", {b, 4, 1, 0, 10, 0});
    // The result is still a reference in this case. Its lower half is 0xffffffff, which has to be
    // narrowed to a signed 32-bit number to compare as -1.
    EXPECT_EQ(int32_t(refused.v.v64 & 0xffffffff), -1);
    EXPECT_NE(warnings.text.find("Error: audio_create_buffer_sound: unsupported sample rate"), std::string::npos);
}

// Play queues: the creation checks (the channel message first), queued
// parts raise their buffer's use count until the queue gives them back
// with their events, also when the queue is freed.
TEST_F(AudioBuiltins, PlayQueues) {
    struct Case {
        std::vector<V> args;
        const char* message;
    };
    // The arguments are format, rate and channels. The first row breaks both the rate and the
    // channel rule and gets the channel message; the second has the same bad rate with valid
    // channels, so that the rate is reported.
    for (const Case& c : std::vector<Case>{
             {{4, 1, 5}, "audio_create_play_queue: channels should be audio_mono, audio_stereo, or audio_3d\n"},
             {{4, 1, 0}, "audio_create_play_queue: unsupported sample rate (use a value between 8kHz and 48kHz)\n"},
             {{3, 44100, 0}, "audio_create_play_queue: unsupported format (use buffer_u8 or buffer_s16)\n"}}) {
        std::vector<V> args = c.args;
        EXPECT_EQ(kvtest::ErrorOf([&] { kvtest::CallBuiltin("audio_create_play_queue", args); }), c.message);
    }
    const int q = int(Num(Call("audio_create_play_queue", {4, 48000, 0})));
    ASSERT_GE(q, 0);
    // At 48 kHz, 16 bits and one channel, 4800 bytes are 2400 frames. Each half queued below
    // therefore lasts 1200 frames, which is what Render is asked for.
    const int b = Buffer(4800);
    // In 32 bits 100 + 2147483647 would wrap to a negative number and pass the size check, so this
    // sum has to be made in 64 bits too.
    EXPECT_EQ(kvtest::ErrorOf([&] {
                  Call("audio_queue_sound", {q, b, 100, 2147483647});
              }),
              "audio_queue_sound: not enough data in buffer to queue sound with offset 100 and length 2147483647\n");
    EXPECT_EQ(kvtest::ErrorOf([&] {
                  Call("audio_queue_sound", {q, b, 0, 0});
              }),
              "audio_queue_sound: length must be greater than zero\n");
    // Queuing answers with the handle of the voice that plays the queue.
    const int voice = int(Num(Call("audio_queue_sound", {q, b, 0, 2400})));
    Call("audio_queue_sound", {q, b, 2400, 2400});
    EXPECT_GT(voice, 400000);
    // The count goes by queued parts, not by buffers: two parts of the same buffer hold it twice.
    EXPECT_EQ(GetIBuffer(b)->m_asyncUseCount, 2);
    EXPECT_EQ(Audio_QueueGetNumBuffers(q), 2);
    // Made before anything is rendered, so that it sees the events of the part that finishes
    // playing as well as those caused by freeing the queue.
    asynctest::EventRecorder events;
    Render(1200);  // the first part played
    Audio_Tick();
    // The second part has not been played, so freeing the queue has to give it back. The use count
    // is looked at only after the events have been delivered.
    EXPECT_EQ(Num(Call("audio_free_play_queue", {q})), 1);
    asynctest::DeliverAll();
    EXPECT_EQ(GetIBuffer(b)->m_asyncUseCount, 0);
    int queueEvents = 0, shutdown = 0;
    for (const asynctest::Event& e : events.events) {
        // The recorder keeps other kinds of events too; only those of the play queue count here.
        if (e.subtype != 74) continue;
        ++queueEvents;
        EXPECT_EQ(e.values.Real("queue_id"), q);
        EXPECT_EQ(e.values.Real("buffer_id"), b);
        // Sums up the flag. The part given back by the freed queue must carry it; whether the part
        // that played out does as well is left open.
        shutdown += int(e.values.Real("queue_shutdown"));
    }
    EXPECT_EQ(queueEvents, 2);
    EXPECT_GE(shutdown, 1);
}

// Sync groups: tracks added, played, paused and stopped together.
TEST_F(AudioBuiltins, SyncGroups) {
    const int g = int(Num(Call("audio_create_sync_group", {1})));
    ASSERT_GE(g, 0);
    // The answer is the track's place in the group. Adding the same sound twice makes two tracks,
    // numbered 0 and 1.
    EXPECT_EQ(Num(Call("audio_play_in_sync_group", {g, 0})), 0);
    EXPECT_EQ(Num(Call("audio_play_in_sync_group", {g, 0})), 1);
    Call("audio_start_sync_group", {g});
    EXPECT_EQ(Num(Call("audio_sync_group_is_playing", {g})), 1);
    // 4800 frames are 100 ms at 48 kHz, less than the 0.25-second tone, so the position cannot
    // have wrapped back to the start.
    Render(4800);
    EXPECT_GT(Num(Call("audio_sync_group_get_track_pos", {g})), 0);
    Call("audio_pause_sync_group", {g});
    EXPECT_EQ(Num(Call("audio_sync_group_is_paused", {g})), 1);
    Call("audio_resume_sync_group", {g});
    Call("audio_stop_sync_group", {g});
    // There is nothing to compare here: the call passes if it raises no error on a stopped group.
    Call("audio_sync_group_debug", {g});
    Call("audio_destroy_sync_group", {g});
    // Once the group is destroyed its index names nothing, and a question about it is a script
    // error, unlike audio_emitter_exists for a freed emitter.
    EXPECT_NE(kvtest::ErrorOf([g] { Call("audio_sync_group_is_playing", {g}); }), "");
    EXPECT_NE(kvtest::ErrorOf([] {
                  Call("audio_play_in_sync_group", {0, V::Bool(true)});
              }),
              "")
        << "a sound argument of the wrong kind";
}

// audio_play_sound_ext: the struct's own properties, clamped like the
// arguments of the other play functions; emitter before position; the
// kind errors name the built-in.
TEST_F(AudioBuiltins, PlayExt) {
    // The negative gain comes back as 0, and the negative offset does not keep the sound from
    // starting.
    const int h = int(Num(Call("audio_play_sound_ext",
                               {Struct({{"sound", 0}, {"gain", -3}, {"pitch", 2}, {"offset", -0.5}, {"loop", 1}})})));
    ASSERT_GT(h, 400000);
    EXPECT_EQ(Num(Call("audio_sound_get_gain", {h})), 0);
    EXPECT_EQ(Num(Call("audio_sound_get_pitch", {h})), 2);
    EXPECT_EQ(Num(Call("audio_sound_get_loop", {h})), 1);
    const int e = int(Num(Call("audio_emitter_create")));
    Call("audio_emitter_set_listener_mask", {e, 4});
    // Both an emitter and a position are given, and the position has only an x. The mask in the
    // struct wins over the emitter's: 2 is read back, not 4.
    const int placed = int(
        Num(Call("audio_play_sound_ext",
                 {Struct({{"sound", 0}, {"emitter", e}, {"position", Struct({{"x", 5}})}, {"listener_mask", 2}})})));
    ASSERT_GT(placed, 400000);
    EXPECT_EQ(Num(Call("audio_sound_get_listener_mask", {placed})), 2);
    // With no emitter the position decides the placement. The z component is left out, and the
    // sound still starts.
    const int at =
        int(Num(Call("audio_play_sound_ext", {Struct({{"sound", 0}, {"position", Struct({{"x", 5}, {"y", 1}})}})})));
    EXPECT_GT(at, 400000);
    // A pitch of 0 is the smallest normal double, then clipped with a warning.
    warnings.text.clear();
    EXPECT_GT(Num(Call("audio_play_sound_ext", {Struct({{"sound", 0}, {"pitch", 0}})})), 400000);
    EXPECT_NE(warnings.text.find("Warning: Source pitch was clipped to 0.003906"), std::string::npos) << warnings.text;
    Call("audio_emitter_free", {e});
    warnings.text.clear();
    // Throw-on-error is still on, yet a freed emitter is only logged and the play answers -1.
    // Errors about the argument's shape, checked next, do stop the script.
    EXPECT_EQ(Num(Call("audio_play_sound_ext", {Struct({{"sound", 0}, {"emitter", e}})})), -1);
    EXPECT_NE(warnings.text.find("Error: No emitter found for index " + std::to_string(e)), std::string::npos);
    EXPECT_EQ(kvtest::ErrorOf([] { Call("audio_play_sound_ext", {5}); }),
              "Error: audio_play_sound_ext -> argument must be a struct");
    // A wrong kind inside the struct is reported with the property's name, so the script's author
    // can tell which member is meant.
    EXPECT_EQ(kvtest::ErrorOf([] {
                  Call("audio_play_sound_ext", {Struct({{"sound", 0}, {"position", 3}})});
              }),
              "audio_play_sound_ext: argument 1's \"position\" must be a struct");
    // An empty struct names no sound: the library's index error.
    EXPECT_EQ(kvtest::ErrorOf([] { Call("audio_play_sound_ext", {Struct({})}); }),
              "Index did not map to an existing audio asset\n");
}

// Streams: a missing file is a script error (or, with throw-on-error off,
// the reference with index -1); a found one plays and is freed.
TEST_F(AudioBuiltins, Streams) {
    EXPECT_EQ(kvtest::ErrorOf([] { Call("audio_create_stream", {"nothing.ogg"}); }),
              "audio_create_stream: could not find file 'nothing.ogg'\n");
    Audio_ThrowOnError(false);
    EXPECT_EQ(int32_t(Call("audio_create_stream", {"nothing.ogg"}).v.v64 & 0xffffffff), -1);
    // Needed again for the steps below, so that a failing stream or play stops the script instead
    // of passing as a -1.
    Audio_ThrowOnError(true);
    SoxWave("stream.wav", 0.2);
    std::ifstream in(Scratch() + "/stream.wav", std::ios::binary);
    // The stream's name is resolved in the game's folder, while SoxWave writes to the scratch
    // folder, hence the copy. The output is a temporary closed at the end of the statement, so the
    // file is complete before the stream is created from it.
    std::ofstream(this->game + "stream.wav", std::ios::binary) << in.rdbuf();
    const V s = Call("audio_create_stream", {"stream.wav"});
    const int id = int32_t(s.v.v64 & 0xffffffff);
    ASSERT_GE(id, 0);
    EXPECT_GT(Num(Call("audio_play_sound", {s, 0, V::Bool(false)})), 400000);
    // The stream can be destroyed while a voice started from it exists.
    EXPECT_EQ(Num(Call("audio_destroy_stream", {id})), 1);
    // Destroying it a second time is an error, which this turns into the neutral -1.
    Audio_ThrowOnError(false);
    EXPECT_EQ(Num(Call("audio_destroy_stream", {id})), -1);
}

// Recorders on a machine without capture devices, and in live-wallpaper
// mode: none; their information map is -1.
TEST_F(AudioBuiltins, Recorders) {
    // The number of devices depends on the machine, so it is not compared with anything. As
    // recorders are numbered from 0, it also serves as the first index that names none.
    const int count = int(Num(Call("audio_get_recorder_count")));
    g_fDoWallpaper = true;
    EXPECT_EQ(Num(Call("audio_get_recorder_count")), 0);
    // Reset at once, since the flag is global and the fixture's tear-down does not touch it.
    g_fDoWallpaper = false;
    Audio_ThrowOnError(false);
    const V info = Call("audio_get_recorder_info", {count});
    EXPECT_EQ(int32_t(info.v.v64 & 0xffffffff), -1);
    EXPECT_EQ(info.v.v64 >> 32, 0x2000002);
    EXPECT_EQ(Num(Call("audio_stop_recording", {77})), -1);
}

// Recording from the disk driver's input file (a spoken clip): the tick
// posts the data with a buffer of its own, keyed by the recording handle.
TEST_F(RunnerAudio, RecordingEventsFromTheInputDevice) {
    // The clip is spoken, then converted to raw 16-bit mono at 48 kHz, the form in which the disk
    // driver reads its input. A failing tool ends the test here.
    const std::string clip = Scratch() + "/speech.wav", input = Scratch() + "/speech48k.raw";
    ASSERT_EQ(std::system(("espeak-ng -w '" + clip + "' 'recording through the built-ins' && sox '" + clip +
                           "' -r 48000 -c 1 -b 16 -e signed-integer -t raw '" + input + "'")
                              .c_str()),
              0);
    // The variables come before the platform services and the audio start, as SDL looks at them
    // when its audio is opened. This is why the test uses the base fixture and not the one that
    // loads and starts in its set-up.
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (Scratch() + "/unused.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
    // Brings in the platform's audio, recording included. Start then puts the offline output back,
    // so the sound goes to the offline device while the input comes from the file.
    kvplatform::InstallPlatformServices();
    Load(SoundGame());
    Start();
    ASSERT_GE(Num(Call("audio_get_recorder_count")), 1);
    const int info = int32_t(Call("audio_get_recorder_info", {0}).v.v64 & 0xffffffff);
    double rate = 0, format = 0;
    ASSERT_TRUE(AsyncMap_FindReal(info, "sample_rate", rate));
    AsyncMap_FindReal(info, "data_format", format);
    EXPECT_EQ(rate, 16000);
    // The same format number that buffer sounds accept for 16-bit samples, so the recorded data
    // can be passed on to them.
    EXPECT_EQ(format, 4);
    const int handle = int(Num(Call("audio_start_recording", {0})));
    ASSERT_EQ(handle, 0);
    asynctest::EventRecorder events;
    double received = 0;
    // Waits up to 200 times 10 ms, about two seconds, but stops as soon as 3200 bytes have come.
    // At 16 kHz and 16 bits on one channel that is a tenth of a second. The pause is needed
    // because the input arrives in real time, not through Render.
    for (int i = 0; i < 200 && received < 3200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        Audio_Tick();
        asynctest::DeliverAll();
        // The recorder keeps the events of earlier turns, so the sum starts again from 0 each time
        // instead of counting them twice.
        received = 0;
        for (const asynctest::Event& e : events.events)
            if (e.subtype == 73) {
                EXPECT_EQ(e.values.Real("channel_index"), handle);
                EXPECT_GE(e.values.Real("buffer_id"), 0);
                received += e.values.Real("data_len");
            }
    }
    EXPECT_GE(received, 3200);
    // Stopping a recording that runs gives 0; for an unknown handle, as in the test above, it is
    // -1.
    EXPECT_EQ(Num(Call("audio_stop_recording", {handle})), 0);
    // The environment belongs to the whole test program, so later tests must not find the disk
    // driver still selected.
    for (const char* n : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "SDL_DISKAUDIOFILEIN"}) unsetenv(n);
}

// A streamed sound's file is looked for at its first play: gone, the play is
// a script error and no voice.
TEST_F(AudioBuiltins, StreamedSoundLooksForItsFile) {
    // The side file's name is the source's in lower case with the space replaced: "Long Tone.wav"
    // becomes long_tone.wav. The removal must succeed, which shows that the file was there while
    // the game was loaded.
    ASSERT_EQ(std::remove((this->game + "long_tone.wav").c_str()), 0);
    // Sound 2 is snd_music, the streamed one. Loading the game and starting the audio gave no
    // error; only the play needs the file.
    EXPECT_EQ(kvtest::ErrorOf([] {
                  Call("audio_play_sound", {2, 0, V::Bool(false)});
              }),
              "Failed to find streamed sound with path '" + this->game + "long_tone.wav'\n");
}

// Without audio: no main bus, no structs, neutral results, no messages.
TEST(AudioBuiltinsNoAudio, NothingIsMade) {
    // Set before the start, which is where it takes effect. The test stands outside the fixture
    // because the set-up there clears this flag and starts a device.
    g_fNoAudio = true;
    kvtest::CaptureConsole warnings;
    tagIConsole* saved = rel_csol;
    rel_csol = &warnings;
    InitSoundFunctions();
    Audio_Init();
    EXPECT_EQ(AudioBusStructManager::GetMainBusStruct(), nullptr);
    EXPECT_EQ(Call("audio_bus_create").Kind(), unsigned(VALUE_UNDEFINED));
    EXPECT_EQ(Call("audio_effect_create", {1}).Kind(), unsigned(VALUE_UNDEFINED));
    EXPECT_EQ(Num(Call("audio_system")), 1);
    EXPECT_EQ(Num(Call("audio_system_is_initialised")), 1);
    // The arguments are the ones that made a queue in the test above, so the -1 comes from the
    // missing audio and not from a check.
    EXPECT_EQ(Num(Call("audio_create_play_queue", {4, 48000, 0})), -1);
    EXPECT_EQ(Num(Call("audio_emitter_create")), -1);
    // The console pointer and the flag are global and no tear-down runs here, so both are put back
    // by hand before the captured text is compared.
    rel_csol = saved;
    g_fNoAudio = false;
    EXPECT_EQ(warnings.text, "");
}

}  // namespace
