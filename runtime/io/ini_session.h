#pragma once
// The one INI file scripts have open (ini_* built-ins): an IniFile of the
// platform core plus the script name it was opened under. A named file that
// was changed is written back to the save area (whole, through the file
// layer) when it is closed, when another one is opened, or when a script
// writes SYSTEM_COMMAND / INI_FILE_FLUSH = "NOW". A file opened from text is
// never written. Main thread only.
#include "runtime/io/ini_file.h"

// The open file, or null.
extern IniFile* g_IniFile;

bool Ini_IsOpen();
// Closes any open file, then opens name, reading the save-area file when it
// exists, else the bundle file, else starting empty. A null or empty name
// does nothing (the open file stays open) and gives false.
bool Ini_Open(const char* name);
// Closes any open file, then parses text (null counts as empty).
void Ini_OpenFromString(const char* text);
// The open file's full text (KV_FREE it), or null when none is open; the file
// is written back first when it has a name and was changed.
char* Ini_Close();

// The calls below need an open file (callers check Ini_IsOpen).
// The key's value, or null when the section or key is missing.
const char* Ini_ReadString(const char* section, const char* key);
// The value through atof; false when the key is missing.
bool Ini_ReadReal(const char* section, const char* key, double* value);
void Ini_WriteString(const char* section, const char* key, const char* text);
// printf "%f" (1 becomes 1.000000).
void Ini_WriteReal(const char* section, const char* key, double value);
bool Ini_KeyExists(const char* section, const char* key);
bool Ini_SectionExists(const char* section);
void Ini_KeyDelete(const char* section, const char* key);
void Ini_SectionDelete(const char* section);
