// Extension package queries and their built-ins.
#include "runtime/game/extension_functions.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/game/game_data.h"
#include "runtime/io/base64.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/string.h"

namespace {

// Turns an index into a package, or null when the index is outside the table or its slot is empty.
// The -1 of Extension_FindName can be passed straight in, which is how an unknown name ends up as
// an undefined result.
const gamedata::CExtensionPackage* Package(int index) {
    const auto& packages = gamedata::g_GameData.extensions;
    return index >= 0 && size_t(index) < packages.size() ? packages[size_t(index)].get() : nullptr;
}

// The index of the package named by argument 0 (-1 none) after the
// argument-count check; -2 after its error.
int PackageArg(int argc, RValue* args, int wanted, const char* message) {
    // The two negative answers differ on purpose: -1 goes on to the query, which then gives
    // undefined, while -2 tells the handler to stop and leave its result alone because an error
    // has been raised.
    if (argc != wanted) {
        VXError("%s", message);
        return -2;
    }
    return Extension_FindName(VXGetString(args, 0));
}

// An option's value by its kind (stored as base64 text): 0 a truth value,
// true exactly for "True"; 1 a number read in single precision; 2 the text;
// any other kind undefined.
void OptionValue(const gamedata::CExtensionOption& option, RValue* out) {
    // Four base64 characters hold three bytes, and the 4 extra bytes leave room for the end of the
    // text: a value of 8 characters gets 8 * 3 / 4 + 4 = 10 bytes for at most 6 decoded ones. The
    // vector starts zero-filled, so the bytes after the decoded text are the terminator that
    // strcmp and strtof rely on.
    std::vector<char> text(option.value.size() * 3 / 4 + 4);
    base64_decode(option.value.c_str(), int(text.size()), text.data(), true);
    // The comparison is exact, so "true" and "1" both count as false. For kind 1, strtof gives 0
    // when the text does not begin with a number.
    if (option.kind == 0)
        VXSetBool(out, std::strcmp(text.data(), "True") == 0);
    else if (option.kind == 1)
        VXSetReal(out, double(std::strtof(text.data(), nullptr)));
    else if (option.kind == 2)
        VXCreateString(out, text.data());
    else
        VXSetUndefined(out);
}

}  // namespace

// Walks the table from the front, skipping empty slots, so the first of two packages with one name
// wins. The name is compared with a std::string and must not be null.
int Extension_FindName(const char* name) {
    const auto& packages = gamedata::g_GameData.extensions;
    for (size_t i = 0; i < packages.size(); ++i)
        if (packages[i] && packages[i]->name == name) return int(i);
    return -1;
}

void F_ExtensionExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // The answer is 0 before the argument count is checked, so a wrong call still leaves a defined
    // result behind its error.
    VXSetReal(&result, 0);
    if (argc != 1) {
        VXError("extension_exists() - requires one argument to be passed in");
        return;
    }
    VXSetReal(&result, Extension_FindName(VXGetString(args, 0)) >= 0 ? 1 : 0);
}

void Extension_GetVersion(int package, RValue* out) {
    if (const gamedata::CExtensionPackage* p = Package(package))
        VXCreateString(out, p->version.c_str());
    else
        VXSetUndefined(out);
}

// A package without options gives the real 0, which a script can tell from the undefined of an
// unknown package.
void Extension_Option_GetCount(int package, RValue* out) {
    if (const gamedata::CExtensionPackage* p = Package(package))
        VXSetReal(out, double(p->options.size()));
    else
        VXSetUndefined(out);
}

void Extension_Option_GetValue(int package, const char* name, RValue* out) {
    // Undefined is set first, so an unknown package and an unknown option give the same answer
    // without a branch of their own.
    VXSetUndefined(out);
    const gamedata::CExtensionPackage* p = Package(package);
    if (const gamedata::CExtensionOption* option = p != nullptr ? p->OptionFindName(name) : nullptr)
        OptionValue(*option, out);
}

void Extension_Option_GetOptions(int package, RValue* out) {
    VXSetUndefined(out);
    const gamedata::CExtensionPackage* p = Package(package);
    if (p == nullptr) return;
    // The result has to be a constructed object before the loop adds members through out->pObj. A
    // package with no options therefore gives an empty struct, not undefined.
    VXSetInstance(out);
    JS_GenericObjectConstructor(*out, nullptr, nullptr, 0, nullptr);
    for (const auto& option : p->options) {
        RValue value;
        // The local value starts as a plain undefined and is freed at the end of each pass, since
        // an option of kind 2 creates a string in it.
        value.kind = VALUE_UNDEFINED;
        OptionValue(option, &value);
        out->pObj->Add(option.name.c_str(), value, 0);
        FREE_RValue(&value);
    }
}

void Extension_Option_GetNames(int package, RValue* out) {
    VXSetUndefined(out);
    const gamedata::CExtensionPackage* p = Package(package);
    if (p == nullptr) return;
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    const int count = int(p->options.size());
    // The capacity is set before the loop writes to m_Array, and the length only once the entries
    // are filled. With no options the result is an array of length 0.
    ARRAY_SetCapacity(array, count);
    for (int i = 0; i < count; ++i) VXCreateString(&array->m_Array[i], p->options[size_t(i)].name.c_str());
    array->length = count;
    VXSetArray(out, array);
}

void F_ExtensionGetVersion(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int p = PackageArg(argc, args, 1, "extension_get_version() - requires one argument to be passed in");
    if (p != -2) Extension_GetVersion(p, &result);
}

void F_ExtensionGetOptions(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int p = PackageArg(argc, args, 1, "extension_get_options() - requires one argument to be passed in");
    if (p != -2) Extension_Option_GetOptions(p, &result);
}

void F_ExtensionGetOptionCount(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int p = PackageArg(argc, args, 1, "extension_get_option_count() - requires one argument to be passed in");
    if (p != -2) Extension_Option_GetCount(p, &result);
}

void F_ExtensionGetOptionNames(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    const int p = PackageArg(argc, args, 1, "extension_get_option_names() - requires one argument to be passed in");
    if (p != -2) Extension_Option_GetNames(p, &result);
}

void F_ExtensionGetOptionValue(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // PackageArg refuses any count but 2, so argument 1 is known to be there when it is read
    // below.
    const int p = PackageArg(argc, args, 2, "extension_get_option_value() - requires two arguments to be passed in");
    if (p != -2) Extension_Option_GetValue(p, VXGetString(args, 1), &result);
}

extern "C" void extOptGetRValue(RValue& result, const char* package, const char* option) {
    Extension_Option_GetValue(Extension_FindName(package), option, &result);
}

// The option's value as extension_get_option_value gives it, as text (a
// truth value is "1" or "0", an option that is missing "undefined"); valid
// until the next call.
extern "C" const char* extOptGetString(const char* package, const char* option) {
    static std::string text;
    RValue value;
    value.kind = VALUE_UNDEFINED;
    Extension_Option_GetValue(Extension_FindName(package), option, &value);
    // The text is copied into the static string before the value is freed, so the pointer returned
    // does not depend on the value. The next call overwrites that string, whichever option it asks
    // for.
    text = VXValueText(value).c_str();
    FREE_RValue(&value);
    return text.c_str();
}

// The option's value as a number: a truth value is 1 or 0, a text its number
// (0 when it is none), a missing option 0. Never raises: modules call it.
extern "C" double extOptGetReal(const char* package, const char* option) {
    RValue value;
    value.kind = VALUE_UNDEFINED;
    Extension_Option_GetValue(Extension_FindName(package), option, &value);
    double number = 0;
    // Only the masked bits of the kind tell the type apart, so the mask comes before the
    // comparisons. The kinds tested are the ones OptionValue can produce; undefined matches none
    // of them and keeps the 0 set above.
    const uint32_t kind = value.kind & KIND_MASK;
    if (kind == VALUE_REAL || kind == VALUE_BOOL)
        number = value.val;
    else if (kind == VALUE_STRING && !tryParseDouble(RValueText(&value), number))
        number = 0;
    FREE_RValue(&value);
    return number;
}

extern "C" void extGetVersionRValue(RValue& result, const char* package) {
    Extension_GetVersion(Extension_FindName(package), &result);
}

extern "C" const char* extGetVersion(const char* package) {
    // The version is returned without a copy: the pointer leads into the package's own string and
    // is good only while that string is unchanged.
    const gamedata::CExtensionPackage* p = Package(Extension_FindName(package));
    return p != nullptr ? p->version.c_str() : "";
}

void InitExtensionFunctions() {
    // The counts given here match the ones the handlers compare argc with, so a change to one has
    // to be made in both places.
    Function_Add("extension_exists", F_ExtensionExists, 1, false);
    Function_Add("extension_get_version", F_ExtensionGetVersion, 1, false);
    Function_Add("extension_get_options", F_ExtensionGetOptions, 1, false);
    Function_Add("extension_get_option_count", F_ExtensionGetOptionCount, 1, false);
    Function_Add("extension_get_option_names", F_ExtensionGetOptionNames, 1, false);
    Function_Add("extension_get_option_value", F_ExtensionGetOptionValue, 2, false);
}
