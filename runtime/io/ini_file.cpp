/*
 * Parses INI text into sections and keys, answers typed lookups on them, and turns them back into
 * text that goes to the save area when something has changed. The text comes from a file or from
 * SetText; ReadIniFile walks it once, with ReadHeader and ReadKey moving the shared cursor
 * m_position, and then frees it. From then on lookups and changes use just the section and key
 * maps. Sections and keys own their names and values, and their running numbers are kept for
 * ordered output.
 */
#include "runtime/io/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "runtime/core/file_support.h"
#include "runtime/core/memory_manager.h"
#include "runtime/io/file_layer.h"

// Byte length of the text last taken in by ReadText or SetText; writing a file back does not
// update it.
uint32_t g_LastFileSize = 0;

// ---- internal helpers ------------------------------------------------------

namespace {

char* CopyText(const char* s, size_t n) {
    // Takes a length because names and values are slices of the larger text and have no
    // terminating zero of their own.
    auto* out = static_cast<char*>(MemoryManager::Alloc(n + 1, __FILE__, __LINE__, false));
    std::memcpy(out, s, n);
    out[n] = 0;
    return out;
}
char* CopyText(const char* s) { return CopyText(s, std::strlen(s)); }

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

// How a value is written: between double quotes, single quotes, or bare (0).
// Double quotes unless the value holds one: then single quotes, or bare when
// it holds both kinds and reads back unchanged without quotes.
char QuoteFor(const char* value) {
    if (!std::strchr(value, '"')) return '"';
    if (!std::strchr(value, '\'')) return '\'';
    size_t n = std::strlen(value);
    // Each condition mirrors ReadKey: a leading quote would start a quoted value, blanks at the
    // ends are dropped, and "#", ";" or a line end would cut a bare value short. For example, say
    // "it's" passes and is written bare.
    bool bareOk = n > 0 && value[0] != '"' && value[0] != '\'' && !IsBlank(value[0]) && value[n - 1] != ' ' &&
                  value[n - 1] != '\t' && !std::strpbrk(value, "#;\r\n");
    return bareOk ? 0 : '"';
}

}  // namespace

// ---- construction ----------------------------------------------------------

IniFile::IniFile() = default;

IniFile::IniFile(const char* path, bool readNow, bool bundleOnly) {
    if (path) m_path = CopyText(path);
    // A failed load is not reported; the object is then simply empty and lookups return their
    // defaults.
    if (readNow && m_path) {
        ReadText(m_path, bundleOnly);
        if (m_text) ReadIniFile();
    }
}

IniFile::~IniFile() {
    for (auto& [name, section] : m_sections) FreeSection(section);
    KV_FREE(m_path);
    KV_FREE(m_text);
}

// Leaves m_sections alone, so the caller must have removed the entry already or be giving up the
// whole map, as the destructor does.
void IniFile::FreeSection(Section* s) {
    for (auto& [name, key] : s->keys) {
        KV_FREE(key->name);
        KV_FREE(key->value);
        delete key;
    }
    KV_FREE(s->name);
    delete s;
}

void IniFile::ReadText(const char* path, bool bundleOnly) {
    size_t length = 0;
    char* text = nullptr;
    // A save-area file hides the bundle file of the same name, unless bundleOnly asks for the
    // packaged one.
    if (bundleOnly || !File_SaveFileExists(path))
        text = File_ReadBundleFile(path, &length);
    else
        text = File_ReadSaveFile(path, &length);
    if (!text) return;
    // The cursor and m_length are 32-bit signed, so a longer text cannot be indexed and is
    // dropped.
    if (length > INT32_MAX) {
        KV_FREE(text);
        return;
    }
    // The former text is released only after the new one has arrived, so a failed read keeps it.
    KV_FREE(m_text);
    m_text = text;
    m_length = static_cast<int32_t>(length);
    g_LastFileSize = static_cast<uint32_t>(length);
}

void IniFile::SetText(const char* text) {
    size_t n = std::strlen(text);
    if (n > INT32_MAX) return;
    KV_FREE(m_text);
    m_text = CopyText(text, n);
    m_length = static_cast<int32_t>(n);
    g_LastFileSize = static_cast<uint32_t>(n);
    // Existing sections are not cleared, and ReadIniFile does not overwrite a key it already has,
    // so values held before this call win over those in the new text.
    ReadIniFile();
}

// ---- parsing ---------------------------------------------------------------

bool IniFile::Skip() {
    // The line count doubles as the flag: it rises at a "\n" and for a comment, so comparing it at
    // the end yields the result.
    int32_t before = m_lineCount;
    while (m_position < m_length) {
        char c = m_text[m_position];
        if (c == '\n') {
            ++m_lineCount;
            ++m_position;
        } else if (IsBlank(c)) {
            ++m_position;
        } else if (c == '#' || c == ';') {
            while (m_position < m_length && !IsLineEnd(m_text[m_position])) ++m_position;
            ++m_lineCount;
            if (m_position < m_length) {
                if (m_text[m_position] == '\r' && m_position + 1 < m_length && m_text[m_position + 1] == '\n') {
                    ++m_lineCount;
                    ++m_position;
                }
                ++m_position;
            }
        } else {
            break;
        }
    }
    return m_lineCount != before;
}

void IniFile::ReadHeader() {
    // The cursor stands on "[".
    m_current = nullptr;
    int32_t start = m_position + 1;
    // When "[" is the last byte, zero bytes are searched and close is null. A header without "]"
    // ends the parsing, as the cursor jumps to the end.
    const void* close = std::memchr(m_text + start, ']', static_cast<size_t>(m_length - start));
    if (!close) {
        m_position = m_length;
        return;
    }
    int32_t end = static_cast<int32_t>(static_cast<const char*>(close) - m_text);
    m_position = end + 1;
    char* name = CopyText(m_text + start, static_cast<size_t>(end - start));
    // The name is used exactly as written, so "[ a ]" is the section " a ". A repeated header
    // continues the section already there, and since a new section copies the name, the temporary
    // can be freed.
    m_current = FindOrAddSection(name);
    KV_FREE(name);
}

// On false, name and value are left untouched and the cursor is at a header, at the end of the
// text, or past an "=". That progress is what lets the loop in ReadIniFile finish.
bool IniFile::ReadKey(char** name, char** value) {
    Skip();
    if (m_position >= m_length || m_text[m_position] == '[') return false;

    int32_t start = m_position;
    const void* eq = std::memchr(m_text + start, '=', static_cast<size_t>(m_length - start));
    if (!eq) {
        m_position = m_length;
        return false;
    }
    int32_t end = static_cast<int32_t>(static_cast<const char*>(eq) - m_text);
    int32_t nameEnd = end;
    // Drops blanks and comment signs between the name and "=": "width  = 5" yields "width".
    while (nameEnd > start &&
           (IsBlank(m_text[nameEnd - 1]) || m_text[nameEnd - 1] == '#' || m_text[nameEnd - 1] == ';'))
        --nameEnd;

    m_position = end + 1;
    // For "a=" followed by a line "b=1", Skip crosses the line end, so a is dropped and the next
    // call starts at b. A comment right after "=" has the same effect.
    if (Skip()) return false;  // the value is not on the key's line

    int32_t vStart = m_position, vEnd = m_position;
    char c = m_position < m_length ? m_text[m_position] : 0;
    if (c == '"' || c == '\'') {
        // Inside quotes, blanks, "#" and ";" belong to the value. There is no escape sign, and an
        // unclosed quote ends at the line end.
        vStart = vEnd = m_position + 1;
        while (vEnd < m_length && m_text[vEnd] != c && !IsLineEnd(m_text[vEnd])) ++vEnd;
        m_position = vEnd;
        if (vEnd < m_length && m_text[vEnd] == c)  // closed: the rest of the line is ignored
            while (m_position < m_length && !IsLineEnd(m_text[m_position])) ++m_position;
    } else {
        while (vEnd < m_length && !IsLineEnd(m_text[vEnd]) && m_text[vEnd] != '#' && m_text[vEnd] != ';') ++vEnd;
        // For "5 ; note" the cursor stops at ";", so the next Skip consumes the comment, and the
        // loop below trims the value to "5".
        m_position = vEnd;
        while (vEnd > vStart && (m_text[vEnd - 1] == ' ' || m_text[vEnd - 1] == '\t')) --vEnd;
    }
    *name = CopyText(m_text + start, static_cast<size_t>(nameEnd - start));
    *value = CopyText(m_text + vStart, static_cast<size_t>(vEnd - vStart));
    return true;
}

bool IniFile::ReadIniFile() {
    if (!m_text) {
        if (!m_path) return false;
        ReadText(m_path, false);
        if (!m_text) return false;
    }
    m_position = 0;
    m_lineCount = 0;
    m_current = nullptr;
    // Steps over a UTF-8 byte order mark, which Skip would not treat as blank.
    if (m_length >= 3 && static_cast<unsigned char>(m_text[0]) == 0xEF &&
        static_cast<unsigned char>(m_text[1]) == 0xBB && static_cast<unsigned char>(m_text[2]) == 0xBF)
        m_position = 3;

    // Leading comments go first, so the "[" in "; [old]" is not taken for a header. Other text
    // before the first "[" is passed over by the search below.
    Skip();
    const void* open = m_position < m_length
                           ? std::memchr(m_text + m_position, '[', static_cast<size_t>(m_length - m_position))
                           : nullptr;
    m_position = open ? static_cast<int32_t>(static_cast<const char*>(open) - m_text) : m_length;
    if (m_position < m_length) ReadHeader();

    while (m_position < m_length) {
        char* name = nullptr;
        char* value = nullptr;
        if (ReadKey(&name, &value)) {
            // The first occurrence wins: "a=1" and later "a=2" in one section keeps 1. A new Key
            // takes over both texts; otherwise they are freed here.
            if (m_current && !m_current->keys.count(name)) {
                Key* k = new Key{name, value, m_current->nextKeyNumber++};
                m_current->keys.emplace(k->name, k);
            } else {
                KV_FREE(name);
                KV_FREE(value);
            }
        } else if (m_position < m_length && m_text[m_position] == '[') {
            ReadHeader();
        }
    }
    // The maps hold their own copies, so the text can go. With m_text null, a later ReadIniFile
    // loads from m_path again.
    KV_FREE(m_text);
    m_text = nullptr;
    m_length = 0;
    m_current = nullptr;
    return true;
}

// ---- lookups ---------------------------------------------------------------

IniFile::Section* IniFile::GetSection(const char* name) const {
    if (!name) return nullptr;
    auto it = m_sections.find(name);
    return it == m_sections.end() ? nullptr : it->second;
}

IniFile::Key* IniFile::GetKey(const char* section, const char* key) const {
    Section* s = GetSection(section);
    if (!s || !key) return nullptr;
    auto it = s->keys.find(key);
    return it == s->keys.end() ? nullptr : it->second;
}

int IniFile::ReadInt(const char* section, const char* key, int defaultValue) const {
    Key* k = GetKey(section, key);
    if (!k) return defaultValue;
    errno = 0;
    // Reads the leading number: "12px" gives 12 and "abc" gives 0, since the default is for a
    // missing key only. Where long has 64 bits, 3000000000 is clamped to 2147483647.
    long v = std::strtol(k->value, nullptr, 10);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

float IniFile::ReadFloat(const char* section, const char* key, float defaultValue) const {
    Key* k = GetKey(section, key);
    return k ? std::strtof(k->value, nullptr) : defaultValue;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* defaultValue) const {
    Key* k = GetKey(section, key);
    // The pointer belongs to the key, so it is valid only until that key is set again or deleted,
    // or the object is destroyed.
    return k ? k->value : defaultValue;
}

// ---- changes ---------------------------------------------------------------

IniFile::Section* IniFile::FindOrAddSection(const char* name) {
    if (Section* s = GetSection(name)) return s;
    // Numbers are handed out in order of creation, so sections read from a file are numbered in
    // file order and later additions follow.
    Section* s = new Section{CopyText(name), 0, m_nextSectionNumber++, {}};
    m_sections.emplace(s->name, s);
    return s;
}

int IniFile::SetKey(const char* section, const char* key, const char* value) {
    m_changed = true;
    if (!section || !key) return 0;
    // This section name is a command and is not stored. INI_FILE_FLUSH with NOW writes at once,
    // because m_changed was set above, and the returned text is freed. Other keys under it do
    // nothing but still answer 1.
    if (std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (std::strcmp(key, "INI_FILE_FLUSH") == 0 && value && std::strcmp(value, "NOW") == 0)
            KV_FREE(WriteIniFile(true));
        return 1;
    }
    Key* k = GetKey(section, key);
    if (!k) {
        Section* s = FindOrAddSection(section);
        // A new key starts with an allocated empty value, so the free and replace below serve new
        // and existing keys alike.
        k = new Key{CopyText(key), CopyText(""), s->nextKeyNumber++};
        s->keys.emplace(k->name, k);
    }
    KV_FREE(k->value);
    k->value = CopyText(value ? value : "");
    return 1;
}

bool IniFile::DeleteKey(const char* section, const char* key) {
    Section* s = GetSection(section);
    if (!s || !key) return false;
    auto it = s->keys.find(key);
    if (it == s->keys.end()) return false;
    Key* k = it->second;
    // The entry leaves the map while its name is still allocated; a map that refers to that text
    // would otherwise compare freed memory.
    s->keys.erase(it);
    KV_FREE(k->name);
    KV_FREE(k->value);
    delete k;
    m_changed = true;
    return true;
}

bool IniFile::DeleteSection(const char* section) {
    auto it = section ? m_sections.find(section) : m_sections.end();
    if (it == m_sections.end()) return false;
    Section* s = it->second;
    m_sections.erase(it);
    FreeSection(s);
    m_changed = true;
    return true;
}

// ---- writing back ----------------------------------------------------------

uint32_t IniFile::CalcFileSize() const {
    uint64_t size = 0;
    for (const auto& [sn, s] : m_sections) {
        // The 4 covers "[", "]" and the two line-end bytes, so a section named s takes 5.
        size += std::strlen(s->name) + 4;
        // "=" and the line end make 3, and a pair of quotes makes it 5: key a with value 1 takes 1
        // + 1 + 5 = 7 bytes.
        for (const auto& [kn, k] : s->keys)
            size += std::strlen(k->name) + std::strlen(k->value) + (QuoteFor(k->value) ? 5 : 3);
    }
    return static_cast<uint32_t>(size);
}

char* IniFile::WriteIniFile(bool inOrder) {
    uint32_t size = CalcFileSize();
    auto* out = static_cast<char*>(MemoryManager::Alloc(size_t(size) + 1, __FILE__, __LINE__, false));
    char* p = out;
    // Appends without a bounds check or terminator; the room comes from CalcFileSize, and the
    // final zero is set after the loops.
    auto put = [&p](const char* s) {
        size_t n = std::strlen(s);
        std::memcpy(p, s, n);
        p += n;
    };

    std::vector<Section*> sections;
    for (const auto& [sn, s] : m_sections) sections.push_back(s);
    // Without inOrder, sections and keys come out in the order in which the maps iterate.
    if (inOrder) std::sort(sections.begin(), sections.end(), comparesections);
    for (Section* s : sections) {
        put("[");
        put(s->name);
        put("]\r\n");
        std::vector<Key*> keys;
        for (const auto& [kn, k] : s->keys) keys.push_back(k);
        if (inOrder) std::sort(keys.begin(), keys.end(), comparekeys);
        for (Key* k : keys) {
            // For a bare value the first character is 0, which makes quote an empty string, so
            // both put calls add nothing.
            char quote[2] = {QuoteFor(k->value), 0};
            put(k->name);
            put("=");
            put(quote);
            put(k->value);
            put(quote);
            put("\r\n");
        }
    }
    *p = 0;

    // An unchanged object leaves the disk alone, and one without a path has nowhere to write. The
    // text is returned either way and is the caller's to free.
    if (m_changed) {
        if (m_path) File_WriteSaveFile(m_path, out, size);
        m_changed = false;
    }
    return out;
}
