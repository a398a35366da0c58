/*
 * Turns a JSON manifest into a Game held in memory, and writes the C++ header of asset numbers
 * from such a Game. ReadManifestFile loads the text, ReadManifest parses it and hands the tree to
 * a Reader, and Reader::Read runs the section readers in a fixed order, because later ones look up
 * names, page entries and code indices that earlier ones stored. What is wrong with an entry goes
 * into one shared list and is thrown at the end as a single ManifestError; a file that cannot be
 * opened, or text that is not JSON, throws at once. Events, scripts and timeline moments find
 * their code by name: the link table takes the first code indices and assembled listings the ones
 * after it.
 */
#include "tools/kvpack/manifest.h"

#include "tools/kvpack/font_writer.h"
#include "tools/kvpack/manifest_json.h"
#include "tools/kvpack/sequence_manifest.h"
#include "tools/kvpack/vector_manifest.h"

#include <fcntl.h>
#include <spawn.h>
#include <json-c/json.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "tools/kvasm/kvasm.h"

namespace kvpack {

namespace {

// A name's position is its event type number: EventTypeFromName returns it and EventTypeName reads
// by it, so "Collision" is 4. Reordering the names changes the numbers stored in events. Both
// functions stop at a literal 15, so a name added here needs that bound raised in both. The names
// are also part of the compiled code names that ReadEvents looks up.
constexpr const char* kEventTypeNames[] = {"Create",     "Destroy", "Alarm",   "Step",    "Collision",
                                           "Keyboard",   "Mouse",   "Other",   "Draw",    "KeyPress",
                                           "KeyRelease", "Trigger", "CleanUp", "Gesture", "PreCreate"};

// Each problem ends in a newline, the last one too, and an empty list gives an empty text. The
// result is what() of a ManifestError; its `problems` member keeps the texts apart for callers
// that print them one by one.
std::string JoinProblems(const std::vector<std::string>& problems) {
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    return all;
}

// Declared ahead of its body because CheckGlsl reads the tool's output through it.
std::string ReadFile(const std::string& path);

// The names of the "attribute <type> <name>;" declarations of a vertex text, in order.
std::vector<std::string> DeclaredAttributes(const std::string& text) {
    // Static, so the pattern is compiled on the first call only. Group 1 is the second word after
    // "attribute": "attribute vec3 in_Position;" gives "in_Position".
    static const std::regex declaration(R"(\battribute\s+\w+\s+(\w+)\s*;)");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), declaration); it != std::sregex_iterator(); ++it)
        names.push_back((*it)[1]);
    return names;
}

// One GLSL text to check: its source and stage ("vert" or "frag").
struct GlslSource {
    std::string text;
    // Not owned: callers pass string literals, which outlive the struct. It also becomes the
    // extension of the temporary file, from which glslangValidator picks the shader stage.
    const char* stage;
};

// The reference compiler's complaint about each GLSL text ("" when it
// compiles), all of them checked by one run of it on files of our own,
// without a shell; a text given more than once is written and checked once.
std::vector<std::string> CheckGlsl(const std::vector<GlslSource>& sources) {
    // The result has one log for each source at the same index, whichever way the function
    // returns; ReportGlsl depends on that to find the entry a log belongs to.
    std::vector<std::string> logs(sources.size());
    if (sources.empty()) return logs;
    // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer to a
    // literal. The folder it makes is open to this user only.
    char dir[] = "/tmp/kvpackglslXXXXXX";
    if (mkdtemp(dir) == nullptr) return std::vector<std::string>(sources.size(), "no temporary folder");
    const std::string log = std::string(dir) + "/log";
    std::vector<std::string> files;         // one per distinct text
    std::vector<size_t> fileOf(sources.size());
    // The key holds the stage as well as the text, because the same text used as vertex and as
    // fragment shader must be compiled twice, under two extensions.
    std::map<std::pair<std::string, std::string>, size_t> seen;
    for (size_t i = 0; i < sources.size(); ++i) {
        // files.size() is the index the next file will get, taken before the push below. For
        // sources A, B, A of one stage this writes shader0 and shader1, and fileOf becomes 0, 1,
        // 0, so the third source later shares the first one's log.
        auto [at, fresh] = seen.try_emplace({sources[i].stage, sources[i].text}, files.size());
        if (fresh) {
            files.push_back(std::string(dir) + "/shader" + std::to_string(files.size()) + "." + sources[i].stage);
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the tool starts and opens the file.
            std::ofstream(files.back(), std::ios::binary) << sources[i].text;
        }
        fileOf[i] = at->second;
    }
    // Spawned without copying this process (a large one, while it packs).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The order of these two actions matters. Descriptor 1 is opened on the log first, then 2 is
    // made a copy of it, so both streams share one file position and do not overwrite each other.
    // The other way round, errors would go to this process's own standard output.
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char tool[] = "glslangValidator";
    std::vector<char*> argv = {tool};
    // The array points into the strings of `files`, so `files` must not grow or change until the
    // spawn is done. The null pushed after the loop ends the argument list.
    for (std::string& f : files) argv.push_back(f.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    // Looks the tool up through PATH. An error comes back as the return value and not through
    // errno, so `spawned` is tested against 0 below.
    const int spawned = posix_spawnp(&child, tool, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = -1;
    // The log is complete only once the child has ended, so the wait must come before it is read.
    // It also reaps the child; with no child started there is nothing to wait for.
    if (spawned == 0) waitpid(child, &status, 0);
    const std::string out = ReadFile(log);
    // rmdir removes only an empty folder, so the shader files and the log have to go first. All of
    // this happens before the results are looked at, which lets the returns below leave without
    // cleaning up.
    for (const std::string& f : files) std::remove(f.c_str());
    std::remove(log.c_str());
    rmdir(dir);
    if (spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return logs;
    // Some systems report a missing program from the spawn itself, others start a child that ends
    // with status 127. Both are treated as the same answer, given for every source.
    if (spawned != 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 127))
        return std::vector<std::string>(sources.size(), "glslangValidator is not installed");
    // The tool prints each file's name on a line of its own, then that
    // file's complaints.
    std::vector<std::string> fileLogs(files.size());
    // files.size() stands for "no file yet": lines printed before the first file name belong to no
    // shader and are dropped.
    size_t current = files.size();
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A line counts as a heading only when it equals a full path we passed; any other line
        // that is not empty is added to the file named last.
        const auto named = std::find(files.begin(), files.end(), line);
        if (named != files.end()) {
            current = size_t(named - files.begin());
        } else if (current < files.size() && !line.empty()) {
            fileLogs[current] += (fileLogs[current].empty() ? "" : "\n") + line;
        }
    }
    // Tells a run that found errors from one that failed without saying why. If some file has an
    // ERROR line, only sources with such a line are reported, and a file with mere warnings
    // passes. If no file has one although the tool failed, each source gets its log, or "refused"
    // when that is empty, so the failure is not lost.
    bool any = false;
    for (const std::string& l : fileLogs) any |= l.find("ERROR") != std::string::npos;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string& l = fileLogs[fileOf[i]];
        if (l.find("ERROR") != std::string::npos || !any) logs[i] = l.empty() ? "refused" : l;
    }
    return logs;
}

// Throws instead of adding to the Reader's list, so an unreadable file named by the manifest ends
// the reading there. Binary mode matters because textures are read through here too and must keep
// their exact bytes. An empty file gives an empty text and is no error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ManifestError({"cannot read " + path});
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Reads one manifest, collecting problems instead of stopping at the first.
class Reader {
public:
    // Borrows both the tree and the link table: they must outlive Read. ReadManifest keeps them
    // alive that long and releases the tree itself afterwards.
    Reader(json_object* root, std::string folder, const LinkTable& link)
        : m_root(root), m_folder(std::move(folder)), m_link(link) {}

    // Can be called once per Reader, since it moves the finished game out. Nothing is returned
    // while the problem list holds an entry, which is why the section readers may store
    // placeholder values such as -1 or an empty name after reporting a problem and carry on.
    Game Read() {
        KeyNotes notes;
        MergeFragments(m_root, m_folder, m_problems);
        m_game.assetNames = ListNames(m_root, m_problems);
        ResolveNames(m_root, m_game.assetNames, m_problems);
        CheckRoomLayers(m_root, m_problems);
        // Must come before ReadListings, which numbers its entries after the link table's, and
        // both before the readers of scripts, events, timelines, rooms and UI layers, which look
        // code up by name.
        BindLinkTable();
        ReadListings(Get(Get(m_root, "bytecode"), "listings"));
        ReadHeader(Get(m_root, "header"));
        ReadOptions(Get(m_root, "options"));
        ReadLanguages(Get(m_root, "languages"));
        // Object names are gathered before any object is read, so that a parent or a collision
        // partner may stand later in the list than the object naming it.
        ReadObjectNames();
        ReadScripts();
        ReadObjects();
        // Comes before the tilesets and embedded images, which check their page numbers against
        // the page entries stored here.
        ReadTextures();
        ReadSprites(m_root, m_folder, m_game, m_problems);
        ReadVxsFiles(m_root, m_game, m_problems);
        ReadSequencesAndCurves(m_root, m_game, m_problems);
        ReadSounds(m_root, m_folder, m_game, m_problems);
        ReadPaths();
        ReadTilesets();
        ReadTimelines();
        ReadTags(Get(m_root, "tags"));
        for (const std::string& f : Strings(m_root, "features", "features")) m_game.features.push_back(f);
        ReadRawChunks();
        ReadExtensions();
        ReadEmbeddedImages();
        ReadParticles();
        ReadTextureGroups();
        ReadShaders();
        ReadEffects();
        ReadFonts();
        // Runs after ReadListings has filled the same Bytecode, so entries given as plain words
        // are appended behind the assembled ones. They are not entered in m_code, so events and
        // scripts cannot find them by name.
        ReadBytecode(Get(m_root, "bytecode"));
        // A "debug" section takes the place of the whole debug data that the listings may have
        // built.
        ReadDebug(Get(m_root, "debug"));
        ReadRooms(m_root, m_game, LookUpCode, this, m_problems);
        m_game.writeUILayers = Get(m_root, "ui_layers") != nullptr;
        ReadUILayers(m_root, m_game.uiLayers, LookUpCode, this, m_problems);
        // Has to follow the last reader that can mark code as used; rooms and UI layers do so
        // through LookUpCode. Run earlier, it would report the code they use as unused.
        ReportUnusedCode();
        ReportUnknownKeys(m_root, m_problems);
        if (!m_problems.empty()) throw ManifestError(m_problems);
        return std::move(m_game);
    }

private:
    static json_object* Get(json_object* o, const char* key) { return Field(o, key); }
    void Problem(const std::string& where, const std::string& what) { m_problems.push_back(where + ": " + what); }

    // An absent key gives the fallback without a problem, and a value of the wrong kind gives the
    // fallback with one. Booleans are accepted as 1 and 0, so flags can be written either way, and
    // a fraction is cut toward zero: 2.9 reads as 2.
    int64_t Int(json_object* o, const char* key, int64_t fallback, const std::string& where) {
        json_object* v = Get(o, key);
        if (!v) return fallback;
        if (json_object_is_type(v, json_type_boolean)) return json_object_get_boolean(v) ? 1 : 0;
        if (!json_object_is_type(v, json_type_int) && !json_object_is_type(v, json_type_double)) {
            Problem(where, std::string("\"") + key + "\" must be a number");
            return fallback;
        }
        return json_object_get_int64(v);
    }
    // Reads each named i32 field present in `o` into `out` (absent: left as is).
    template <class T>
    void IntFields(json_object* o, T& out, const std::string& where,
                   std::initializer_list<std::pair<const char*, int32_t T::*>> fields) {
        // The field's current value is passed as the fallback, so the defaults set in the struct
        // stay in force for keys that are absent or of the wrong kind.
        for (auto [key, member] : fields) out.*member = int32_t(Int(o, key, out.*member, where));
    }
    double Real(json_object* o, const char* key, double fallback, const std::string& where) {
        json_object* v = Get(o, key);
        if (!v) return fallback;
        if (!json_object_is_type(v, json_type_int) && !json_object_is_type(v, json_type_double)) {
            Problem(where, std::string("\"") + key + "\" must be a number");
            return fallback;
        }
        return json_object_get_double(v);
    }
    // Returns nullopt both for an absent or null value and for one of the wrong kind, but reports
    // only the latter. Callers choose what absence means: some use value_or(""), others keep the
    // default or the empty optional.
    std::optional<std::string> Text(json_object* o, const char* key, const std::string& where) {
        json_object* v = Get(o, key);
        if (!v || json_object_is_type(v, json_type_null)) return std::nullopt;
        if (!json_object_is_type(v, json_type_string)) {
            Problem(where, std::string("\"") + key + "\" must be a text");
            return std::nullopt;
        }
        return std::string(json_object_get_string(v));
    }
    // The array under key (none: empty); entries of other kinds than wanted are problems.
    std::vector<json_object*> Array(json_object* o, const char* key, const std::string& where) {
        std::vector<json_object*> items;
        // With a null key, `o` is itself the list. That serves callers already holding the array,
        // such as the listings and the byte lists inside the debug records.
        json_object* v = key ? Get(o, key) : o;
        if (!v) return items;
        if (!json_object_is_type(v, json_type_array)) {
            Problem(where, std::string("\"") + key + "\" must be a list");
            return items;
        }
        // Entries are handed out unchecked, with JSON nulls as null pointers, so the kind of each
        // one is for the caller to test. The pointers belong to the tree and must not be released.
        for (size_t i = 0; i < json_object_array_length(v); ++i) items.push_back(json_object_array_get_idx(v, i));
        return items;
    }
    std::vector<std::string> Strings(json_object* o, const char* key, const std::string& where) {
        std::vector<std::string> out;
        auto items = Array(o, key, where);
        for (size_t i = 0; i < items.size(); ++i) {
            if (!json_object_is_type(items[i], json_type_string)) {
                Problem(where + "[" + std::to_string(i) + "]", "must be a text");
                // A skipped entry makes the result shorter than the list and shifts those after
                // it. That does no harm, because the problem just recorded keeps the game from
                // being returned.
                continue;
            }
            out.emplace_back(json_object_get_string(items[i]));
        }
        return out;
    }
    // Builds the place shown in front of a problem: list "objects", index 3 and name "Door" give
    // objects[3] "Door". An empty name leaves out the quoted part.
    static std::string Entry(const char* list, size_t i, const std::string& name) {
        return std::string(list) + "[" + std::to_string(i) + "]" + (name.empty() ? "" : " \"" + name + "\"");
    }

    // The link table's entries are the first code indices, in its order.
    void BindLinkTable() {
        m_used.assign(m_link.entries.size(), false);
        for (size_t i = 0; i < m_link.entries.size(); ++i) {
            const LinkEntry& e = m_link.entries[i];
            // emplace leaves an existing name alone, so the first of two equal names keeps its
            // index and the second is the one reported.
            if (m_code.emplace(e.name, int32_t(i)).second) continue;
            Problem("link table line " + std::to_string(i + 1) + " \"" + e.name + "\"", "repeated code name");
            m_used[i] = true;  // reported as repeated, not as unused
        }
    }
    // Compiled code of the link table that no event, script, moment or room uses.
    void ReportUnusedCode() {
        // Walks the link table only; entries that come from listings have no flag in m_used and
        // may stay unused.
        for (size_t i = 0; i < m_link.entries.size(); ++i)
            if (!m_used[i])
                Problem("link table line " + std::to_string(i + 1) + " " + m_link.entries[i].kind + " \"" +
                            m_link.entries[i].name + "\"",
                        "compiled code that no manifest entry uses");
    }
    // The code index of a compiled name (-1: none), noting its use.
    int32_t Find(const std::string& name) {
        auto it = m_code.find(name);
        if (it == m_code.end()) return -1;
        // The size test leaves out code from listings, whose indices lie beyond the link table's
        // entries.
        if (size_t(it->second) < m_used.size()) m_used[size_t(it->second)] = true;
        return it->second;
    }
    static int32_t LookUpCode(const void* reader, const std::string& name) {
        // A plain function with an untyped pointer, so that the room and UI readers outside this
        // class can look code up without knowing it. The cast drops const because Find records the
        // use; that is allowed since Read passes its own `this`, which is not a const object.
        return const_cast<Reader*>(static_cast<const Reader*>(reader))->Find(name);
    }
    // The code index of a compiled name, or -1 with a problem at `where`.
    int32_t Code(const std::string& name, const std::string& where) {
        const int32_t index = Find(name);
        if (index < 0) Problem(where, "no compiled code named " + name + " in the link table");
        return index;
    }

    void ReadHeader(json_object* h) {
        Header& out = m_game.header;
        const std::string where = "header";
        out.version = int(Int(h, "version", out.version, where));
        // The value is stored even when it is out of range, as the recorded problem already stops
        // the result.
        if (out.version < 6 || out.version > 255) Problem(where, "version must be 6 to 255");
        if (auto tag = Text(h, "tag", where)) out.tag = *tag;
        out.debugOff = uint8_t(Int(h, "debug_off", out.debugOff, where));
        if (auto name = Text(h, "name", where)) out.name = *name;
        // These three stay optional, so a text that is absent remains distinct from an empty one.
        // The tag and the name instead keep their defaults when absent.
        out.config = Text(h, "config", where);
        out.project = Text(h, "project", where);
        out.displayName = Text(h, "display_name", where);
        out.gameId = uint32_t(Int(h, "game_id", out.gameId, where));
        out.width = uint32_t(Int(h, "width", out.width, where));
        out.height = uint32_t(Int(h, "height", out.height, where));
        out.infoFlags = uint32_t(Int(h, "info_flags", out.infoFlags, where));
        // The mask passes through a signed 64-bit number and is converted back, so all 64 bits
        // survive; -1 in the manifest sets every one of them.
        out.categoryMask = uint64_t(Int(h, "category_mask", int64_t(out.categoryMask), where));
        out.steamId = int32_t(Int(h, "steam_id", out.steamId, where));
        out.debuggerPort = uint32_t(Int(h, "debugger_port", out.debuggerPort, where));
        out.timestamp = uint64_t(Int(h, "timestamp", int64_t(out.timestamp), where));
        out.speed = float(Real(h, "speed", out.speed, where));
        for (json_object* r : Array(h, "rooms", where)) out.roomOrder.push_back(json_object_get_int(r));
    }

    void ReadOptions(json_object* o) {
        Options& out = m_game.options;
        const std::string where = "options";
        if (!o) return;
        if (Int(o, "old_layout", 0, where)) out.layoutMarker = 0;
        out.layoutVersion = int32_t(Int(o, "layout_version", out.layoutVersion, where));
        if (Get(o, "bits")) {
            // A list that is present replaces the default bits and does not add to them: [0, 3]
            // gives 9, and an empty list gives 0. The shift uses a 64-bit 1 because positions
            // above 31 would not fit an int.
            out.bits = 0;
            for (json_object* b : Array(o, "bits", where)) {
                const int bit = json_object_get_int(b);
                if (bit < 0 || bit > 63)
                    Problem(where, "option bit " + std::to_string(bit) + " out of 0 to 63");
                else
                    out.bits |= 1ull << bit;
            }
        }
        out.windowColour = uint32_t(Int(o, "window_colour", out.windowColour, where));
        json_object* constants = Get(o, "constants");
        if (constants && json_object_is_type(constants, json_type_object)) {
            // The keys in here are names chosen by the game, not keys this reader knows, so the
            // whole object is marked as known for ReportUnknownKeys.
            KnowAllKeys(constants);
            // The macro declares `key` and `value` itself. A value that is a number or boolean is
            // stored as its JSON text, so 5 becomes "5".
            json_object_object_foreach(constants, key, value)
                out.constants.push_back({key, json_object_get_string(value)});
        }
    }

    void ReadLanguages(json_object* l) {
        if (!l) return;
        Languages& out = m_game.languages;
        out.present = true;
        out.ids = Strings(l, "ids", "languages.ids");
        auto langs = Array(l, "languages", "languages");
        for (size_t i = 0; i < langs.size(); ++i) {
            const std::string where = Entry("languages", i, "");
            Language lang;
            lang.name = Text(langs[i], "name", where).value_or("");
            lang.region = Text(langs[i], "region", where).value_or("");
            lang.texts = Strings(langs[i], "texts", where);
            // Texts match ids by position, so a language with one text too few or too many would
            // pair them wrongly.
            if (lang.texts.size() != out.ids.size()) Problem(where, "needs one text per id");
            out.languages.push_back(std::move(lang));
        }
    }

    // Names of a list of named entries (null: empty slot), refusing repeats.
    std::vector<std::optional<std::string>> Names(const char* list) {
        std::vector<std::optional<std::string>> names;
        std::set<std::string> seen;
        auto items = Array(m_root, list, list);
        // Gives exactly one result per list entry, so a position here is the asset's number. An
        // empty slot is kept for that reason: ["A", null, {"name": "B"}] gives A the number 0 and
        // B the number 2. Dropping the null would renumber B.
        for (size_t i = 0; i < items.size(); ++i) {
            json_object* item = items[i];
            if (!item || json_object_is_type(item, json_type_null)) {
                names.push_back(std::nullopt);
                continue;
            }
            // A bare text is short for an object that has only a name.
            std::optional<std::string> name = json_object_is_type(item, json_type_string)
                                                  ? std::optional<std::string>(json_object_get_string(item))
                                                  : Text(item, "name", Entry(list, i, ""));
            // A missing name is stored as "" and not put into `seen`, so two nameless entries are
            // each reported as needing a name, not as repeats of each other.
            if (!name || name->empty()) {
                Problem(Entry(list, i, ""), "needs a name");
                name = "";
            } else if (!seen.insert(*name).second) {
                Problem(Entry(list, i, *name), "repeated name");
            }
            names.push_back(name);
        }
        return names;
    }

    void ReadObjectNames() {
        m_objectNames = Names("objects");
        for (size_t i = 0; i < m_objectNames.size(); ++i)
            if (m_objectNames[i]) m_objectIndex.emplace(*m_objectNames[i], int32_t(i));
    }
    // The object index of a name, or -1 with a problem.
    int32_t ObjectIndex(const std::string& name, const std::string& where) {
        // Relies on ReadObjectNames having filled the map. Of two objects with one name the map
        // holds the first; Names has reported the second.
        auto it = m_objectIndex.find(name);
        if (it != m_objectIndex.end()) return it->second;
        Problem(where, "no object named " + name);
        return -1;
    }

    // The code index of a script; a function of the link table (a
    // constructor) has the constructor bit, the index's top bit.
    int32_t ScriptCode(const std::string& name, const std::string& where) {
        // The prefix "kvl_Script_" is tried first, and the first one found wins, so only that
        // entry is marked as used.
        for (const char* prefix : {"kvl_Script_", "kvl_GlobalScript_"}) {
            const int32_t index = Find(prefix + name);
            if (index < 0) continue;
            // The size test comes first because code from listings has an index beyond the link
            // table and no kind to read; such code does not get the bit. A link table function at
            // index 3 gives 0x80000003, which is negative as an int32_t but is still a valid
            // result, unlike -1.
            const bool constructor = size_t(index) < m_link.entries.size() && m_link.entries[size_t(index)].kind == "function";
            return constructor ? int32_t(uint32_t(index) | 0x80000000u) : index;
        }
        Problem(where, "no compiled code named kvl_Script_" + name + " or kvl_GlobalScript_" + name + " in the link table");
        return -1;
    }

    void ReadScripts() {
        auto names = Names("scripts");
        for (size_t i = 0; i < names.size(); ++i) {
            if (!names[i]) {
                m_game.scripts.push_back(std::nullopt);
                continue;
            }
            m_game.scripts.push_back(Script{*names[i], ScriptCode(*names[i], Entry("scripts", i, *names[i]))});
        }
        // These two lists store code indices, not script numbers, and a name in them need not
        // appear under "scripts".
        for (const char* list : {"global_scripts", "game_end_scripts"}) {
            auto& out = std::string(list) == "global_scripts" ? m_game.globalScripts : m_game.gameEndScripts;
            auto names2 = Strings(m_root, list, list);
            for (size_t i = 0; i < names2.size(); ++i) out.push_back(ScriptCode(names2[i], Entry(list, i, names2[i])));
        }
    }

    void ReadEvents(json_object* item, Object& o, const std::string& where) {
        auto events = Array(item, "events", where);
        std::set<std::pair<int, int>> seen;
        for (size_t e = 0; e < events.size(); ++e) {
            const std::string at = where + ".events[" + std::to_string(e) + "]";
            Event ev;
            const std::string type = Text(events[e], "event", at).value_or("");
            ev.type = EventTypeFromName(type);
            if (ev.type < 0) {
                Problem(at, "unknown event \"" + type + "\"");
                continue;
            }
            // "with" names the other object of a collision, and the subtype becomes its object
            // number. Other events give the subtype as a number, 0 when absent.
            if (auto with = Text(events[e], "with", at))
                ev.subtype = ObjectIndex(*with, at);
            else
                ev.subtype = int32_t(Int(events[e], "subtype", 0, at));
            // Type and subtype together identify an event of an object, so two Alarm events with
            // different subtypes are fine while two with the same one are reported.
            if (!seen.insert({ev.type, ev.subtype}).second) Problem(at, "repeated event");
            // "code": 0 keeps the default code index, for an event that has no compiled code.
            // Otherwise the name is built from object, event and subtype: a Step event of "Door"
            // needs kvl_Object_Door_Step_0, and its collision with object number 4 needs
            // kvl_Object_Door_Collision_4.
            if (Int(events[e], "code", 1, at))
                ev.codeIndex = Code("kvl_Object_" + o.name + "_" + type + "_" + std::to_string(ev.subtype), at);
            o.events.push_back(ev);
        }
    }

    // "physics": a flag (the settings keep their defaults), or an object of
    // settings, which turns physics on.
    void ReadObjectPhysics(json_object* item, Object& o, const std::string& where) {
        json_object* p = Get(item, "physics");
        // Anything but an object goes through Int, so a number or boolean sets just the flag and
        // an absent key keeps the default.
        if (!p || !json_object_is_type(p, json_type_object)) {
            o.usesPhysics = int32_t(Int(item, "physics", o.usesPhysics, where));
            return;
        }
        const std::string at = where + ".physics";
        o.usesPhysics = 1;
        IntFields(p, o, at, {{"sensor", &Object::sensor}, {"group", &Object::group},
                             {"awake", &Object::awake}, {"kinematic", &Object::kinematic}});
        for (auto [key, member] : {std::pair{"density", &Object::density}, std::pair{"restitution", &Object::restitution},
                                   std::pair{"linear_damping", &Object::linearDamping},
                                   std::pair{"angular_damping", &Object::angularDamping},
                                   std::pair{"friction", &Object::friction}})
            o.*member = float(Real(p, key, o.*member, at));
        if (auto shape = Text(p, "shape", at)) {
            static const char* const kShapes[] = {"circle", "box", "polygon"};
            // The position in kShapes is the number stored, so "box" becomes 1; the order of the
            // names must stay.
            const auto it = std::find(std::begin(kShapes), std::end(kShapes), *shape);
            if (it == std::end(kShapes))
                Problem(at, "unknown shape \"" + *shape + "\" (circle, box or polygon)");
            else
                o.shape = int32_t(it - std::begin(kShapes));
        }
        auto points = Array(p, "points", at);
        for (size_t i = 0; i < points.size(); ++i) {
            json_object* pt = points[i];
            if (!json_object_is_type(pt, json_type_array) || json_object_array_length(pt) != 2) {
                Problem(at + ".points[" + std::to_string(i) + "]", "must list 2 numbers");
                continue;
            }
            o.points.emplace_back(float(json_object_get_double(json_object_array_get_idx(pt, 0))),
                                  float(json_object_get_double(json_object_array_get_idx(pt, 1))));
        }
    }

    void ReadObjects() {
        auto items = Array(m_root, "objects", "objects");
        for (size_t i = 0; i < items.size(); ++i) {
            // m_objectNames was built from this same list, one result per entry, so index i is
            // valid in both.
            if (!m_objectNames[i]) {
                m_game.objects.push_back(std::nullopt);
                continue;
            }
            json_object* item = items[i];
            const std::string where = Entry("objects", i, *m_objectNames[i]);
            Object o;
            o.name = *m_objectNames[i];
            // An object written as a bare name keeps all its defaults and has no parent and no
            // events.
            if (json_object_is_type(item, json_type_object)) {
                IntFields(item, o, where,
                          {{"sprite", &Object::sprite},
                           {"visible", &Object::visible},
                           {"managed", &Object::managed},
                           {"solid", &Object::solid},
                           {"depth", &Object::depth},
                           {"persistent", &Object::persistent},
                           {"mask", &Object::mask}});
                ReadObjectPhysics(item, o, where);
                if (auto parent = Text(item, "parent", where)) o.parent = ObjectIndex(*parent, where);
                ReadEvents(item, o, where);
            }
            m_game.objects.push_back(std::move(o));
        }
        // Parent cycles: follow each chain; meeting the start again is a cycle.
        for (size_t i = 0; i < m_game.objects.size(); ++i) {
            if (!m_game.objects[i]) continue;
            // Every parent number came from ObjectIndex and so lies inside the list. With A under
            // B and B under A, each walk returns to its start and each is reported. With C under
            // A, the walk from C meets A twice but never C, so it stops silently. Each step either
            // adds a new number to `seen` or ends the loop, so it finishes.
            std::set<int32_t> seen{int32_t(i)};
            for (int32_t p = m_game.objects[i]->parent; p >= 0 && m_game.objects[size_t(p)];
                 p = m_game.objects[size_t(p)]->parent) {
                if (p == int32_t(i)) {
                    Problem(Entry("objects", i, m_game.objects[i]->name), "parent chain loops back to it");
                    break;
                }
                if (!seen.insert(p).second) break;  // a loop above it, reported for its members
            }
        }
    }

    void ReadTextures() {
        auto items = Array(m_root, "textures", "textures");
        auto pages = Array(m_root, "pages", "pages");
        // Tells a manifest with neither textures nor pages from one that lists some; it is set
        // even if every texture slot is null.
        m_game.writeTextures = !items.empty() || !pages.empty();
        for (size_t i = 0; i < items.size(); ++i) {
            if (json_object_is_type(items[i], json_type_null)) {
                m_game.textures.push_back(std::nullopt);
                continue;
            }
            const std::string where = Entry("textures", i, "");
            Texture t;
            t.flags = uint32_t(Int(items[i], "flags", 0, where));
            t.kept4 = int32_t(Int(items[i], "scale", 0, where));
            t.kept20 = int32_t(Int(items[i], "group", 0, where));
            t.width = int32_t(Int(items[i], "width", 0, where));
            t.height = int32_t(Int(items[i], "height", 0, where));
            if (auto file = Text(items[i], "file", where)) {
                // The path is taken relative to the manifest's folder. A texture without "file"
                // keeps empty data.
                std::string bytes = ReadFile(m_folder + "/" + *file);
                t.data.assign(bytes.begin(), bytes.end());
            }
            m_game.textures.push_back(std::move(t));
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            PageEntry e;
            // An entry of the wrong shape is still appended with its default values, so that the
            // page numbers after it stay right and do not cause further, misleading problems.
            if (!json_object_is_type(pages[i], json_type_array) || json_object_array_length(pages[i]) != 11) {
                Problem(Entry("pages", i, ""), "needs 11 numbers");
            } else {
                for (size_t f = 0; f < 11; ++f)
                    e.f[f] = uint16_t(json_object_get_int(json_object_array_get_idx(pages[i], f)));
            }
            m_game.pages.push_back(e);
        }
    }

    // A list of named entries: empty slots stay empty, `fill` reads the rest.
    template <class T, class F>
    void ReadNamed(const char* list, std::vector<std::optional<T>>& out, F fill) {
        // Names and Array walk the same list, so both results have one element per entry. The name
        // is set before `fill` runs, which lets a reader build code names from it, as the
        // timelines do.
        auto names = Names(list);
        auto items = Array(m_root, list, list);
        for (size_t i = 0; i < items.size(); ++i) {
            if (!names[i]) {
                out.push_back(std::nullopt);
                continue;
            }
            T item;
            item.name = *names[i];
            fill(item, items[i], Entry(list, i, *names[i]));
            out.push_back(std::move(item));
        }
    }

    void ReadPaths() {
        ReadNamed("paths", m_game.paths, [&](Path& p, json_object* item, const std::string& where) {
            p.kind = int32_t(Int(item, "kind", 0, where));
            p.closed = int32_t(Int(item, "closed", 1, where));
            p.precision = int32_t(Int(item, "precision", 4, where));
            for (json_object* pt : Array(item, "points", where)) {
                if (!json_object_is_type(pt, json_type_array) || json_object_array_length(pt) != 3) {
                    Problem(where, "a point is [x, y, speed]");
                    continue;
                }
                p.points.push_back({float(json_object_get_double(json_object_array_get_idx(pt, 0))),
                                    float(json_object_get_double(json_object_array_get_idx(pt, 1))),
                                    float(json_object_get_double(json_object_array_get_idx(pt, 2)))});
            }
        });
    }

    void ReadTilesets() {
        ReadNamed("tilesets", m_game.tilesets, [&](Tileset& t, json_object* item, const std::string& where) {
            t.transparent = uint32_t(Int(item, "transparent", 0, where));
            t.smooth = uint32_t(Int(item, "smooth", 0, where));
            t.preload = uint32_t(Int(item, "preload", 0, where));
            t.pageEntry = int32_t(Int(item, "page", -1, where));
            // Only the upper end is tested because -1, the default, means that no page is given.
            if (t.pageEntry >= int32_t(m_game.pages.size())) Problem(where, "page entry out of range");
            IntFields(item, t, where,
                      {{"version", &Tileset::version},
                       {"tile_width", &Tileset::tileWidth},
                       {"tile_height", &Tileset::tileHeight},
                       {"columns", &Tileset::columns},
                       {"tile_count", &Tileset::tileCount},
                       {"frames_per_tile", &Tileset::framesPerTile},
                       {"sprite", &Tileset::sprite}});
            t.frameLength = Int(item, "frame_length", 0, where);
            for (json_object* f : Array(item, "frames", where)) t.frames.push_back(uint32_t(json_object_get_int64(f)));
            // From version 2 on, the frame list must be complete: 10 tiles of 4 frames need 40
            // ids. Negative counts are raised to 0 first, as they would otherwise turn into huge
            // numbers when converted to size_t.
            if (t.version >= 2 &&
                t.frames.size() != size_t(std::max(0, t.tileCount)) * size_t(std::max(0, t.framesPerTile)))
                Problem(where, "frames must hold tile_count x frames_per_tile ids");
        });
    }

    void ReadTimelines() {
        ReadNamed("timelines", m_game.timelines, [&](Timeline& t, json_object* item, const std::string& where) {
            int32_t last = INT32_MIN;
            for (json_object* m : Array(item, "moments", where)) {
                Moment moment;
                moment.step = int32_t(Int(m, "step", 0, where));
                // The first moment may have any step, as `last` has no real value yet. Equal steps
                // are refused as well as falling ones: two moments at step 30 of timeline "Intro"
                // would both ask for the code kvl_Timeline_Intro_30.
                if (moment.step <= last && !t.moments.empty()) Problem(where, "moment steps must ascend");
                last = moment.step;
                moment.codeIndex = Code("kvl_Timeline_" + t.name + "_" + std::to_string(moment.step), where);
                t.moments.push_back(moment);
            }
        });
    }

    void ReadTags(json_object* tags) {
        if (!tags) return;
        Tags& out = m_game.tags;
        out.present = true;
        // Collects each tag once, so out.all lists the distinct tags in the order they first
        // appear, while each asset keeps its own full list.
        std::set<std::string> all;
        auto assets = Array(tags, "assets", "tags");
        for (size_t i = 0; i < assets.size(); ++i) {
            const std::string where = "tags.assets[" + std::to_string(i) + "]";
            TagEntry e;
            const std::string kind = Text(assets[i], "type", where).value_or("object");
            const std::string name = Text(assets[i], "name", where).value_or("");
            // An entry without a "type" counts as an object. Objects are looked up in the name map
            // and scripts in m_game.scripts, so this reader has to run after both were read. Other
            // kinds are refused with a problem.
            if (kind == "object") {
                e.assetType = 0;
                e.index = ObjectIndex(name, where);
            } else if (kind == "script") {
                e.assetType = 5;
                e.index = -1;
                for (size_t s = 0; s < m_game.scripts.size(); ++s)
                    if (m_game.scripts[s] && m_game.scripts[s]->name == name) e.index = int32_t(s);
                if (e.index < 0) Problem(where, "no script named " + name);
            } else {
                Problem(where, "tags for \"" + kind + "\" assets are not written yet");
            }
            e.tags = Strings(assets[i], "tags", where);
            for (const std::string& t : e.tags)
                if (all.insert(t).second) out.all.push_back(t);
            out.assets.push_back(std::move(e));
        }
    }

    // Uses are [code entry, operand word] pairs inside the listed code.
    std::vector<CodeUse> Uses(json_object* o, const std::string& where) {
        std::vector<CodeUse> uses;
        const auto& code = m_game.bytecode.code;
        for (json_object* u : Array(o, "uses", where)) {
            CodeUse use{json_object_get_int(json_object_array_get_idx(u, 0)),
                        json_object_get_int(json_object_array_get_idx(u, 1))};
            // Entry counts from the start of m_game.bytecode.code, so the code must be stored
            // before its uses are read. Word 0 is refused because an operand follows an
            // instruction word: [2, 5] means word 5 of entry 2, and entry 2 must then hold at
            // least 6 words.
            if (use.entry < 0 || size_t(use.entry) >= code.size() || use.word < 1 ||
                size_t(use.word) >= code[size_t(use.entry)].words.size())
                Problem(where, "a use names no operand word of the code");
            else
                uses.push_back(use);
        }
        return uses;
    }

    // Bytecode listings (kvasm): every entry a code entry named as the entry
    // (so events and scripts name it), after placeholders for the compiled
    // names; names become occurrence chains, texts STRG entries, positions
    // the debug file's line records and the source its script text.
    void ReadListings(json_object* files) {
        if (!files) return;
        Bytecode& out = m_game.bytecode;
        out.present = true;
        // One empty entry for each compiled name keeps positions in out.code equal to the indices
        // in m_code. With three names from the link table, the first listing entry gets index 3 in
        // both. Leaving this out would make events point at the wrong code.
        for (size_t i = 0; i < m_code.size(); ++i) out.code.push_back({});
        // Declared outside the file loop, so a name used in several listings gets one entry that
        // gathers the uses from all of them.
        std::map<std::string, size_t> variables, functions;
        for (json_object* f : Array(files, nullptr, "bytecode.listings")) {
            const std::string file = json_object_get_string(f);
            const kvasm::Program p = kvasm::Assemble(ReadFile(file[0] == '/' ? file : m_folder + "/" + file));
            if (!p.ok()) {
                Problem("bytecode.listings \"" + file + "\"", p.error);
                // A listing that does not assemble is reported with the assembler's message and
                // adds nothing, and the remaining ones are still tried.
                continue;
            }
            const int first = int(out.code.size());
            for (const kvasm::Entry& e : p.entries) {
                if (!m_code.emplace(e.name, int32_t(out.code.size())).second)
                    Problem("bytecode.listings \"" + file + "\"", "repeated code name " + e.name);
                // Each entry carries the words of the whole listing and differs by its own offset,
                // locals and arguments.
                CodeEntry c{e.name, p.words, e.locals, e.args, e.offset, {}};
                // The word at `at` holds a position in the listing's own text table. The text
                // itself is stored with the word position, since that table's numbering means
                // nothing outside this listing.
                for (int at : p.stringUses) c.strings.emplace_back(at, p.strings[p.words[size_t(at)]]);
                out.code.push_back(std::move(c));
            }
            auto addUses = [&](const std::vector<kvasm::NameUse>& uses, auto& index, auto& list) {
                for (const kvasm::NameUse& u : uses) {
                    // A new name gets the next position in the list and a known one its old
                    // position; `index` and `list` must therefore grow together, one element each.
                    auto [it, added] = index.try_emplace(u.name, list.size());
                    if (added) {
                        list.emplace_back();
                        list.back().name = u.name;
                    }
                    // Because each entry holds the full words, a use is recorded once per entry.
                    // In a listing of two entries starting at index 5, a name in word 7 gives the
                    // uses {5, 7} and {6, 7}.
                    for (size_t e = 0; e < p.entries.size(); ++e)
                        list[it->second].uses.push_back({first + int(e), u.word});
                }
            };
            addUses(p.variables, variables, out.variables);
            addUses(p.functions, functions, out.functions);
            if (!p.lines.empty() || !p.source.empty()) {
                if (!m_game.debug) m_game.debug = DebugFile{};
                DebugFile& d = *m_game.debug;
                // A line block: its length in 32-bit words, then {offset, position} pairs.
                std::vector<uint8_t> block;
                auto word = [&](uint32_t v) {
                    // Writes the lowest byte first whatever the byte order of this machine: 0x0102
                    // becomes 02 01 00 00.
                    for (int k = 0; k < 4; ++k) block.push_back(uint8_t(v >> (8 * k)));
                };
                // Counts words and not pairs, and leaves itself out: three lines give 6, followed
                // by 24 bytes, for a block of 28 bytes.
                word(uint32_t(p.lines.size() * 2));
                for (auto [offs, pos] : p.lines) {
                    word(uint32_t(offs));
                    word(uint32_t(pos));
                }
                d.records.push_back(block);
                // Both lists are indexed by code entry. Growing them to the current code count
                // fills the gaps, namely the placeholders and earlier listings without debug data,
                // with -1 and no text; values already set are kept.
                d.indices.resize(out.code.size(), -1);
                d.scriptTexts.resize(out.code.size());
                for (size_t e = 0; e < p.entries.size(); ++e) {
                    // All entries of one listing point at the record just added, since they share
                    // the same words and so the same lines.
                    d.indices[size_t(first) + e] = int32_t(d.records.size() - 1);
                    if (!p.source.empty()) d.scriptTexts[size_t(first) + e] = p.source;
                }
            }
        }
    }

    void ReadBytecode(json_object* b) {
        if (!b) return;
        Bytecode& out = m_game.bytecode;
        out.present = true;
        out.globals = uint32_t(Int(b, "globals", 0, "bytecode"));
        out.locals = uint32_t(Int(b, "locals", 0, "bytecode"));
        // The words are read before the variables and functions, because Uses checks each pair
        // against the code stored so far. Its entry numbers count from the first entry of the
        // Bytecode, including any that listings put there.
        auto code = Array(b, "code", "bytecode");
        for (size_t i = 0; i < code.size(); ++i) {
            const std::string where = Entry("bytecode.code", i, "");
            CodeEntry e{Text(code[i], "name", where).value_or(""), {}, 0, 0, 0, {}};
            for (json_object* word : Array(code[i], "words", where))
                e.words.push_back(uint32_t(json_object_get_int64(word)));
            out.code.push_back(std::move(e));
        }
        auto vars = Array(b, "variables", "bytecode");
        for (size_t i = 0; i < vars.size(); ++i) {
            const std::string where = Entry("bytecode.variables", i, "");
            out.variables.push_back({Text(vars[i], "name", where).value_or(""), -1, -1, Uses(vars[i], where)});
        }
        auto funcs = Array(b, "functions", "bytecode");
        for (size_t i = 0; i < funcs.size(); ++i) {
            const std::string where = Entry("bytecode.functions", i, "");
            out.functions.push_back({Text(funcs[i], "name", where).value_or(""), Uses(funcs[i], where)});
        }
    }

    void ReadDebug(json_object* d) {
        if (!d) return;
        DebugFile out;
        for (json_object* i : Array(d, "indices", "debug")) out.indices.push_back(json_object_get_int(i));
        for (json_object* r : Array(d, "records", "debug")) {
            std::vector<uint8_t> bytes;
            for (json_object* b : Array(r, nullptr, "debug.records")) bytes.push_back(uint8_t(json_object_get_int(b)));
            out.records.push_back(std::move(bytes));
        }
        out.instanceNames = Strings(d, "instance_names", "debug");
        // An entry that is not a text becomes an empty optional and keeps its place, so the texts
        // after it stay with their own code.
        for (json_object* t : Array(d, "script_texts", "debug"))
            out.scriptTexts.push_back(json_object_is_type(t, json_type_string)
                                          ? std::optional<std::string>(json_object_get_string(t))
                                          : std::nullopt);
        m_game.debug = std::move(out);
    }

    void ReadRawChunks() {
        auto items = Array(m_root, "raw_chunks", "raw_chunks");
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string where = Entry("raw_chunks", i, "");
            RawChunk c;
            c.tag = Text(items[i], "tag", where).value_or("");
            if (c.tag.size() != 4) Problem(where, "a chunk tag has 4 letters");
            // The payload is that many zero bytes; a negative size counts as 0, so the conversion
            // to size_t cannot wrap to a huge length.
            c.payload.assign(size_t(std::max<int64_t>(0, Int(items[i], "size", 0, where))), 0);
            m_game.rawChunks.push_back(std::move(c));
        }
    }

    // "extensions": packages (null: an empty slot) with "includes" (null:
    // an empty slot) of "functions", and "options".
    void ReadExtensions() {
        auto items = Array(m_root, "extensions", "extensions");
        for (size_t i = 0; i < items.size(); ++i) {
            if (json_object_is_type(items[i], json_type_null)) {
                // An empty slot is kept so that the extensions after it hold their positions;
                // includes are treated the same way below.
                m_game.extensions.emplace_back();
                continue;
            }
            const std::string where = Entry("extensions", i, "");
            Extension e;
            e.name = Text(items[i], "name", where).value_or("");
            e.folder = Text(items[i], "folder", where).value_or("");
            e.version = Text(items[i], "version", where).value_or("");
            e.className = Text(items[i], "class", where).value_or("");
            for (json_object* inc : Array(items[i], "includes", where)) {
                if (json_object_is_type(inc, json_type_null)) {
                    e.includes.emplace_back();
                    continue;
                }
                ExtensionFile f;
                f.fileName = Text(inc, "file", where).value_or("");
                f.initFunction = Text(inc, "init", where);
                f.finalFunction = Text(inc, "final", where);
                f.kind = int32_t(Int(inc, "kind", f.kind, where));
                for (json_object* fn : Array(inc, "functions", where)) {
                    ExtensionFunction x;
                    x.name = Text(fn, "name", where).value_or("");
                    // Without "external" the function's own name is used for both.
                    x.externalName = Text(fn, "external", where).value_or(x.name);
                    IntFields(fn, x, where,
                              {{"id", &ExtensionFunction::id},
                               {"kind", &ExtensionFunction::kind},
                               {"return", &ExtensionFunction::returnType}});
                    for (json_object* a : Array(fn, "args", where)) x.argTypes.push_back(json_object_get_int(a));
                    f.functions.push_back(std::move(x));
                }
                e.includes.emplace_back(std::move(f));
            }
            for (json_object* o : Array(items[i], "options", where)) {
                ExtensionOption option;
                option.name = Text(o, "name", where).value_or("");
                option.value = Text(o, "value", where).value_or("");
                option.kind = int32_t(Int(o, "kind", option.kind, where));
                e.options.push_back(std::move(option));
            }
            m_game.extensions.emplace_back(std::move(e));
        }
    }

    // "embedded_images": {"name", "page"} (page: a "pages" entry).
    void ReadEmbeddedImages() {
        auto items = Array(m_root, "embedded_images", "embedded_images");
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string where = Entry("embedded_images", i, "");
            EmbeddedImage image;
            image.name = Text(items[i], "name", where).value_or("");
            // -1, the default, stands for no page, so just the upper end is tested. The check
            // relies on ReadTextures having run.
            image.pageEntry = int32_t(Int(items[i], "page", -1, where));
            if (image.pageEntry >= int32_t(m_game.pages.size())) Problem(where, "no such page entry");
            m_game.embeddedImages.push_back(std::move(image));
        }
    }

    // "particle_emitters": [{"name", and the fields of the emitter and its
    // particle type by name (kParticleFields)} | null]; "particle_systems":
    // [{"name", "origin_x", "origin_y", "draw_order", "global_space",
    // "emitters" (PSEM indices)} | null].
    void ReadParticles() {
        // Ties a manifest key to a 32-bit word of the emitter. `offset` counts bytes and is a
        // multiple of 4, `real` says whether the word holds a float or an integer, and `fallback`
        // is used when the key is absent. A double holds each of these defaults exactly,
        // 0xFFFFFFFF included.
        struct FieldKey {
            const char* key;
            int offset;
            bool real;
            double fallback;
        };
        static const FieldKey kFields[] = {
            {"enabled", 4, false, 1},         {"mode", 8, false, 0},           {"number", 12, true, 0},
            {"relative", 16, false, 0},       {"delay_min", 20, true, 0},      {"delay_max", 24, true, 0},
            {"delay_unit", 28, false, 1},     {"interval_min", 32, true, 0},   {"interval_max", 36, true, 0},
            {"interval_unit", 40, false, 1},  {"distribution", 44, false, 0},  {"shape", 48, false, 0},
            {"x", 52, true, 0},               {"y", 56, true, 0},              {"width", 60, true, 0},
            {"height", 64, true, 0},          {"sprite", 72, false, -1},       {"particle_shape", 76, false, 0},
            {"frame", 80, true, 0},           {"animate", 84, false, 1},       {"stretch", 88, false, 0},
            {"random_frame", 92, false, 0},   {"start_colour", 96, false, 0xFFFFFFFF},
            {"middle_colour", 100, false, 0xFFFFFFFF}, {"end_colour", 104, false, 0xFFFFFFFF},
            {"additive", 108, false, 0},      {"life_min", 112, true, 100},    {"life_max", 116, true, 100},
            {"scale_x", 120, true, 1},        {"scale_y", 124, true, 1},       {"size_x_min", 128, true, 1},
            {"size_x_max", 132, true, 1},     {"size_y_min", 136, true, 1},    {"size_y_max", 140, true, 1},
            {"size_x_incr", 144, true, 0},    {"size_y_incr", 148, true, 0},   {"size_x_wiggle", 152, true, 0},
            {"size_y_wiggle", 156, true, 0},  {"speed_min", 160, true, 0},     {"speed_max", 164, true, 0},
            {"speed_incr", 168, true, 0},     {"speed_wiggle", 172, true, 0},  {"gravity", 176, true, 0},
            {"gravity_direction", 180, true, 270}, {"direction_min", 184, true, 0}, {"direction_max", 188, true, 0},
            {"direction_incr", 192, true, 0}, {"direction_wiggle", 196, true, 0}, {"angle_min", 200, true, 0},
            {"angle_max", 204, true, 0},      {"angle_incr", 208, true, 0},    {"angle_wiggle", 212, true, 0},
            {"angle_relative", 216, false, 0}, {"death_type", 220, false, 0},  {"death_number", 224, false, 0},
            {"step_type", 228, false, 0},     {"step_number", 232, false, 0},
        };
        auto emitters = Array(m_root, "particle_emitters", "particle_emitters");
        for (size_t i = 0; i < emitters.size(); ++i) {
            if (emitters[i] == nullptr) {
                m_game.particleEmitters.emplace_back(std::nullopt);
                continue;
            }
            const std::string where = Entry("particle_emitters", i, "");
            ParticleEmitterAsset e;
            e.name = Text(emitters[i], "name", where);
            // The table has no key for offsets 0 and 68, so words 0 and 17 keep what
            // ParticleEmitterAsset starts with. "x" at offset 52 goes into word 13.
            for (const FieldKey& f : kFields) {
                uint32_t word;
                if (f.real) {
                    const float v = float(Real(emitters[i], f.key, f.fallback, where));
                    // Copies the float's bits, not its value: 1.0 is stored as 0x3F800000, where a
                    // plain conversion would store 1.
                    std::memcpy(&word, &v, 4);
                } else {
                    // Negative numbers wrap to 32 bits, so the sprite default -1 is stored as
                    // 0xFFFFFFFF.
                    word = uint32_t(Int(emitters[i], f.key, int64_t(f.fallback), where));
                }
                e.words[size_t(f.offset / 4)] = word;
            }
            m_game.particleEmitters.emplace_back(std::move(e));
        }
        auto systems = Array(m_root, "particle_systems", "particle_systems");
        for (size_t i = 0; i < systems.size(); ++i) {
            if (systems[i] == nullptr) {
                m_game.particleSystems.emplace_back(std::nullopt);
                continue;
            }
            const std::string where = Entry("particle_systems", i, "");
            ParticleSystemAsset s;
            s.name = Text(systems[i], "name", where);
            s.originX = int32_t(Int(systems[i], "origin_x", 0, where));
            s.originY = int32_t(Int(systems[i], "origin_y", 0, where));
            s.drawOrder = int32_t(Int(systems[i], "draw_order", 0, where));
            s.globalSpace = Int(systems[i], "global_space", 0, where) != 0;
            for (json_object* index : Array(systems[i], "emitters", where))
                s.emitters.push_back(int32_t(json_object_get_int64(index)));
            m_game.particleSystems.emplace_back(std::move(s));
        }
    }

    // "texture_groups": [{"name", "kind" (0 default, 1 dynamic), "directory",
    // "extension", "textures", "sprites", "fonts", "tilesets" (number lists)}].
    void ReadTextureGroups() {
        auto items = Array(m_root, "texture_groups", "texture_groups");
        for (size_t i = 0; i < items.size(); ++i) {
            TextureGroup group;
            // The name is read first, with a place that shows just the index, so that `where` can
            // include it for the fields that follow. Shaders, effects and fonts do the same.
            group.name = Text(items[i], "name", Entry("texture_groups", i, "")).value_or("");
            const std::string where = Entry("texture_groups", i, group.name);
            group.kind = int32_t(Int(items[i], "kind", 0, where));
            group.directory = Text(items[i], "directory", where).value_or("");
            group.extension = Text(items[i], "extension", where).value_or("");
            for (auto [key, list] : {std::pair{"textures", &group.textures}, std::pair{"sprites", &group.sprites},
                                     std::pair{"fonts", &group.fonts}, std::pair{"tilesets", &group.tilesets}})
                for (json_object* v : Array(items[i], key, where)) list->push_back(json_object_get_int(v));
            m_game.textureGroups.push_back(std::move(group));
        }
        // Called after the loop, once all groups and their number lists are in the game.
        MoveDynamicPages(m_game, m_problems);
    }

    // "shaders": [{"name", "kind", "vertex" | "vertex_file", "fragment" |
    // "fragment_file"} | null]: GLSL 1.20 texts, each checked by the
    // reference compiler; the attributes are those the vertex text declares,
    // in its order.
    void ReadShaders() {
        auto items = Array(m_root, "shaders", "shaders");
        // `checks` and `checked` grow in step: checked[i] names the shader that checks[i] came
        // from, and ReportGlsl pairs them by index.
        std::vector<GlslSource> checks;
        std::vector<std::string> checked;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i] == nullptr) {
                m_game.shaders.emplace_back(std::nullopt);
                continue;
            }
            ShaderAsset s;
            s.name = Text(items[i], "name", Entry("shaders", i, "")).value_or("");
            const std::string where = Entry("shaders", i, s.name);
            s.kind = int32_t(Int(items[i], "kind", s.kind, where));
            // The inline text wins when both keys are given. With neither, a problem is recorded
            // and the text stays empty.
            auto source = [&](const char* key, const char* fileKey) {
                if (auto text = Text(items[i], key, where)) return *text;
                if (auto file = Text(items[i], fileKey, where)) return ReadFile(m_folder + "/" + *file);
                Problem(where, std::string("no ") + key + " text");
                return std::string();
            };
            s.vertex = source("vertex", "vertex_file");
            s.fragment = source("fragment", "fragment_file");
            for (const auto& [text, stage] : {std::pair{&s.vertex, "vert"}, std::pair{&s.fragment, "frag"}}) {
                checks.push_back({*text, stage});
                checked.push_back(where);
            }
            s.attributes = DeclaredAttributes(s.vertex);
            m_game.shaders.emplace_back(std::move(s));
        }
        // Left until the loop is over so that one run of the compiler covers all shaders instead
        // of one process for each.
        ReportGlsl(checks, checked);
    }

    // "effects": [{"name", "description": object | text}]: filter and effect
    // descriptions, an object written as its JSON text, a text as given.
    void ReadEffects() {
        auto items = Array(m_root, "effects", "effects");
        for (size_t i = 0; i < items.size(); ++i) {
            EffectDescription e;
            e.name = Text(items[i], "name", Entry("effects", i, "")).value_or("");
            const std::string where = Entry("effects", i, e.name);
            if (e.name.empty()) Problem(where, "an effect needs a name");
            json_object* d = Get(items[i], "description");
            if (d && json_object_is_type(d, json_type_string)) {
                e.json = json_object_get_string(d);
            } else if (d && json_object_is_type(d, json_type_object)) {
                // The description's keys belong to the effect and are not read here, so they are
                // all marked as known.
                KnowAllKeys(d);
                // The plain form adds no spaces or line breaks. The returned text belongs to `d`,
                // so it is copied into e.json here.
                e.json = json_object_to_json_string_ext(d, JSON_C_TO_STRING_PLAIN);
            } else {
                Problem(where, "a description is an object or a text");
            }
            m_game.effects.push_back(std::move(e));
        }
    }

    // The problems of the GLSL texts checked for the entries `where` names.
    void ReportGlsl(const std::vector<GlslSource>& checks, const std::vector<std::string>& where) {
        const std::vector<std::string> logs = CheckGlsl(checks);
        for (size_t i = 0; i < checks.size(); ++i)
            if (!logs[i].empty()) Problem(where[i], std::string(checks[i].stage) + " text does not compile: " + logs[i]);
    }

    // A font's "extra": characters beyond first..last, each a code point or
    // a [first, last] range of them (0 to 65535).
    std::vector<std::pair<int, int>> FontExtra(json_object* font, const std::string& where) {
        std::vector<std::pair<int, int>> out;
        json_object* list = Field(font, "extra");
        if (!list) return out;
        if (!json_object_is_type(list, json_type_array)) {
            Problem(where, "\"extra\" is not a list");
            return out;
        }
        // A value that is not an integer, such as a text, a fraction or null, becomes -1, which
        // the range test below refuses. One test thus covers wrong kinds and wrong numbers alike.
        auto code = [](json_object* v) {
            return json_object_is_type(v, json_type_int) ? json_object_get_int64(v) : int64_t(-1);
        };
        for (size_t k = 0; k < json_object_array_length(list); ++k) {
            json_object* item = json_object_array_get_idx(list, k);
            // A single code point is treated as a range of one. [65, [192, 255]] gives the ranges
            // 65 to 65 and 192 to 255. For a list, `a` is first -1 and stays so unless it has
            // exactly two elements.
            int64_t a = code(item), b = a;
            if (json_object_is_type(item, json_type_array) && json_object_array_length(item) == 2) {
                a = code(json_object_array_get_idx(item, 0));
                b = code(json_object_array_get_idx(item, 1));
            }
            if (a < 0 || b < a || b > 0xFFFF) {
                Problem(where, "\"extra\" entry " + std::to_string(k) +
                                   " is not a code point or a [first, last] range of 0 to 65535");
                continue;
            }
            out.emplace_back(int(a), int(b));
        }
        return out;
    }

    // "fonts": [{"name", "file", "size", "bold", "italic", "first", "last",
    // "extra", "sdf_spread"} | null]: file relative to the manifest unless absolute.
    // A distance-field font brings the SDF shaders into the game's shaders.
    void ReadFonts() {
        auto items = Array(m_root, "fonts", "fonts");
        bool sdf = false;
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i] == nullptr) {
                m_game.fonts.emplace_back(std::nullopt);
                continue;
            }
            FontSource f;
            f.name = Text(items[i], "name", Entry("fonts", i, "")).value_or("");
            const std::string where = Entry("fonts", i, f.name);
            f.file = Text(items[i], "file", where).value_or("");
            // An empty name is left empty here, since joining it to the folder would turn it into
            // the folder's own path.
            if (!f.file.empty() && f.file[0] != '/') f.file = m_folder + "/" + f.file;
            f.size = float(Real(items[i], "size", f.size, where));
            f.bold = Int(items[i], "bold", 0, where) != 0;
            f.italic = Int(items[i], "italic", 0, where) != 0;
            f.first = int(Int(items[i], "first", f.first, where));
            f.last = int(Int(items[i], "last", f.last, where));
            f.sdfSpread = int(Int(items[i], "sdf_spread", 0, where));
            f.extra = FontExtra(items[i], where);
            std::string problem;
            // The whole game is passed along with the font. An empty result means failure, with
            // the reason in `problem`; the slot is appended in either case, so the fonts after it
            // keep their numbers.
            m_game.fonts.emplace_back(RasteriseFont(f, m_game, &problem));
            if (!m_game.fonts.back()) Problem(where, problem);
            sdf |= f.sdfSpread > 0;
        }
        if (!sdf) return;
        // Done once after the loop, however many fonts have an "sdf_spread" above 0, and not at
        // all when none has.
        AddSDFShaders(m_game);
        std::vector<GlslSource> checks;
        std::vector<std::string> checked;
        // ReadShaders has already run its check, so the shaders just added need one of their own.
        // They are picked by the start of their name: rfind with position 0 can match at the very
        // beginning only.
        for (const auto& shader : m_game.shaders)
            if (shader && shader->name.rfind("__vx_sdf", 0) == 0)
                for (const auto& [text, stage] : {std::pair{&shader->vertex, "vert"}, std::pair{&shader->fragment, "frag"}}) {
                    checks.push_back({*text, stage});
                    checked.push_back(shader->name);
                }
        ReportGlsl(checks, checked);
    }

    // Borrowed from ReadManifest, which releases it after Read returns or throws.
    json_object* m_root;
    std::string m_folder;
    Game m_game;
    std::vector<std::string> m_problems;
    const LinkTable& m_link;
    // Code name to index, for link table entries and listing entries together.
    std::map<std::string, int32_t> m_code;
    std::vector<bool> m_used;  // by link-table entry
    // By object number, with empty slots kept; m_objectIndex is the way back from a name to that
    // number.
    std::vector<std::optional<std::string>> m_objectNames;
    std::map<std::string, int32_t> m_objectIndex;
};

}  // namespace

// The base class is initialised before the members, so JoinProblems reads the list while it is
// still whole, and only then is it moved into `problems`.
ManifestError::ManifestError(std::vector<std::string> list)
    : std::runtime_error(JoinProblems(list)), problems(std::move(list)) {}

// The comparison is exact, including case; -1 means unknown, and ReadEvents turns it into a
// problem.
int EventTypeFromName(const std::string& name) {
    for (int i = 0; i < 15; ++i)
        if (name == kEventTypeNames[i]) return i;
    return -1;
}

const char* EventTypeName(int type) { return type >= 0 && type < 15 ? kEventTypeNames[type] : "?"; }

// Expects one "<kind> <code name>" per line, such as "event kvl_Object_Door_Step_0", and keeps the
// order, since an entry's position becomes its code index. Bad lines are gathered and thrown
// together, so a table is returned only when each line that is not empty was accepted.
LinkTable ParseLinkTable(const std::string& text) {
    LinkTable table;
    std::vector<std::string> problems;
    std::istringstream lines(text);
    size_t n = 0;
    for (std::string line; std::getline(lines, line);) {
        ++n;
        // Drops the carriage return of files with Windows line ends; without this, a line holding
        // nothing else would not count as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        std::istringstream words(line);
        LinkEntry e;
        std::string extra;
        // A third word lands in `extra` and gets the line refused. A missing name leaves e.name
        // empty, which fails the prefix test, so both cases end in the same problem.
        words >> e.kind >> e.name >> extra;
        // The kind decides how the name must begin. "code" takes any name that starts with "kvl_",
        // while an unknown kind gives a null prefix and is refused before the prefix is used.
        const char* prefix = e.kind == "script"     ? "kvl_GlobalScript_"
                             : e.kind == "function" ? "kvl_Script_"
                             : e.kind == "event"    ? "kvl_Object_"
                             : e.kind == "code"     ? "kvl_"
                                                    : nullptr;
        if (!prefix || e.name.rfind(prefix, 0) != 0 || !extra.empty())
            problems.push_back("link table line " + std::to_string(n) + " \"" + line +
                               "\": not \"script|function|event|code <code name>\" with the kind's name");
        else
            table.entries.push_back(std::move(e));
    }
    if (!problems.empty()) throw ManifestError(problems);
    return table;
}

LinkTable ReadLinkTableFile(const std::string& path) { return ParseLinkTable(ReadFile(path)); }

Game ReadManifest(const std::string& text, const std::string& folder, const LinkTable& link) {
    json_tokener* tok = json_tokener_new();
    // The length includes the closing zero byte, which tells the parser that the input ends here;
    // without it, a text that is just a number would leave it waiting for more digits.
    json_object* root = json_tokener_parse_ex(tok, text.c_str(), int(text.size()) + 1);
    const json_tokener_error err = json_tokener_get_error(tok);
    json_tokener_free(tok);
    if (!root || err != json_tokener_success) {
        if (root) json_object_put(root);
        throw ManifestError({std::string("manifest is not JSON: ") + json_tokener_error_desc(err)});
    }
    // The tree is released exactly once on either path. The catch passes the same exception on, so
    // a ManifestError reaches the caller with its list of problems.
    try {
        Game game = Reader(root, folder, link).Read();
        json_object_put(root);
        return game;
    } catch (...) {
        json_object_put(root);
        throw;
    }
}

Game ReadManifestFile(const std::string& path, const LinkTable& link) {
    const size_t slash = path.find_last_of('/');
    // The folder is what relative file names in the manifest are joined to: "game/main.json" gives
    // "game", and "main.json" gives ".". For "/main.json" it is empty, and adding "/" and a file
    // name still gives a path at the root.
    return ReadManifest(ReadFile(path), slash == std::string::npos ? "." : path.substr(0, slash), link);
}

// Writes one nested namespace for each kind of asset. With objects "Door", null and "Key" it gives
// assets::object::Door = 0 and assets::object::Key = 2. The text depends only on the names and
// their order, so an unchanged manifest gives the same header, which lets the caller leave the old
// file alone.
std::string AssetHeader(const Game& game) {
    static const std::pair<const char*, const char*> kKinds[] = {
        {"rooms", "room"},   {"objects", "object"}, {"sprites", "sprite"},   {"fonts", "font"},
        {"shaders", "shader"}, {"paths", "path"},   {"scripts", "script"},   {"tilesets", "tileset"},
        {"timelines", "timeline"}, {"sounds", "sound"}};
    std::string out =
        "#pragma once\n// Written by kvpack from the game's manifest: the asset numbers by name.\n#include <cstdint>\n\n"
        "namespace assets {\n";
    std::vector<std::string> problems;
    for (const auto& [list, kind] : kKinds) {
        auto it = game.assetNames.find(list);
        if (it == game.assetNames.end()) continue;
        out += "namespace " + std::string(kind) + " {\n";
        // The index is counted over empty slots too, so the constants match the asset numbers used
        // elsewhere in the game.
        for (size_t i = 0; i < it->second.size(); ++i) {
            const std::optional<std::string>& name = it->second[i];
            if (!name) continue;
            // A name must be usable as a C++ identifier: letters, digits and underscores, not
            // empty and not starting with a digit. The casts to unsigned char are needed because
            // the character tests are undefined for negative values, which bytes outside ASCII can
            // be.
            bool identifier = !name->empty() && !std::isdigit(static_cast<unsigned char>((*name)[0]));
            for (char c : *name) identifier &= std::isalnum(static_cast<unsigned char>(c)) || c == '_';
            if (!identifier) {
                problems.push_back(std::string(list) + "[" + std::to_string(i) + "] \"" + *name +
                                   "\": the name is no C++ name for the asset header");
                continue;
            }
            out += "inline constexpr int32_t " + *name + " = " + std::to_string(i) + ";\n";
        }
        out += "}  // namespace " + std::string(kind) + "\n";
    }
    // Thrown only after all lists were walked, so one run names every asset whose name does not
    // fit.
    if (!problems.empty()) throw ManifestError(problems);
    return out + "}  // namespace assets\n";
}

}  // namespace kvpack
