#pragma once
// JSON conversion: script values and data structures to text and back.
// json-c makes and reads the text: encoding builds json-c objects from the
// values and prints them; decoding tokenises the text into json-c objects
// and turns them into maps and lists, or into structs and arrays.
//
// Rules (other files refer to these by number):
//  J1. Values JSON cannot hold travel as marker strings: real NaN
//      "@@nan$$", +infinity "@@infinity$$", -infinity "@@-infinity$$"; a
//      64-bit integer that neither a JSON integer nor a real carries exactly
//      "@i64@<%llx of its two's complement>$i64$"; a typed reference
//      "@ref <type name>(<asset name, or decimal index>)", or just
//      "@ref <type name>" for kinds that carry no argument. Decoding turns
//      the markers back (unless json_parse is asked to keep them).
//  J2. Nested data structures: a map or list value with DS_MARK_MAP /
//      DS_MARK_LIST (ds_value.h D2) encodes as the structure it names;
//      decoding stores nested maps and lists with those marks, so destroying
//      the outer map destroys everything decoded into it.
//  J3. Depth: every reading tokenises with json-c's depth set to
//      JSON_MAX_DEPTH (the root counts as a level), so text nested deeper is
//      refused ("nesting too deep"); encoding writes null in place of a
//      container that would lie deeper, so whatever we write reads back.
//      A container met again inside itself (a cycle) also encodes as null.
//  J4. The active filter (json_stringify), reviver and keep-markers switch
//      (json_parse) are saved on entry to a conversion and restored on every
//      exit, exceptions included, so a filter or reviver may itself convert.
//      They are called with the global object as self and other; their
//      result replaces the value.
//  J5. Encoding and json_decode hold the data-structure lock ("DsMutex")
//      while they read or create maps and lists. Main thread only.
//  J6. Every json-c object made here is released before the call returns,
//      also when a filter or reviver throws.
#include <cstdint>
#include <string>

#include "runtime/script/value/value.h"

struct json_object;
class CDS_Map;
class CDS_List;

// Most containers one text may nest (J3).
inline constexpr int JSON_MAX_DEPTH = 256;

// ---------------------------------------------------------------------------
// State (process-wide, main thread)
// ---------------------------------------------------------------------------

// Filter of the running json_stringify, or null (J4).
extern RValue* g_pJSON_KVL_InFunc;
// Reviver of the running json_parse, or null, and its keep-markers switch.
extern RValue* g_pJSON_KVL_Func;
extern bool g_fInhibitConvert;
// Description of the last reading error (json_tokener_error_desc's text, or
// "extra characters at the end of JSON"); a constant text, never freed.
extern const char* g_pJsonParseError;
// Refuse text after the parsed value in json_parse (on unless the game
// options switch it off).
extern bool g_strictJsonHandling;

// ---------------------------------------------------------------------------
// Encoding
// ---------------------------------------------------------------------------

// Result of a conversion that may call script code.
enum class eJsonStatus {
    Ok,
    SyntaxError,  // text refused; g_pJsonParseError says why
    Unwinding,    // a filter or reviver left a script exception unwinding
};

// The json-c form of a value (J1-J3), the filter applied with `key` (null
// for the root: the filter then receives the empty string). Null stands for
// JSON null. The caller owns the result (json_object_put). Takes the lock.
json_object* EncodeValue(const char* key, const RValue* value);
// The converter EncodeObject calls for each struct member (installed as
// g_pEncodeValue): the member's value within the running encoding, the
// filter applied with the member's name.
json_object* JSON_EncodeMember(const char* name, const RValue* value);
// A JSON object of a map's entries in its iteration order; non-string keys
// are written as their text. The caller owns it.
json_object* EncodeDSMap(CDS_Map* map);
// A JSON array of a script array's elements (keys "0", "1", ... for the
// filter); null when the array is on the path already. The caller owns it.
json_object* EncodeArray(RefDynamicArrayOfRValue* array);

// json_encode: the text of live map `index` (json-c's plain format, or its
// pretty one) into *out; the empty string when no map lives there.
void JSON_EncodeMapText(int index, bool pretty, RValue* out);
// json_stringify: the text of a value into *out, with an optional filter
// (null, or a value that is not callable: none). Unwinding leaves *out as
// it was.
eJsonStatus JSON_Stringify(const RValue* value, bool pretty, RValue* filter, RValue* out);
// Pretty text of any value (the -jsonErrors report of a thrown value).
void JSON_PrettyText(const RValue& value, std::string* out);

// ---------------------------------------------------------------------------
// Decoding
// ---------------------------------------------------------------------------

// json_decode of a text: index of a new map (J2). A root object gives its
// members; any other root is the member "default"; text that does not parse
// (and the text null) gives "default" holding the whole text. Never fails.
int JSON_DecodeText(const char* text);
// json_decode of a number: a new map whose "default" is that number.
int JSON_DecodeNumber(double number);

// json-c values as data structures (J1, J2), under the data-structure lock:
// objects become maps, arrays lists, both stored with their marks; null is
// undefined, booleans the reals 1 and 0, strings go through the markers.
// Members and elements are added in their order with the structure's add
// (a map's present key keeps its value). False when a count is out of range.
// The index of a new map holding an object's members.
int json_parse(json_object* object);
bool json_parse_to_map(json_object* object, CDS_Map* map);
// The elements of an array: `object` itself, or with a key its member of
// that name (nothing is added when that is no array).
bool json_parse_array_to_list(json_object* object, const char* key, CDS_List* list);
// A value that is no container (a container gives undefined). *out must hold
// nothing.
void json_value(json_object* object, RValue* out);

// json-c values as script values: objects become structs ("___struct___",
// members in their order), arrays arrays (elements converted from the last
// down), strings go through the markers unless g_fInhibitConvert. The
// active reviver (g_pJSON_KVL_Func) sees each value after its children,
// with its member name, its decimal index or `key`. *out must hold nothing.
eJsonStatus json_parse_ext(RValue* out, const char* key, json_object* object);
eJsonStatus json_parse_object_ext(RValue* out, json_object* object);
eJsonStatus json_parse_array_ext(RValue* out, json_object* object);

// The value of a "@ref " marker text (J1): the reference, or undefined when
// the text names no reference type. *out must hold nothing.
void DecodeHandleJSON(RValue* out, const char* text);

// json_parse: the script value of a text into *out (undefined for a null
// text and for the text null): objects become structs, arrays arrays, and
// strings go through the markers unless keepMarkers (J1). The reviver (null
// or not callable: none) sees every value, children first (J4). *out must
// hold nothing.
eJsonStatus JSON_ParseText(const char* text, RValue* reviver, bool keepMarkers, RValue* out);
// The same without a reviver, with the markers converted; false on a syntax
// error (g_pJsonParseError).
bool JsonParse(RValue* out, const char* text);

// ---------------------------------------------------------------------------
// Secure map files
// ---------------------------------------------------------------------------

// When `index` names a live map: frees *text (VXFree) and stores a new
// VXAlloc'd text of the map in json-c's spaced format. Otherwise *text is
// left alone.
void DSMapToJSON(int index, char** text);
// Parses a text: with a negative `index` a new map of the root object's
// members, its index returned; with a live map's index its members are added
// to that map and -1 returned. -1 when the text does not parse.
int JSONToDSMap(const char* text, int index);

// ---------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------

// Registers json_encode, json_decode, json_stringify and json_parse in that
// order, a run of the File family.
void InitJsonFunctions();
// Installs the JSON layer's services below it: the converter that
// EncodeObject calls for struct members, and the -jsonErrors encoder.
void InstallJsonServices();
