/*
 * Exposes the pad table and the mapping database to scripts as gamepad_* built-ins.
 * InitGamepadFunctions binds each script name to a handler, and handlers that differ only in the
 * value they read are made from the templates F_PadRead, F_PadButton and PadText. A per-pad
 * handler writes its fallback result first, checks argc before touching args, resolves the pad
 * through PadArg, and only then overwrites the result. The hardware mapping built-ins skip the
 * pads and work on the list in SGamepadMapping, which the last step of registration fills.
 */
#include "runtime/run/gamepad/gamepad_functions.h"

#include <string>

#include "runtime/core/console.h"
#include "runtime/run/gamepad/gamepad.h"
#include "runtime/run/gamepad/gamepad_mapping.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/arguments.h"

namespace {

// The pad named by args[0]; null (after `inRange` false) for a number outside
// the table, null with inRange true for an empty slot.
KVGamePad* PadArg(const RValue* args, bool* inRange = nullptr) {
    // Both bounds are tested before the table is asked. With a count of 4, pads 0 to 3 reach Get,
    // while -1 and 4 give null without a lookup.
    const int pad = VXGetInt32(args, 0);
    const bool valid = pad >= 0 && pad < KVGamePad::msGamePadCount;
    if (inRange) *inRange = valid;
    return valid ? KVGamePad::Get(pad) : nullptr;
}

void F_GamepadIsSupported(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, GamepadSupportedM() ? 1 : 0);
}

// The size of the pad table, not the number of pads plugged in. A script loops from 0 to count - 1
// and asks gamepad_is_connected for each slot.
void F_GamepadGetDeviceCount(RValue& result, CInstance*, CInstance*, int, RValue*) {
    VXSetReal(&result, KVGamePad::msGamePadCount);
}

void F_GamepadIsConnected(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    if (argc < 1) return;
    const KVGamePad* pad = PadArg(args);
    VXSetReal(&result, pad && pad->IsConnected() ? 1 : 0);
}

void F_GamepadGetDescription(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A string goes in first, so a missing argument or pad still gives the script text and not a
    // number.
    VXCreateString(&result, "");
    if (argc < 1) return;
    if (const KVGamePad* pad = PadArg(args)) VXCreateString(&result, pad->Description());
}

// Readers of one pad value: 0 without a pad.
template <double (*Read)(const KVGamePad&)>
void F_PadRead(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    if (argc < 1) return;
    if (const KVGamePad* pad = PadArg(args)) VXSetReal(&result, Read(*pad));
}

// These readers are template arguments of F_PadRead, so each instantiation has the plain handler
// signature that Function_Add takes. A new per-pad number needs one reader here and one row in
// InitGamepadFunctions.
double ButtonThreshold(const KVGamePad& pad) { return pad.m_buttonThreshold; }
double AxisDeadZone(const KVGamePad& pad) { return pad.m_axisDeadZone; }
double ButtonCount(const KVGamePad& pad) { return pad.ButtonCount(); }
double AxisCount(const KVGamePad& pad) { return pad.AxisCount(); }
double HatCount(const KVGamePad& pad) { return pad.HatCount(); }

// Setters of a 0..1 setting: out of range raises `message`.
template <float KVGamePad::*Field>
void SetUnitSetting(int argc, RValue* args, const char* message) {
    if (argc < 2) return;
    KVGamePad* pad = PadArg(args);
    // The pad is resolved before the value is judged, so a bad value for an absent pad raises no
    // error.
    if (!pad) return;
    const double value = VXGetReal(args, 1);
    // Both ends are accepted: 0 and 1 are stored, 1.5 raises the message and leaves the old
    // setting in place.
    if (value < 0.0 || value > 1.0) {
        VXErrorC(message);
        return;
    }
    // The setting is a float, so 0.1 reads back through F_PadRead as about 0.100000001, not
    // exactly the double the script passed.
    pad->*Field = float(value);
}

void F_GamepadSetButtonThreshold(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The result is 0 whether or not the setting was stored; a script confirms it with the
    // matching getter.
    VXSetReal(&result, 0);
    SetUnitSetting<&KVGamePad::m_buttonThreshold>(argc, args, "Button threshold is outside the accepted range");
}

void F_GamepadSetAxisDeadzone(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    SetUnitSetting<&KVGamePad::m_axisDeadZone>(argc, args, "Axis dead zone is outside the accepted range");
}

// Button reads of the translated button.
template <double (*Read)(const KVGamePad&, int)>
void F_PadButton(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    if (argc < 2) return;
    const KVGamePad* pad = PadArg(args);
    if (!pad) return;
    // The translation takes the pad number as well as the button, so the same script button may
    // map differently from pad to pad. It runs only once the pad is known to exist.
    VXSetReal(&result, Read(*pad, TranslateGamepadButtonM(VXGetInt32(args, 0), VXGetInt32(args, 1))));
}

double Down(const KVGamePad& pad, int b) { return pad.ButtonDown(b) ? 1 : 0; }
double Pressed(const KVGamePad& pad, int b) { return pad.ButtonPressed(b) ? 1 : 0; }
double Released(const KVGamePad& pad, int b) { return pad.ButtonReleased(b) ? 1 : 0; }
// Passes on the pad's own number, where the three readers above reduce a state to 0 or 1.
double Value(const KVGamePad& pad, int b) { return pad.ButtonValue(b); }

void F_GamepadAxisValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    if (argc < 2) return;
    const KVGamePad* pad = PadArg(args);
    if (!pad) return;
    VXSetReal(&result, pad->AxisValue(TranslateGamepadAxisM(VXGetInt32(args, 0), VXGetInt32(args, 1))));
}

// The hat number goes to the pad as given; unlike buttons and axes it has no translation step.
void F_GamepadHatValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    if (argc < 2) return;
    if (const KVGamePad* pad = PadArg(args)) VXSetReal(&result, pad->HatValue(VXGetInt32(args, 1)));
}

void F_GamepadRemoveMapping(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    if (argc < 1) return;
    if (KVGamePad* pad = PadArg(args)) pad->RemoveMapping();
}

// Hands the text to this one pad. Nothing is parsed or reported here and the shared database is
// not touched, in contrast to gamepad_add_hardware_mapping_from_string.
void F_GamepadTestMapping(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    if (argc < 2) return;
    if (KVGamePad* pad = PadArg(args)) pad->AddMapping(VXGetString(args, 1));
}

// A pad's text, `none` when it has none, "device index out of range" for a
// number outside the table.
template <std::string (*Text)(const KVGamePad&)>
void PadText(RValue& result, int argc, RValue* args, const char* none) {
    // With no argument the result stays the number 0; from here on each path gives a string.
    VXSetReal(&result, 0);
    if (argc < 1) return;
    bool inRange = false;
    const KVGamePad* pad = PadArg(args, &inRange);
    // A null pad alone can't tell a bad number from an empty slot, hence the separate flag. A bad
    // number ends here, an empty slot goes on and yields `none`.
    if (!inRange) {
        VXCreateString(&result, "device index out of range");
        return;
    }
    // The text is kept in a local so that the pointer from c_str() stays valid during the call
    // below.
    const std::string text = pad ? Text(*pad) : std::string();
    VXCreateString(&result, text.empty() ? none : text.c_str());
}

std::string MappingText(const KVGamePad& pad) { return pad.GetMappingString(); }
// An absent GUID becomes an empty text, which PadText turns into the caller's fallback.
std::string GuidText(const KVGamePad& pad) { return pad.HasGuid() ? pad.GetGuid() : std::string(); }

void F_GamepadGetMapping(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    PadText<MappingText>(result, argc, args, "no mapping");
}

void F_GamepadGetGuid(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    PadText<GuidText>(result, argc, args, "none");
}

void F_GamepadSetVibration(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    if (argc < 3) return;
    if (KVGamePad* pad = PadArg(args)) pad->SetMotorSpeeds(VXGetFloat(args, 1), VXGetFloat(args, 2));
}

// Does no scan: the script gets 0 and the pad table is left alone.
void F_GamepadEnumerate(RValue& result, CInstance*, CInstance*, int, RValue*) { VXSetReal(&result, 0); }

void F_GamepadAddHardwareMappingFromString(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    if (argc < 1) return;
    const char* text = VXGetString(args, 0);
    // Ownership moves to the database, whose head is searched first, so this mapping now wins over
    // older ones with the same GUID and platform. The result is 0 either way; a parse failure
    // shows only in the console.
    if (std::unique_ptr<SGamepadMapping> m = SGamepadMapping::CreateFromString(text))
        SGamepadMapping::AddToDatabase(std::move(m));
    else
        dbg_csol->Output("Unable to parse mapping string - %s\n", text);
}

void F_GamepadAddHardwareMappingFromFile(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    if (argc < 1) return;
    // Returns the number of mappings added, so 0 covers both an absent file and one with no usable
    // line.
    VXSetReal(&result, SGamepadMapping::CreateFromFile(VXGetString(args, 0)));
}

void F_GamepadGetHardwareMappings(RValue& result, CInstance*, CInstance*, int, RValue*) {
    std::string text;
    // Lists newest first. Loading this text back as a file reverses the order, so among mappings
    // with the same GUID and platform the oldest would then be found first.
    for (const SGamepadMapping* m = SGamepadMapping::s_pGPDatabaseEntries; m; m = m->next) text += m->ToString() + "\n";
    VXCreateString(&result, text.c_str());
}

void F_GamepadSetColour(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetReal(&result, 0);
    if (argc < 2) return;
    // Keeps the low 24 bits and sets bit 24: 0xFF112233 becomes 0x1112233. Colour 0 arrives as
    // 0x1000000, so the pad never receives a plain 0 from here.
    if (KVGamePad* pad = PadArg(args))
        pad->SetColour(VXGetInt32(args, 0), (VXGetUint32(args, 1) & 0xFFFFFFu) | 0x1000000u);
}

// The option name: only a string names one.
const char* OptionName(const RValue* args) { return KindOf(&args[1]) == VALUE_STRING ? RValueText(&args[1]) : nullptr; }

void F_GamepadSetOption(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    VXSetBool(&result, false);
    if (argc < 3) return;
    KVGamePad* pad = PadArg(args);
    if (!pad) return;
    // OptionName reads args[1], which the argc test above has made valid. A name that is not a
    // string arrives as null, and the value is passed as an RValue of whatever type the script
    // gave.
    if (pad->SetOption(OptionName(args), args[2])) {
        VXSetBool(&result, true);
        return;
    }
    dbg_csol->Output("Failed to set option '%s' for gamepad %d.\n", VXGetString(args, 1), VXGetInt32(args, 0));
}

void F_GamepadGetOption(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Undefined lets a script tell a missing pad or option from an option whose value is 0 or
    // false.
    VXSetUndefined(&result);
    if (argc < 2) return;
    const KVGamePad* pad = PadArg(args);
    if (!pad) return;
    if (const RValue* value = pad->GetOption(OptionName(args))) {
        COPY_RValue(&result, value);
        return;
    }
    dbg_csol->Output("Could not get option '%s' for gamepad %d.\n", VXGetString(args, 1), VXGetInt32(args, 0));
}

}  // namespace

// The number in each row equals the argument count its handler tests against argc, or 0 where it
// tests none. Change the two together.
void InitGamepadFunctions() {
    Function_Add("gamepad_is_supported", F_GamepadIsSupported, 0, false);
    Function_Add("gamepad_get_device_count", F_GamepadGetDeviceCount, 0, false);
    Function_Add("gamepad_is_connected", F_GamepadIsConnected, 1, false);
    Function_Add("gamepad_get_description", F_GamepadGetDescription, 1, false);
    Function_Add("gamepad_get_button_threshold", F_PadRead<ButtonThreshold>, 1, false);
    Function_Add("gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2, false);
    Function_Add("gamepad_get_axis_deadzone", F_PadRead<AxisDeadZone>, 1, false);
    Function_Add("gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2, false);
    Function_Add("gamepad_button_count", F_PadRead<ButtonCount>, 1, false);
    Function_Add("gamepad_button_check", F_PadButton<Down>, 2, false);
    Function_Add("gamepad_button_check_pressed", F_PadButton<Pressed>, 2, false);
    Function_Add("gamepad_button_check_released", F_PadButton<Released>, 2, false);
    Function_Add("gamepad_button_value", F_PadButton<Value>, 2, false);
    Function_Add("gamepad_axis_count", F_PadRead<AxisCount>, 1, false);
    Function_Add("gamepad_axis_value", F_GamepadAxisValue, 2, false);
    Function_Add("gamepad_hat_value", F_GamepadHatValue, 2, false);
    Function_Add("gamepad_hat_count", F_PadRead<HatCount>, 1, false);
    Function_Add("gamepad_remove_mapping", F_GamepadRemoveMapping, 1, false);
    Function_Add("gamepad_test_mapping", F_GamepadTestMapping, 2, false);
    Function_Add("gamepad_get_mapping", F_GamepadGetMapping, 1, false);
    Function_Add("gamepad_get_guid", F_GamepadGetGuid, 1, false);
    Function_Add("gamepad_set_vibration", F_GamepadSetVibration, 3, false);
    Function_Add("gamepad_enumerate", F_GamepadEnumerate, 0, false);
    Function_Add("gamepad_add_hardware_mapping_from_string", F_GamepadAddHardwareMappingFromString, 1, false);
    Function_Add("gamepad_add_hardware_mapping_from_file", F_GamepadAddHardwareMappingFromFile, 1, false);
    Function_Add("gamepad_get_hardware_mappings", F_GamepadGetHardwareMappings, 0, false);
    // Both spellings share one handler, so a change to F_GamepadSetColour reaches both names.
    Function_Add("gamepad_set_color", F_GamepadSetColour, 2, false);
    Function_Add("gamepad_set_colour", F_GamepadSetColour, 2, false);
    Function_Add("gamepad_set_option", F_GamepadSetOption, 3, false);
    Function_Add("gamepad_get_option", F_GamepadGetOption, 2, false);
    // Loading only adds to the list, so a second call of this function would push every mapping
    // again.
    GamepadMapping_LoadDatabase();
}
