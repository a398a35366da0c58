// The built-in controller database, loaded first and in this order. GUIDs are
// the Linux joystick form: bus, 0, vendor, 0, product, 0, version, 0 (each a
// little-endian 16-bit word).
#include "runtime/run/gamepad/gamepad_mapping.h"

// Holds a fixed list of Linux controller mapping strings, assembled by the preprocessor from
// shared layouts. An entry is one string: a GUID, a name, then key:binding pairs, with
// platform:Linux last. Adjacent literals are joined at compile time, so each layout macro ends in
// a comma; without it the last pair would run into the text that follows. An extra control such as
// misc1:b11 goes between the macro and platform:Linux. In a hat binding the number after the dot
// is one bit per direction: 1 up, 2 right, 4 down, 8 left.
#define GP_DPAD_HAT "dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,"
// The layout of the kernel's driver for twin-stick pads with analogue triggers.
#define GP_TWIN_STICK                                                                              \
    "a:b0,b:b1,x:b2,y:b3,back:b6,guide:b8,start:b7,leftshoulder:b4,rightshoulder:b5,leftstick:b9," \
    "rightstick:b10,leftx:a0,lefty:a1,lefttrigger:a2,rightx:a3,righty:a4,righttrigger:a5," GP_DPAD_HAT
// Pads with a touch panel: north before west, triggers on axes 2 and 5.
#define GP_TOUCH_PANEL                                                                               \
    "a:b0,b:b1,x:b3,y:b2,back:b8,guide:b10,start:b9,leftshoulder:b4,rightshoulder:b5,leftstick:b11," \
    "rightstick:b12,leftx:a0,lefty:a1,lefttrigger:a2,rightx:a3,righty:a4,righttrigger:a5," GP_DPAD_HAT
// Plain HID pads: face buttons 0-3 round the diamond, digital triggers.
#define GP_PLAIN_HID                                                                        \
    "a:b2,b:b1,x:b3,y:b0,back:b8,start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6," \
    "righttrigger:b7,leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a2,righty:a3,"

// No count is kept, so nullptr marks the end and new rows go above it. A row needs the comma after
// its closing quote, or the compiler joins it to the next row as one string. By the GUID layout,
// 030000005e0400008e02000014010000 reads as bus 0x0003, vendor 0x045e, product 0x028e, version
// 0x0114. The bus is part of the key, so a wireless model has its own row, starting 05. In a
// binding, b, a and h mean button, axis and hat; a leading + or - takes half an axis, and a
// trailing ~ inverts it.
const char* const g_GamepadMappingTable[] = {
    "030000008f0e00000300000009010000,2 In 1 Joystick,a:b2,b:b1,back:b8,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,"
    "dpup:h0.1,leftshoulder:b4,leftstick:b10,lefttrigger:b6,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b11,"
    "righttrigger:b7,rightx:a2,righty:a3,start:b9,x:b3,y:b0,platform:Linux",
    "030000005e0400008e02000014010000,Twin-stick Wired Pad," GP_TWIN_STICK "platform:Linux",
    "030000005e040000ea02000001030000,Twin-stick Wired Pad (second model)," GP_TWIN_STICK "platform:Linux",
    "030000005e040000120b000009050000,Twin-stick Pad with Share Button," GP_TWIN_STICK "misc1:b11,platform:Linux",
    "050000005e040000e002000003090000,Twin-stick Wireless Pad," GP_TWIN_STICK "platform:Linux",
    "030000006d0400001dc2000014400000,Twin-stick Pad (switchable mode)," GP_TWIN_STICK "platform:Linux",
    "030000006f0e00001302000000010000,Twin-stick Wired Pad (licensed)," GP_TWIN_STICK "platform:Linux",
    "03000000ad1b000016f0000090040000,Twin-stick Arcade Pad," GP_TWIN_STICK "platform:Linux",
    "03000000c82d00000161000000010000,Compact Twin-stick Pad," GP_TWIN_STICK "platform:Linux",
    "03000000de2800000211000001000000,Handheld Built-in Pad," GP_TWIN_STICK
    "paddle1:b11,paddle2:b12,paddle3:b13,paddle4:b14,platform:Linux",
    "030000004c050000c405000011810000,Touch-panel Pad," GP_TOUCH_PANEL "platform:Linux",
    "050000004c050000c405000000800000,Touch-panel Pad (wireless)," GP_TOUCH_PANEL "platform:Linux",
    "030000004c050000cc09000011810000,Touch-panel Pad (second model)," GP_TOUCH_PANEL "platform:Linux",
    "030000004c050000e60c000011810000,Touch-panel Pad (third model)," GP_TOUCH_PANEL "touchpad:b13,platform:Linux",
    "030000007e0500000920000011810000,Console Pro Pad,a:b1,b:b0,x:b3,y:b2,back:b8,guide:b10,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,leftstick:b11,rightstick:b12,misc1:b13,"
    "leftx:a0,lefty:a1,rightx:a2,righty:a3," GP_DPAD_HAT "platform:Linux",
    "03000000790000000600000010010000,Generic USB Pad," GP_PLAIN_HID GP_DPAD_HAT "platform:Linux",
    "030000001008000001e5000010010000,Retro Pad (d-pad on axes),a:b2,b:b1,x:b3,y:b0,back:b8,start:b9,"
    "leftshoulder:b4,rightshoulder:b5,dpdown:+a1,dpleft:-a0,dpright:+a0,dpup:-a1,platform:Linux",
    "030000000d0f0000c100000011010000,Arcade Stick (lever as left stick),a:b1,b:b2,x:b0,y:b3,back:b8,guide:b12,"
    "start:b9,leftshoulder:b4,rightshoulder:b5,lefttrigger:b6,righttrigger:b7,+leftx:h0.2,+lefty:h0.4,"
    "-leftx:h0.8,-lefty:h0.1,platform:Linux",
    "030000004f04000008b1000010010000,Flight-style Pad (inverted vertical axes),a:b0,b:b1,x:b2,y:b3,back:b8,"
    "start:b9,leftshoulder:b4,rightshoulder:b5,leftx:a0,lefty:a1~,rightx:a2,righty:a3~,platform:Linux",
    nullptr,
};
