#pragma once
// Secure map files (ds_map_secure_save / _load and their buffer forms): a
// map's JSON text bound to this device.
//
//  S1. The text: an 80-character header of lower-case hexadecimal digits,
//      then the standard base64 form of the JSON text and its zero byte; no
//      separators, no terminator.
//  S2. Header: from the device identifier I (length L), p = I[7 mod L] mod L;
//      k = I[p] XOR 0x3C when p is odd, XOR 0xA9 when even; D = k as "%03d";
//      S = I with D inserted before position p; A = SHA-1(S and a zero byte),
//      B = SHA-1(D and a zero byte); the header is the ten 32-bit words A0 B0
//      A1 B1 ... A4 B4, each "%08x". An empty identifier is taken as "0".
//  S3. The body is not enciphered: the header binds a text to a device, it
//      keeps nothing secret. A text with another header loads no map.
#include <string>

#include "runtime/script/value/value.h"

// The 80 header characters of this device (S2), with a terminating zero, in
// a new 81-byte block of the memory manager (the caller frees it).
char* SecureMapHeader();
// Whether the first 80 characters of `text` are this device's header; a
// shorter text never matches.
bool SecureMapHeaderMatches(const char* text, size_t length);
// Header and body (S1) of map `index` (which the caller has checked; "{ }"
// when it has no JSON text).
std::string SecureMapText(int index);
// The map a secure text holds: a new map's index, or -1 for another
// device's header, a cut text or a body that is not a JSON object.
int SecureMapLoad(const char* text, size_t length);

// The device identifier (the platform's stable per-device text) into *out as
// a new VXAlloc'd text. The platform layer provides it:
// while null (no platform layer), "NOT YET SUPPORTED", the text of a device
// without an identifier.
extern void (*g_pDeviceIdentifier)(char** out);

// The secure map built-ins, a run of the DS family right after the map
// built-ins: ds_map_secure_save, ds_map_secure_load, ds_map_secure_load_buffer,
// ds_map_secure_save_buffer.
void InitDsMapSecureFunctions();
void F_DsMapSecureSave(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureLoad(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureLoadBuffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DsMapSecureSaveBuffer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
