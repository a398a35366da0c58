// INI built-ins over the one open INI file, and their direct-call forms.
#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/io/file_functions.h"
#include "runtime/io/ini_session.h"
#include "runtime/script/call/error.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/string.h"

// ---- internal helpers ------------------------------------------------------

namespace {

// Raise the script error of the missing file; true when a file is open.
bool OpenForReading() {
    // The three guards differ only in the message they raise; callers do their work only on true,
    // because the Ini_ calls that read, write or delete use g_IniFile without a null test.
    if (Ini_IsOpen()) return true;
    VXError("Trying to read from undefined INI file");
    return false;
}
bool OpenForWriting() {
    if (Ini_IsOpen()) return true;
    VXError("Trying to write to undefined INI file");
    return false;
}
bool OpenForChanging() {
    if (Ini_IsOpen()) return true;
    VXError("Trying to change undefined INI file");
    return false;
}

}  // namespace

// ---- direct calls ------------------------------------------------------------------

void VXKVL_ini_open(const char* name) { Ini_Open(name); }

// Closes any open file first, writing it back when it has a name and was changed; the new one has
// no name and so is never written.
void VXKVL_ini_open_from_string(const char* text) { Ini_OpenFromString(text); }

// The caller owns the returned block and must KV_FREE it; null when no file was open, which raises
// no error here.
char* VXKVL_ini_close() { return Ini_Close(); }

double VXKVL_ini_read_real(const char* section, const char* key, double defaultValue) {
    // With no file open the result is 0, not defaultValue.
    if (!OpenForReading()) return 0;
    double value = defaultValue;
    // Leaves value alone when the key is missing, so the default stands. A key that is there but
    // holds no number gives 0 through atof: "abc" reads as 0 even with a default of 5.
    Ini_ReadReal(section, key, &value);
    return value;
}

void VXKVL_ini_write_real(const char* section, const char* key, double value) {
    if (OpenForWriting()) Ini_WriteReal(section, key, value);
}

// ---- built-ins ---------------------------------------------------------------------

void F_IniOpenFromString(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Ini_OpenFromString(VXGetString(args, 0));
}

// An empty name is refused by Ini_Open without notice, and a file opened earlier stays open.
void F_IniOpen(RValue&, CInstance*, CInstance*, int, RValue* args) { Ini_Open(VXGetString(args, 0)); }

void F_IniClose(RValue& result, CInstance*, CInstance*, int, RValue*) {
    char* text = Ini_Close();
    // Closing with nothing open gives an empty string, not an error. The text is freed only after
    // the result has been made from it.
    VXCreateString(&result, text ? text : "");
    KV_FREE(text);
}

void F_IniReadString(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* section = VXGetString(args, 0);
    const char* key = VXGetString(args, 1);
    const char* fallback = VXGetString(args, 2);
    // Returns with result untouched; the fallback stands in for a missing key, not for a missing
    // file.
    if (!OpenForReading()) return;
    const char* value = Ini_ReadString(section, key);
    // An empty value is still a value: only a null, meaning no such section or key, selects the
    // fallback.
    VXCreateString(&result, value ? value : fallback);
}

void F_IniReadReal(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* section = VXGetString(args, 0);
    const char* key = VXGetString(args, 1);
    double value = VXGetReal(args, 2);
    if (!OpenForReading()) return;
    Ini_ReadReal(section, key, &value);
    VXSetReal(&result, value);
}

void F_IniWriteString(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const char* section = VXGetString(args, 0);
    const char* key = VXGetString(args, 1);
    const char* text = VXGetString(args, 2);
    // Section "SYSTEM_COMMAND" takes this path too: key "INI_FILE_FLUSH" with "NOW" writes the
    // file at once instead of storing a key.
    if (OpenForWriting()) Ini_WriteString(section, key, text);
}

void F_IniWriteReal(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const char* section = VXGetString(args, 0);
    const char* key = VXGetString(args, 1);
    double value = VXGetReal(args, 2);
    // The number is stored as text with six decimals, so 2.5 becomes 2.500000.
    if (OpenForWriting()) Ini_WriteReal(section, key, value);
}

void F_IniKeyExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* section = VXGetString(args, 0);
    const char* key = VXGetString(args, 1);
    if (OpenForReading()) VXSetReal(&result, Ini_KeyExists(section, key) ? 1 : 0);
}

void F_IniSectionExists(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const char* section = VXGetString(args, 0);
    if (OpenForReading()) VXSetReal(&result, Ini_SectionExists(section) ? 1 : 0);
}

void F_IniKeyDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const char* section = VXGetString(args, 0);
    const char* key = VXGetString(args, 1);
    // Deleting a key that is not there does not mark the file changed, so it causes no write on
    // close.
    if (OpenForChanging()) Ini_KeyDelete(section, key);
}

void F_IniSectionDelete(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const char* section = VXGetString(args, 0);
    if (OpenForChanging()) Ini_SectionDelete(section);
}
