// The manifest's steps around its readers: fragments, fixed indices, names of
// assets, colours, the rooms' layers and unknown keys.
#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

#include "tools/kvpack/manifest_json.h"

namespace kvpack {

namespace {

// Pairs of object and key that Field was asked for. Objects are told apart by address, so the
// notes mean something only while the manifest's tree is alive. Null when no KeyNotes lives, and
// Field then just reads.
thread_local std::set<std::pair<const json_object*, std::string>>* t_known = nullptr;
// Objects given to KnowAllKeys; ReportUnknownKeys skips them with everything below them.
thread_local std::set<const json_object*>* t_free = nullptr;

// The lists whose entries are named: fragments add to them, entries may fix
// their "index", and other entries refer to theirs by name.
constexpr const char* kNamedLists[] = {"objects",   "scripts",        "sprites",   "fonts",  "shaders", "rooms",
                                       "paths",     "tilesets",       "timelines", "texture_groups", "curves",
                                       "sequences", "sounds"};

bool IsNamedList(const std::string& key) {
    for (const char* list : kNamedLists)
        if (key == list) return true;
    return false;
}

// Reads a key without noting it. The steps in front of the readers use this for most keys, so that
// their looking at a key does not make it known: a key that no reader asks for is still reported.
// Gives null for a null `o`, for a value that is no object and for a JSON null, which json-c holds
// as a null pointer.
json_object* Raw(json_object* o, const char* key) {
    json_object* v = nullptr;
    return o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

bool IsList(json_object* v) { return v && json_object_is_type(v, json_type_array); }

// The name of a list entry: the entry itself when it is a text, else its "name".
std::string EntryName(json_object* item) {
    // An empty result stands for an entry without a usable name; ListNames makes an empty slot of
    // it.
    if (item && json_object_is_type(item, json_type_string)) return json_object_get_string(item);
    json_object* name = Raw(item, "name");
    return name && json_object_is_type(name, json_type_string) ? json_object_get_string(name) : "";
}

// Builds the place text of an entry. ReportUnknownKeys compares these texts with the beginnings of
// earlier problems, so a step that words its places differently would no longer silence the
// follow-up problems of a refused entry.
std::string Entry(const std::string& where, const std::string& list, size_t i, json_object* item) {
    const std::string name = EntryName(item);
    return (where.empty() ? "" : where + ".") + list + "[" + std::to_string(i) + "]" +
           (name.empty() ? "" : " \"" + name + "\"");
}

std::string ReadText(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    // Tells whether the file could be opened; an empty file is therefore ok and fails later, in
    // the parser.
    ok = bool(in);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Calls visit(object, where) for every object of the tree, parents first;
// list entries are named as in problems ("rooms[0] \"rm\".layers[1]").
template <class F>
void EachObject(json_object* v, const std::string& where, F& visit) {
    if (!v || !json_object_is_type(v, json_type_object)) return;
    // The visit comes before the loop over the keys of `v` starts, so it may replace or delete
    // keys of `v` without upsetting the iteration.
    visit(v, where);
    json_object_object_foreach(v, key, value) {
        if (IsList(value)) {
            for (size_t i = 0; i < json_object_array_length(value); ++i) {
                json_object* item = json_object_array_get_idx(value, i);
                // Items that are no objects return at once, so a list directly inside a list is
                // not entered.
                EachObject(item, Entry(where, key, i, item), visit);
            }
        } else {
            EachObject(value, where.empty() ? key : where + "." + key, visit);
        }
    }
}

// Turns names into indices inside the JSON tree itself, so that the readers coming afterwards find
// plain numbers. A name that fails adds a problem and the work goes on, which lets one run report
// them all.
class Resolver {
public:
    Resolver(const AssetNames& names, std::vector<std::string>& problems) : m_problems(problems) {
        // Empty slots get no name but still take up a position: {a, empty, b} gives a 0 and b 2.
        // emplace keeps the first position of a repeated name.
        for (const auto& [list, entries] : names)
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i]) m_index[list].emplace(*entries[i], int32_t(i));
    }

    // The name under `key` of `o` becomes the index of that entry of `list`.
    void One(json_object* o, const char* key, const char* list, const std::string& where) {
        json_object* v = Raw(o, key);
        // An absent key stays absent; no number is put in its place.
        if (!v) return;
        if (json_object_is_type(v, json_type_null)) {  // none
            json_object_object_add(o, key, json_object_new_int(-1));
            return;
        }
        // A name that did not resolve is reported once: the readers do not see it.
        if (const auto index = Index(v, list, where, key))
            json_object_object_add(o, key, json_object_new_int(*index));
        else
            json_object_object_del(o, key);
    }
    // Each name of the list under `key` becomes its index.
    void Each(json_object* o, const char* key, const char* list, const std::string& where) {
        json_object* v = Raw(o, key);
        // Anything but a list is left as it stands, without a problem from here.
        if (!IsList(v)) return;
        // A name that fails becomes -1 instead of being removed, so the other items keep their
        // positions while the loop runs; Index has already added the problem.
        for (size_t i = 0; i < json_object_array_length(v); ++i)
            json_object_array_put_idx(v, i,
                                      json_object_new_int(Index(json_object_array_get_idx(v, i), list, where, key).value_or(-1)));
    }

private:
    // Gives the position of the named entry in `list`, or nothing after adding a problem. `where`
    // and `key` serve only the problem's text.
    std::optional<int32_t> Index(json_object* v, const char* list, const std::string& where, const char* key) {
        // "sprites" names a sprite, "fonts" a font ...
        const std::string kind = std::string(list).substr(0, std::string(list).size() - 1);
        // The low-level form of data-file tests: {"raw": N} writes N as it is.
        if (json_object* raw = Field(v, "raw"); raw && json_object_is_type(raw, json_type_int))
            return int32_t(json_object_get_int64(raw));
        // A bare number ends up here too: it would silently point at another asset once entries
        // are inserted before it.
        if (!json_object_is_type(v, json_type_string)) {
            m_problems.push_back(where + ": \"" + key + "\" names a " + kind + " (a text), not " +
                                 json_object_to_json_string(v));
            return std::nullopt;
        }
        // A list without named entries gets an empty map here, so the lookup fails into the
        // problem below.
        const auto& index = m_index[list];
        auto it = index.find(json_object_get_string(v));
        if (it == index.end()) {
            m_problems.push_back(where + ": \"" + key + "\": no " + kind + " named " + json_object_get_string(v));
            return std::nullopt;
        }
        return it->second;
    }

    std::vector<std::string>& m_problems;
    std::map<std::string, std::map<std::string, int32_t>> m_index;
};

// Calls f(item, place) for the objects in the list under `key`. Other items, such as entries given
// as a bare text, are passed over but still counted in the position, and an absent key or a value
// that is no list gives no calls.
template <class F>
void EachEntry(json_object* o, const char* key, const std::string& where, F f) {
    json_object* list = Raw(o, key);
    for (size_t i = 0; IsList(list) && i < json_object_array_length(list); ++i) {
        json_object* item = json_object_array_get_idx(list, i);
        if (item && json_object_is_type(item, json_type_object)) f(item, Entry(where, key, i, item));
    }
}

}  // namespace

json_object* Field(json_object* o, const char* key) {
    json_object* v = Raw(o, key);
    // The key is noted even when the object lacks it; ReportUnknownKeys looks up just the keys
    // that are present.
    if (t_known && o) t_known->emplace(o, key);
    return v;
}

void KnowAllKeys(json_object* o) {
    if (t_free && o) t_free->insert(o);
}

// Must exist before the first Field call of a read: a key asked for earlier is not noted and would
// be reported as unknown.
KeyNotes::KeyNotes() {
    t_known = new std::set<std::pair<const json_object*, std::string>>;
    t_free = new std::set<const json_object*>;
}

// ReportUnknownKeys has to run before this. Resetting the pointers puts Field and KnowAllKeys back
// to working without notes.
KeyNotes::~KeyNotes() {
    delete t_known;
    delete t_free;
    t_known = nullptr;
    t_free = nullptr;
}

std::optional<uint32_t> ParseColour(const std::string& text) {
    // Seven characters are # and six digits, nine are # and eight; other lengths are no colour.
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    uint32_t v = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        const int d = c >= '0' && c <= '9' ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) return std::nullopt;
        v = v << 4 | uint32_t(d);
    }
    // Six digits leave the top byte of `v` at 0, which would mean fully clear, so alpha is set to
    // 0xFF here.
    const uint32_t a = text.size() == 7 ? 0xFFu : v >> 24;
    const uint32_t r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
    // Red and blue change places: "#FF8000" has r 0xFF, g 0x80, b 0 and gives 0xFF0080FF, while
    // "#80FF8000" gives 0x800080FF.
    return a << 24 | b << 16 | g << 8 | r;
}

// Has to run before ListNames, since an entry's position in the merged list is its index. Fragment
// entries go behind the manifest's own, in the order of the "fragments" list: with two objects in
// the manifest, the first object of the first fragment gets index 2. A fragment that fails adds a
// problem and the next one is still read.
void MergeFragments(json_object* root, const std::string& folder, std::vector<std::string>& problems) {
    json_object* list = Field(root, "fragments");
    if (!list) return;
    if (!IsList(list)) {
        problems.push_back("fragments: a list of file names");
        return;
    }
    for (size_t i = 0; i < json_object_array_length(list); ++i) {
        json_object* item = json_object_array_get_idx(list, i);
        const std::string where = "fragments[" + std::to_string(i) + "]";
        if (!item || !json_object_is_type(item, json_type_string)) {
            problems.push_back(where + ": a file name");
            continue;
        }
        const std::string file = json_object_get_string(item);
        bool ok = false;
        const std::string text = ReadText(file[0] == '/' ? file : folder + "/" + file, ok);
        if (!ok) {
            problems.push_back(where + " \"" + file + "\": cannot read it");
            continue;
        }
        json_tokener* tok = json_tokener_new();
        // The length counts the closing NUL as well, which tells the tokener that the input has
        // ended.
        json_object* fragment = json_tokener_parse_ex(tok, text.c_str(), int(text.size()) + 1);
        const json_tokener_error err = json_tokener_get_error(tok);
        json_tokener_free(tok);
        // The text "null" parses without an error to a null pointer, so the pointer is checked
        // besides the error code.
        if (!fragment || err != json_tokener_success || !json_object_is_type(fragment, json_type_object)) {
            problems.push_back(where + " \"" + file + "\": not a JSON object (" + json_tokener_error_desc(err) + ")");
            if (fragment) json_object_put(fragment);
            continue;
        }
        json_object_object_foreach(fragment, key, entries) {
            // One refused key does not stop the fragment's other lists from being merged.
            if (!IsNamedList(key) || !IsList(entries)) {
                problems.push_back(where + " \"" + file + "\": unknown key \"" + key + "\" (a fragment holds named lists)");
                continue;
            }
            json_object* into = Raw(root, key);
            if (!into) {
                into = json_object_new_array();
                // The root takes over the new array; `into` is just borrowed from here on.
                json_object_object_add(root, key, into);
            } else if (!IsList(into)) {
                continue;  // the reader of the list reports it
            }
            // json_object_array_add takes over a reference, and the fragment still holds its own,
            // so each entry gets one more. Without it the entries would be freed together with the
            // fragment below while the root still points at them.
            for (size_t e = 0; e < json_object_array_length(entries); ++e)
                json_object_array_add(into, json_object_get(json_object_array_get_idx(entries, e)));
        }
        json_object_put(fragment);
    }
}

// Runs on the merged lists and changes nothing in the tree. The result has an element for each
// named list, empty if the manifest lacks it. Repeated names are kept as they are, without a
// problem from here.
AssetNames ListNames(json_object* root, std::vector<std::string>& problems) {
    AssetNames names;
    for (const char* key : kNamedLists) {
        json_object* list = Raw(root, key);
        auto& out = names[key];
        for (size_t i = 0; IsList(list) && i < json_object_array_length(list); ++i) {
            json_object* item = json_object_array_get_idx(list, i);
            const std::string name = EntryName(item);
            // An entry without a name still takes a slot, otherwise the later names would get too
            // low an index.
            out.push_back(name.empty() ? std::nullopt : std::optional(name));
            // Read with Field so that "index" counts as known. The value is just compared and
            // never moves an entry: "index": 5 on the entry at position 4 is a problem.
            json_object* fixed = Field(item, "index");
            if (!fixed) continue;
            const std::string where = Entry("", key, i, item);
            if (!json_object_is_type(fixed, json_type_int))
                problems.push_back(where + ": \"index\" must be a whole number");
            else if (json_object_get_int64(fixed) != int64_t(i))
                problems.push_back(where + ": moved fixed index: \"index\" is " +
                                   std::to_string(json_object_get_int64(fixed)) + ", the entry is at " +
                                   std::to_string(i));
        }
    }
    return names;
}

// Rewrites the tree in place, so it has to come after MergeFragments and ListNames and before the
// readers. Keys are mostly looked at with Raw, which leaves it to the readers to make them known.
void ResolveNames(json_object* root, const AssetNames& names, std::vector<std::string>& problems) {
    Resolver r(names, problems);
    EachEntry(root, "objects", "", [&](json_object* o, const std::string& where) {
        r.One(o, "sprite", "sprites", where);
        r.One(o, "mask", "sprites", where);
        EachEntry(o, "events", where, [&](json_object* e, const std::string& at) {
            // The check needs both the event text "Collision" and a "subtype" key; other events
            // may carry a subtype. It adds a problem and leaves the event as it is.
            json_object* type = Raw(e, "event");
            if (type && json_object_is_type(type, json_type_string) &&
                std::string(json_object_get_string(type)) == "Collision" && Raw(e, "subtype"))
                problems.push_back(at + ": a collision event names its object with \"with\", not \"subtype\"");
        });
    });
    EachEntry(root, "tilesets", "", [&](json_object* t, const std::string& where) { r.One(t, "sprite", "sprites", where); });
    EachEntry(root, "texture_groups", "", [&](json_object* g, const std::string& where) {
        r.Each(g, "sprites", "sprites", where);
        r.Each(g, "fonts", "fonts", where);
        r.Each(g, "tilesets", "tilesets", where);
    });
    // The header is a single object and not a list entry, so its place is the bare word.
    if (json_object* header = Raw(root, "header")) r.Each(header, "rooms", "rooms", "header");
    // The assets that sequence keys name, through every track of every
    // sequence (sprites' own sequences too).
    struct Tracks {
        Resolver& r;
        // Calls itself for the tracks held by a track, to whatever depth they are nested; a local
        // struct can do that by name where a lambda could not.
        void Of(json_object* holder, const std::string& where) {
            EachEntry(holder, "tracks", where, [&](json_object* t, const std::string& at) {
                EachEntry(t, "keyframes", at, [&](json_object* k, const std::string& kat) {
                    EachEntry(k, "channels", kat, [&](json_object* c, const std::string& w) {
                        // A channel may hold any of these keys; One passes over those it lacks.
                        r.One(c, "sprite", "sprites", w);
                        r.One(c, "object", "objects", w);
                        r.One(c, "sequence", "sequences", w);
                        r.One(c, "font", "fonts", w);
                        r.One(c, "curve", "curves", w);
                    });
                });
                Of(t, at);
            });
        }
    } tracks{r};
    EachEntry(root, "sequences", "", [&](json_object* s, const std::string& where) { tracks.Of(s, where); });
    EachEntry(root, "sprites", "", [&](json_object* s, const std::string& where) {
        // Under a sprite "sequence" is the sequence object itself, while in a channel the same key
        // holds a sequence's name.
        if (json_object* q = Raw(s, "sequence")) tracks.Of(q, where + ".sequence");
    });
    EachEntry(root, "rooms", "", [&](json_object* room, const std::string& where) {
        EachEntry(room, "layers", where, [&](json_object* l, const std::string& at) {
            // A text is left in place here, unlike the sprite and font names around it. The raw
            // form becomes its bare number, and any other kind of value is a problem.
            json_object* set = Raw(l, "tileset");
            if (json_object* raw = Field(set, "raw"); raw && json_object_is_type(raw, json_type_int))
                json_object_object_add(l, "tileset", json_object_new_int64(json_object_get_int64(raw)));
            else if (set && !json_object_is_type(set, json_type_string))
                problems.push_back(at + ": \"tileset\" names a tileset (a text), not " +
                                   json_object_to_json_string(set));
            if (json_object* b = Raw(l, "background")) r.One(b, "sprite", "sprites", at + ".background");
            EachEntry(l, "tiles", at, [&](json_object* t, const std::string& w) { r.One(t, "sprite", "sprites", w); });
            EachEntry(l, "sprites", at, [&](json_object* s, const std::string& w) { r.One(s, "sprite", "sprites", w); });
            EachEntry(l, "texts", at, [&](json_object* t, const std::string& w) { r.One(t, "font", "fonts", w); });
        });
    });
    // The assets that UI layer elements name, through every panel.
    struct UINodes {
        Resolver& r;
        // Goes down through "children" in the same way as Tracks does through "tracks", so nested
        // elements are resolved too.
        void Of(json_object* holder, const std::string& where) {
            EachEntry(holder, "children", where, [&](json_object* c, const std::string& at) {
                r.One(c, "object", "objects", at);
                r.One(c, "sequence", "sequences", at);
                r.One(c, "sprite", "sprites", at);
                r.One(c, "font", "fonts", at);
                Of(c, at);
            });
        }
    } uiNodes{r};
    EachEntry(root, "ui_layers", "", [&](json_object* l, const std::string& where) { uiNodes.Of(l, where); });
    // Colours, wherever they are.
    auto colours = [&](json_object* o, const std::string& where) {
        for (const char* key : {"colour", "window_colour"}) {
            json_object* v = Raw(o, key);
            if (!v) continue;
            const std::optional<uint32_t> c =
                json_object_is_type(v, json_type_string) ? ParseColour(json_object_get_string(v)) : std::nullopt;
            if (c) {
                // Stored as a 64-bit integer because opaque colours exceed int32_t: 0xFF0080FF is
                // 4278223103.
                json_object_object_add(o, key, json_object_new_int64(int64_t(*c)));
                continue;
            }
            problems.push_back((where.empty() ? "manifest" : where) + ": \"" + key +
                                   "\" must be a colour text \"#RRGGBB\" or \"#AARRGGBB\", not " +
                               json_object_to_json_string(v));
            // Taken out after the problem is added, so that no reader meets the refused value.
            json_object_object_del(o, key);
        }
    };
    // The walk covers the whole tree and not just known entries, so "colour" and "window_colour"
    // mean a colour in each object it reaches.
    EachObject(root, "", colours);
}

void CheckRoomLayers(json_object* root, std::vector<std::string>& problems) {
    json_object* wanted = Field(root, "room_layers");
    // Without "room_layers" no room is checked.
    if (!wanted) return;
    std::vector<std::string> layers;
    for (size_t i = 0; IsList(wanted) && i < json_object_array_length(wanted); ++i) {
        json_object* name = json_object_array_get_idx(wanted, i);
        if (name && json_object_is_type(name, json_type_string))
            layers.emplace_back(json_object_get_string(name));
        else
            problems.push_back("room_layers[" + std::to_string(i) + "]: a layer name");
    }
    if (!IsList(wanted)) problems.push_back("room_layers: a list of layer names");
    EachEntry(root, "rooms", "", [&](json_object* room, const std::string& where) {
        std::set<std::string> has;
        // Just the names are gathered: a room may have further layers, and their order is not
        // compared.
        EachEntry(room, "layers", "", [&](json_object* l, const std::string&) { has.insert(EntryName(l)); });
        for (const std::string& layer : layers)
            if (!has.count(layer)) problems.push_back(where + ": no layer \"" + layer + "\"");
    });
}

// Has to be the last step, after the readers have asked for their keys and while the KeyNotes
// still lives; without one there is nothing to compare with and it returns.
void ReportUnknownKeys(json_object* root, std::vector<std::string>& problems) {
    if (!t_known) return;
    // The entries that already have a problem: a reader that refused one may
    // not have read the rest of it, so its keys are not judged.
    std::vector<std::string> refused;
    // Cuts a problem down to its place: 'objects[3] "ob_b": no sprite' leaves 'objects[3] "ob_b"'.
    // The list is made before the walk, so problems added below do not silence each other.
    for (const std::string& p : problems) refused.push_back(p.substr(0, p.find(": ")));
    auto judged = [&](const std::string& where) {
        for (const std::string& r : refused)
            if (where.rfind(r, 0) == 0 && (where.size() == r.size() || where[r.size()] == '.')) return false;
        return true;
    };
    // Only below known keys: an unknown key's own contents are not looked at.
    struct Walk {
        std::vector<std::string>& problems;
        const decltype(judged)& judge;
        void Object(json_object* o, const std::string& where) {
            // Plain values end here as well, so the caller below can pass on whatever is no list.
            if (!o || !json_object_is_type(o, json_type_object) || t_free->count(o)) return;
            const bool judging = judge(where);
            json_object_object_foreach(o, key, value) {
                // Looks for this very object and key, so a key known in one kind of entry can
                // still be unknown in another.
                if (!t_known->count({o, key})) {
                    if (!judging) continue;
                    problems.push_back((where.empty() ? "manifest" : where) + ": unknown key \"" + key + "\"");
                } else if (IsList(value)) {
                    for (size_t i = 0; i < json_object_array_length(value); ++i) {
                        json_object* item = json_object_array_get_idx(value, i);
                        Object(item, Entry(where, key, i, item));
                    }
                } else {
                    Object(value, where.empty() ? key : where + "." + key);
                }
            }
        }
    };
    Walk{problems, judged}.Object(root, "");
}

}  // namespace kvpack
