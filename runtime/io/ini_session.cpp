#include "runtime/io/ini_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"

// ---- state -----------------------------------------------------------------

IniFile* g_IniFile = nullptr;

namespace {

char* g_IniName = nullptr;  // script name of the open file; null when opened from text
// Changed since it was read or last written. Kept here rather than in the
// IniFile: a nameless IniFile drops its own mark when asked for its text.
bool g_IniDirty = false;

// ---- internal helpers ------------------------------------------------------

void WriteBack(const char* text) {
    if (g_IniDirty && g_IniName) LoadSave::WriteFile(g_IniName, text, std::strlen(text));
    g_IniDirty = false;
}

// The open file must be closed before the new one is read: reopening the same
// name has to see what the close wrote back.
void Install(IniFile* file, const char* name) {
    g_IniFile = file;
    if (name) {
        size_t n = std::strlen(name);
        g_IniName = static_cast<char*>(KV_ALLOC_NOCLEAR(n + 1));
        std::memcpy(g_IniName, name, n + 1);
    }
    g_IniDirty = false;
}

}  // namespace

// ---- opening and closing -----------------------------------------------------

bool Ini_IsOpen() { return g_IniFile != nullptr; }

bool Ini_Open(const char* name) {
    if (!name || !*name) return false;
    KV_FREE(Ini_Close());
    size_t size = 0;
    char* text =
        LoadSave::SaveFileExists(name) ? LoadSave::ReadSaveFile(name, &size) : LoadSave::ReadBundleFile(name, &size);
    auto* file = new IniFile();
    // The text stops at a 0 byte, as the INI grammar reads it.
    file->SetText(text ? text : "");
    KV_FREE(text);
    Install(file, name);
    return true;
}

void Ini_OpenFromString(const char* text) {
    KV_FREE(Ini_Close());
    auto* file = new IniFile();
    file->SetText(text ? text : "");
    Install(file, nullptr);
}

char* Ini_Close() {
    if (!g_IniFile) return nullptr;
    char* text = g_IniFile->WriteIniFile(true);
    WriteBack(text);
    delete g_IniFile;
    g_IniFile = nullptr;
    KV_FREE(g_IniName);
    g_IniName = nullptr;
    return text;
}

// ---- keys ----------------------------------------------------------------------

const char* Ini_ReadString(const char* section, const char* key) {
    IniFile::Key* k = g_IniFile->GetKey(section, key);
    return k ? k->value : nullptr;
}

bool Ini_ReadReal(const char* section, const char* key, double* value) {
    const char* text = Ini_ReadString(section, key);
    if (!text) return false;
    *value = std::atof(text);
    return true;
}

void Ini_WriteString(const char* section, const char* key, const char* text) {
    if (section && key && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        // A command, not a key: stores nothing.
        if (std::strcmp(key, "INI_FILE_FLUSH") == 0 && text && std::strcmp(text, "NOW") == 0) {
            char* all = g_IniFile->WriteIniFile(true);
            WriteBack(all);
            KV_FREE(all);
        }
        return;
    }
    if (g_IniFile->SetKey(section, key, text)) g_IniDirty = true;
}

void Ini_WriteReal(const char* section, const char* key, double value) {
    char text[512];
    std::snprintf(text, sizeof text, "%f", value);
    Ini_WriteString(section, key, text);
}

bool Ini_KeyExists(const char* section, const char* key) { return g_IniFile->GetKey(section, key) != nullptr; }

bool Ini_SectionExists(const char* section) { return g_IniFile->GetSection(section) != nullptr; }

void Ini_KeyDelete(const char* section, const char* key) {
    if (g_IniFile->DeleteKey(section, key)) g_IniDirty = true;
}

void Ini_SectionDelete(const char* section) {
    if (g_IniFile->DeleteSection(section)) g_IniDirty = true;
}
