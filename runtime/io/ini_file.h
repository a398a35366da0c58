#pragma once
// IniFile: one INI text in memory as named sections of named keys with text
// values; parsed once from a file or a string, queried and changed, written
// back in the order sections and keys were first read or added.
//
// Grammar (never fails; odd text is dropped or absorbed):
//  - white space is tab, LF, CR, space; "#" and ";" start a comment to the line end;
//  - keys before the first "[" are ignored; a header is "[" + every byte up to
//    the next "]" (nothing trimmed; names are case-sensitive);
//  - a key name runs to the next "=" (across lines), trailing blanks and
//    comment characters cut; its value must start on the same line;
//  - a value in double or single quotes runs to the same quote or the line
//    end (no escapes); any other value runs to a line end, "#" or ";",
//    trailing blanks cut;
//  - the first occurrence of a key in a section wins; keys under a repeated
//    header join the section of the first one.
// Written form: "[name]" CR LF, then name="value" CR LF for each key. A value
// holding a double quote is written between single quotes instead (or bare
// when it holds both kinds and reads back unchanged that way) so that it
// reads back as it was.
//
// All texts are allocated through the memory manager and owned by the object
// holding them. Main thread only.
#include <cstdint>
#include <cstring>
#include <map>

// Byte length of the last INI text read or set.
extern uint32_t g_LastFileSize;

class IniFile {
public:
    struct ByteLess {
        bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
    };
    struct Key {
        char* name;
        char* value;  // never null
        int number;   // creation order within its section
    };
    struct Section {
        char* name;
        int nextKeyNumber = 0;
        int number;                                  // creation order within the file
        std::map<const char*, Key*, ByteLess> keys;  // map key is the Key's own name
    };
    using SectionMap = std::map<const char*, Section*, ByteLess>;

    IniFile();
    // Reads at once when readNow: the game folder only when bundleOnly, else the
    // save area when the file is there and the game folder when not. An
    // unreadable file leaves an empty object that keeps the path.
    IniFile(const char* path, bool readNow, bool bundleOnly);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Parses a copy of a NUL-terminated text (for objects made empty).
    void SetText(const char* text);
    // Parses the text held, or else the file at the path; false when no text could be read.
    bool ReadIniFile();

    Section* GetSection(const char* name) const;
    Key* GetKey(const char* section, const char* key) const;
    // Sections (and each section's keys) in byte-wise name order.
    const SectionMap& Sections() const { return m_sections; }

    int ReadInt(const char* section, const char* key, int defaultValue) const;
    float ReadFloat(const char* section, const char* key, float defaultValue) const;
    const char* ReadString(const char* section, const char* key, const char* defaultValue) const;

    // 1 when stored, 0 for a null section or key name. Section "SYSTEM_COMMAND"
    // stores nothing; its key "INI_FILE_FLUSH" with value "NOW" writes the file at once.
    int SetKey(const char* section, const char* key, const char* value);
    bool DeleteKey(const char* section, const char* key);
    bool DeleteSection(const char* section);

    // Exact byte length of the written form.
    uint32_t CalcFileSize() const;
    // The written form (NUL-terminated; caller frees with KV_FREE). When the
    // object was changed and has a path, also writes it to the save area and
    // clears the changed mark. inOrder sorts by creation number, else by name.
    char* WriteIniFile(bool inOrder);

    static bool comparekeys(const Key* a, const Key* b) { return a->number < b->number; }
    static bool comparesections(const Section* a, const Section* b) { return a->number < b->number; }

    const char* Path() const { return m_path; }
    bool Changed() const { return m_changed; }

private:
    bool Skip();  // true when a line end was passed
    void ReadHeader();
    bool ReadKey(char** name, char** value);
    void ReadText(const char* path, bool bundleOnly);
    Section* FindOrAddSection(const char* name);
    static void FreeSection(Section* s);

    char* m_path = nullptr;
    char* m_text = nullptr;
    int32_t m_length = 0;
    int32_t m_position = 0;
    int32_t m_lineCount = 0;
    bool m_changed = false;
    int32_t m_nextSectionNumber = 0;
    Section* m_current = nullptr;  // section being filled while parsing
    SectionMap m_sections;
};
