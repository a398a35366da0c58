// The manifest's rooms: names resolved (objects, tilesets, compiled code),
// ids checked, defaults filled.
//
//   "rooms": [{"name": "rm_a", "width": .., "height": .., "speed": .., "persistent": ..,
//              "caption": "..", "creation_code": true (kvl_Room_<room>_Create),
//              "enable_views", "clear_viewport_background", "clear_display_buffer",
//              "physics": {"enabled", "gravity": [x, y], "pixels_to_metres"},
//              "views": [{"visible", "view": [x, y, w, h], "port": [x, y, w, h],
//                         "border": [h, v], "speed": [h, v], "follow": "<object>"}],
//              "instances": [{"id", "object", "x", "y", "scale": [x, y], "image_speed",
//                             "image_index", "colour", "angle", "creation_code": true
//                             (kvl_RoomInstance_<id>_Create), "pre_create_code": true
//                             (kvl_RoomInstance_<id>_PreCreate)}],
//              "creation_order": [ids],      (default: the instances in order)
//              "sequences": [sequence indices] (the room's "Sequence" layer),
//              "layers": [{"name", "id", "type": "background" | "instances" | "assets" |
//                          "tilemap" | "plain" | "effect", "depth", "x", "y", "hspeed",
//                          "vspeed", "visible", "effect": {"type", "enabled",
//                          "properties": [{"type": "real" | "colour" | "text" | <number>,
//                          "name", "value"}]}, ...type data}]}]
//   "room_order": ["rm_a", ...]              (default: every room in index order)
// Instance ids are unique in the game (ids without one follow the header's
// last instance id); layer ids are unique in their room (ids without one
// follow the room's largest).
#include <json-c/json.h>

#include <algorithm>
#include <map>
#include <set>

#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest_entry.h"
#include "tools/kvpack/manifest_json.h"
#include "tools/kvpack/room_model.h"

namespace kvpack {

namespace {

using Entry = ManifestEntry;

// Turns the manifest's "rooms" and "room_order" into the Game's room list and header fields, with
// names of objects, tilesets and compiled code resolved to indices. Work runs in two passes: the
// first reads each room with its views, instances and layers and sets aside whatever depends on an
// id, the second hands out missing ids and settles what was set aside. The passes are tied by flat
// lists filled in reading order and walked again in the same order. A bad value adds a problem and
// reading goes on, so one run can report many of them.
std::string Named(const char* list, size_t i, const std::string& name) {
    return std::string(list) + "[" + std::to_string(i) + "]" + (name.empty() ? "" : " \"" + name + "\"");
}

// Holds the state of one read: name lookups built from the game, plus the lists that carry entries
// and flags from reading to AssignIds. Use an instance for a single Read, since those lists are
// never cleared.
class RoomReader {
public:
    // Empty slots are skipped, but the stored value is the slot's position, so indices stay those
    // of the game's own lists. emplace keeps the first index if a name occurs twice. Objects added
    // to the game after this point are not found.
    RoomReader(Game& game, CodeLookup code, const void* codeContext, std::vector<std::string>& problems)
        : m_game(game), m_code(code), m_codeContext(codeContext), m_problems(problems) {
        for (size_t i = 0; i < game.objects.size(); ++i)
            if (game.objects[i]) m_objects.emplace(game.objects[i]->name, int32_t(i));
        for (size_t i = 0; i < game.tilesets.size(); ++i)
            if (game.tilesets[i]) m_tilesets.emplace(game.tilesets[i]->name, int32_t(i));
        // Widened before adding one, so a maximum at the top of a 32-bit range does not wrap.
        m_nextId = int64_t(game.header.maxInstanceId) + 1;
    }

    // AssignIds waits until all rooms are read because instance ids are unique across the game;
    // ReadOrder needs the full list too, to look rooms up by name. m_game.rooms has to be empty on
    // entry: the second pass pairs its filled slots one by one with the entries recorded here.
    void Read(json_object* root) {
        Entry top(root, "", m_problems);
        std::set<std::string> names;
        const auto items = top.List("rooms");
        for (size_t i = 0; i < items.size(); ++i) {
            // A null entry still takes up an index, so with [a, null, b] room b keeps index 2.
            // Nothing is recorded for it in the parallel lists, and AssignIds skips it in the same
            // way.
            if (!items[i] || json_object_is_type(items[i], json_type_null)) {
                m_game.rooms.push_back(std::nullopt);
                continue;
            }
            Entry e(items[i], Named("rooms", i, ""), m_problems);
            const std::string name = e.Text("name").value_or("");
            // The same JSON is wrapped a second time because the name is only known after a first
            // look; problems then read rooms[3] "rm_a" and not just rooms[3].
            Entry room(items[i], Named("rooms", i, name), m_problems);
            // A nameless room is not put into names, so two of them give two "needs a name"
            // problems and no "repeated name". The room is read and stored either way, which keeps
            // the indices of later rooms in place.
            if (name.empty())
                room.Problem("needs a name");
            else if (!names.insert(name).second)
                room.Problem("repeated name");
            m_game.rooms.push_back(ReadRoom(room, name));
        }
        AssignIds();
        ReadOrder(top);
    }

private:
    // An unknown name yields -1, the same value as a field that names no object, so the caller can
    // store the result without a check.
    int32_t Object(const Entry& e, const std::string& name) {
        auto it = m_objects.find(name);
        if (it != m_objects.end()) return it->second;
        e.Problem("no object named " + name);
        return -1;
    }
    // The lookup itself stays silent about a missing name, so the problem is reported here,
    // against the entry that asked for the code.
    int32_t Code(const Entry& e, const std::string& name) {
        const int32_t index = m_code(m_codeContext, name);
        if (index < 0) e.Problem("no compiled code named " + name);
        return index;
    }

    // Adds one element each to m_roomEntries and m_pendingOrder, which lets AssignIds use one
    // counter for both. An early return before either push would shift the entries of all later
    // rooms.
    Room ReadRoom(const Entry& e, const std::string& name) {
        Room r;
        r.name = name;
        r.caption = e.Text("caption");
        e.Set("width", r.width);
        e.Set("height", r.height);
        e.Set("speed", r.speed);
        e.Set("persistent", r.persistent);
        e.Set("enable_views", r.enableViews);
        e.Set("clear_viewport_background", r.clearViewportBackground);
        e.Set("clear_display_buffer", r.clearDisplayBuffer);
        // For a room named "rm_a" this looks up kvl_Room_rm_a_Create. The name is complete
        // already, unlike that of instance code, which has to wait for the id.
        if (e.Number("creation_code", 0)) r.creationCode = Code(e, "kvl_Room_" + name + "_Create");
        if (json_object* p = e.Get("physics")) {
            Entry physics = e.Sub(p, ".physics");
            physics.Set("enabled", r.physics);
            physics.Numbers<float>("gravity", {&r.gravityX, &r.gravityY});
            physics.Set("pixels_to_metres", r.pixToMeters);
        }
        const auto views = e.List("views");
        // Reported once, however many views there are; the extra ones are dropped. Fewer than
        // eight is fine, as WriteRoom pads with default views.
        if (views.size() > 8) e.Problem("a room has at most 8 views");
        for (size_t i = 0; i < views.size() && i < 8; ++i)
            r.views.push_back(ReadView(e.Sub(views[i], Named(".views", i, ""))));
        const auto instances = e.List("instances");
        for (size_t i = 0; i < instances.size(); ++i)
            r.instances.push_back(ReadInstance(e.Sub(instances[i], Named(".instances", i, ""))));
        if (e.Has("sequences")) r.sequences = e.Ints("sequences");
        // Kept back because its ids can only be checked once the instances have theirs. The
        // optional tells an absent list, which means all instances in order, from an explicit [],
        // which leaves the creation order empty.
        m_pendingOrder.push_back(e.Has("creation_order") ? std::optional(e.Ints("creation_order")) : std::nullopt);
        const auto layers = e.List("layers");
        for (size_t i = 0; i < layers.size(); ++i) {
            Entry le = e.Sub(layers[i], Named(".layers", i, ""));
            r.layers.push_back(ReadLayer(e.Sub(layers[i], Named(".layers", i, le.Text("name").value_or("")))));
        }
        m_roomEntries.push_back(e);
        return r;
    }

    // The pointer lists follow the order of the JSON arrays: "view": [0, 0, 320, 240] puts 320
    // into viewWidth and 240 into viewHeight. Without "follow" the view keeps -1 and follows
    // nothing.
    RoomView ReadView(const Entry& e) {
        RoomView v;
        e.Set("visible", v.visible);
        e.Numbers<int32_t>("view", {&v.viewX, &v.viewY, &v.viewWidth, &v.viewHeight});
        e.Numbers<int32_t>("port", {&v.portX, &v.portY, &v.portWidth, &v.portHeight});
        e.Numbers<int32_t>("border", {&v.borderH, &v.borderV});
        e.Numbers<int32_t>("speed", {&v.speedH, &v.speedV});
        if (auto follow = e.Text("follow")) v.follow = Object(e, *follow);
        return v;
    }

    RoomInstance ReadInstance(const Entry& e) {
        RoomInstance i;
        // Zero is the mark for "no id", so an explicit "id": 0 is given a new one as well.
        i.id = e.Has("id") ? int32_t(int64_t(e.Number("id", 0))) : 0;  // 0: assigned later
        if (auto object = e.Text("object"))
            i.object = Object(e, *object);
        else
            e.Problem("needs an object");
        e.Set("x", i.x);
        e.Set("y", i.y);
        e.Numbers<float>("scale", {&i.scaleX, &i.scaleY});
        e.Set("image_speed", i.imageSpeed);
        e.Set("image_index", i.imageIndex);
        e.Set("colour", i.colour);
        e.Set("angle", i.angle);
        // The code names contain the final id, so only the two wishes are noted here. Both lists
        // grow for every instance, even when it has no code, because AssignIds indexes them with
        // the same counter.
        m_instanceCode.push_back({e.Number("creation_code", 0) != 0, e.Number("pre_create_code", 0) != 0});
        m_instanceEntries.push_back(e);
        return i;
    }

    // The position in kTypes plus one is the type number in the file, so the order of the table
    // matters: "tilemap" at position 3 gives 4. An absent type counts as 5, "plain", and so does
    // an unknown one after its problem. A numeric type such as 3 turns into the text "3" and
    // matches none of the names.
    static int32_t LayerType(const Entry& e) {
        static const char* const kTypes[] = {"background", "instances", "assets", "tilemap", "plain", "effect"};
        json_object* v = e.Get("type");
        if (!v) return 5;
        const std::string type = json_object_get_string(v);
        for (int32_t t = 0; t < 6; ++t)
            if (type == kTypes[t]) return t + 1;
        e.Problem("unknown layer type \"" + type + "\"");
        return 5;
    }

    // Runs for a layer of any type that has an "effect" key, not just for type "effect";
    // WriteLayer likewise writes the effect fields ahead of the type's own data.
    void ReadEffect(const Entry& e, Layer& l) {
        l.effectType = e.Text("type");
        if (!l.effectType) e.Problem("an effect needs a type");
        e.Set("enabled", l.effectEnabled);
        const auto props = e.List("properties");
        for (size_t i = 0; i < props.size(); ++i) {
            Entry p = e.Sub(props[i], Named(".properties", i, ""));
            EffectProperty out;
            json_object* type = p.Get("type");
            // Stays empty unless the type is a JSON string, so a number falls through the name
            // tests to the integer branch. A property with a bad type is still added, with type 0,
            // after its problem.
            const std::string kind =
                type && json_object_is_type(type, json_type_string) ? json_object_get_string(type) : "";
            if (kind == "real")
                out.type = 0;
            else if (kind == "colour")
                out.type = 1;
            else if (kind == "text")
                out.type = 2;
            else if (type && json_object_is_type(type, json_type_int))
                out.type = json_object_get_int(type);  // other file types, kept as given
            else
                p.Problem("property type is real, colour, text or a number");
            p.Set("name", out.name);
            p.Set("value", out.value);
            l.properties.push_back(std::move(out));
        }
    }

    // Each element starts as a default T, so whatever fill leaves alone keeps the defaults of
    // room_model.h. The label passed on, such as .tiles[2], places a problem at the exact element.
    template <class T, class F>
    void ReadElements(const Entry& e, const char* key, std::vector<T>& out, F fill) {
        const auto items = e.List(key);
        for (size_t i = 0; i < items.size(); ++i) {
            T item;
            fill(e.Sub(items[i], std::string(".") + key + "[" + std::to_string(i) + "]"), item);
            out.push_back(std::move(item));
        }
    }

    // The two key names are parameters because sprites say "sprite" and "image_index" where
    // sequences say "sequence" and "head", though both end up in the same fields.
    static void ReadSpriteShape(const Entry& s, LayerSprite& out, const char* asset, const char* position) {
        s.Set("name", out.name);
        s.Set(asset, out.asset);
        s.Set("x", out.x);
        s.Set("y", out.y);
        s.Numbers<float>("scale", {&out.scaleX, &out.scaleY});
        s.Set("colour", out.colour);
        s.Set("speed", out.speed);
        s.Set("speed_type", out.speedType);
        s.Set(position, out.position);
        s.Set("angle", out.angle);
    }

    void ReadAssets(const Entry& e, Layer& l) {
        ReadElements(e, "tiles", l.tiles, [](const Entry& t, LayerTile& out) {
            t.Set("x", out.x);
            t.Set("y", out.y);
            t.Set("sprite", out.sprite);
            t.Numbers<int32_t>("region", {&out.left, &out.top, &out.width, &out.height});
            t.Numbers<float>("scale", {&out.scaleX, &out.scaleY});
            t.Set("colour", out.colour);
        });
        ReadElements(e, "sprites", l.sprites,
                     [](const Entry& s, LayerSprite& out) { ReadSpriteShape(s, out, "sprite", "image_index"); });
        ReadElements(e, "sequences", l.sequences,
                     [](const Entry& s, LayerSprite& out) { ReadSpriteShape(s, out, "sequence", "head"); });
        ReadElements(e, "particle_systems", l.particleSystems, [](const Entry& p, LayerParticleSystem& out) {
            p.Set("name", out.name);
            p.Set("instance", out.instance);
            p.Set("system", out.asset);
            p.Set("x", out.x);
            p.Set("y", out.y);
            p.Numbers<float>("scale", {&out.scaleX, &out.scaleY});
            p.Set("colour", out.colour);
            p.Set("angle", out.angle);
        });
        ReadElements(e, "texts", l.texts, [](const Entry& t, LayerText& out) {
            t.Set("name", out.name);
            t.Set("x", out.x);
            t.Set("y", out.y);
            t.Set("font", out.font);
            t.Numbers<float>("scale", {&out.scaleX, &out.scaleY});
            t.Set("angle", out.angle);
            t.Set("colour", out.colour);
            t.Numbers<float>("origin_xy", {&out.originX, &out.originY});
            t.Set("text", out.text);
            t.Set("align_h", out.alignH);
            t.Set("align_v", out.alignV);
            t.Set("char_spacing", out.charSpacing);
            t.Set("line_spacing", out.lineSpacing);
            t.Set("paragraph_spacing", out.paragraphSpacing);
            t.Numbers<float>("frame", {&out.frameWidth, &out.frameHeight});
            t.Set("wrap", out.wrap);
            t.Set("wrap_mode", out.wrapMode);
            t.Set("origin", out.origin);
        });
    }

    // A string is looked up by name, and an unknown one leaves tileSet at -1; anything else is
    // read as the index itself.
    void ReadTileMap(const Entry& e, Layer& l) {
        json_object* set = e.Get("tileset");
        if (set && json_object_is_type(set, json_type_string)) {
            auto it = m_tilesets.find(json_object_get_string(set));
            if (it == m_tilesets.end())
                e.Problem(std::string("no tileset named ") + json_object_get_string(set));
            else
                l.tileSet = it->second;
        } else {
            e.Set("tileset", l.tileSet);
        }
        e.Set("width", l.mapWidth);
        e.Set("height", l.mapHeight);
        // The cast keeps the bits, so cells with the top bit set can be given as negative numbers:
        // -1 becomes 0xFFFFFFFF.
        for (int32_t c : e.Ints("cells")) l.cells.push_back(uint32_t(c));
        // Clamped first, as -4 by -5 would otherwise ask for 20 cells, and multiplied in 64 bits,
        // as 65536 by 65536 does not fit 32. A 20 by 15 map needs exactly 300. The count has to
        // match because the file stores no separate length for the cells.
        const int64_t want = int64_t(std::max(0, l.mapWidth)) * std::max(0, l.mapHeight);
        if (int64_t(l.cells.size()) != want) e.Problem("a tile map needs width x height cells");
    }

    // Leaves an absent id at -1 for AssignIds to fill in. Unlike with instances, 0 is an ordinary
    // layer id here.
    Layer ReadLayer(const Entry& e) {
        Layer l;
        e.Set("name", l.name);
        l.id = e.Has("id") ? int32_t(int64_t(e.Number("id", 0))) : -1;  // -1: assigned later
        l.type = LayerType(e);
        e.Set("depth", l.depth);
        e.Set("x", l.x);
        e.Set("y", l.y);
        e.Set("hspeed", l.hspeed);
        e.Set("vspeed", l.vspeed);
        e.Set("visible", l.visible);
        if (json_object* effect = e.Get("effect")) ReadEffect(e.Sub(effect, ".effect"), l);
        // Only the data of the layer's own type is read: "cells" on a background layer is ignored
        // without a problem. Types 5 and 6 have no data beyond the common fields.
        switch (l.type) {
        case 1:
            if (json_object* b = e.Get("background")) {
                Entry be = e.Sub(b, ".background");
                LayerBackground& out = l.background;
                be.Set("visible", out.visible);
                be.Set("foreground", out.foreground);
                be.Set("sprite", out.sprite);
                be.Set("htiled", out.htiled);
                be.Set("vtiled", out.vtiled);
                be.Set("stretch", out.stretch);
                be.Set("colour", out.colour);
                be.Set("image_index", out.imageIndex);
                be.Set("image_speed", out.imageSpeed);
                be.Set("speed_type", out.speedType);
            }
            break;
        case 2:
            l.instances = e.Ints("instances");
            break;
        case 3:
            ReadAssets(e, l);
            break;
        case 4:
            ReadTileMap(e, l);
            break;
        default:
            break;
        }
        m_layerEntries.push_back(e);
        return l;
    }

    // Instance ids (unique in the game), code names that need the ids, layer
    // ids (unique in their room), and the ids that name instance records.
    void AssignIds() {
        std::map<int32_t, std::string> seen;  // id -> the entry that has it
        // Both counters run on across rooms and are not reset for each one, since the entry lists
        // are flat. They have to advance once per record, whatever else happens to it.
        size_t at = 0, layerAt = 0;
        for (auto& room : m_game.rooms) {
            if (!room) continue;
            for (RoomInstance& i : room->instances) {
                const Entry& e = m_instanceEntries[at];
                if (i.id == 0) i.id = int32_t(m_nextId++);
                // emplace leaves the first owner in place, so seen still names the earlier entry
                // when the message is built.
                if (!seen.emplace(i.id, e.Where()).second)
                    e.Problem("instance id " + std::to_string(i.id) + " repeats that of " + seen[i.id]);
                // Keeps the next id above those met so far. With a header maximum of 100000 and
                // the ids (none), 100010, (none), the instances end up with 100001, 100010 and
                // 100011.
                m_nextId = std::max<int64_t>(m_nextId, int64_t(i.id) + 1);
                // Has to follow the id assignment, since the id is part of the name:
                // kvl_RoomInstance_100001_Create. Reordering instances without ids therefore
                // changes which code they look up.
                const auto [create, preCreate] = m_instanceCode[at];
                const std::string base = "kvl_RoomInstance_" + std::to_string(i.id);
                if (create) i.creationCode = Code(e, base + "_Create");
                if (preCreate) i.preCreateCode = Code(e, base + "_PreCreate");
                ++at;
            }
        }
        const int64_t last = m_nextId - 1;
        // The header's maximum is only ever raised, so ids it already covers are not handed out
        // again.
        if (last > int64_t(m_game.header.maxInstanceId)) m_game.header.maxInstanceId = uint32_t(last);
        size_t roomAt = 0;
        for (auto& room : m_game.rooms) {
            if (!room) continue;
            const Entry& re = m_roomEntries[roomAt];
            // Holds the ids of this room alone, so a creation order or a layer that names an
            // instance of another room is reported.
            std::set<int32_t> records;
            for (const RoomInstance& i : room->instances) records.insert(i.id);
            if (const auto& order = m_pendingOrder[roomAt]) {
                room->creationOrder = *order;
                for (int32_t id : *order)
                    if (!records.count(id))
                        re.Problem("creation order names instance id " + std::to_string(id) + " without a record");
            } else {
                for (const RoomInstance& i : room->instances) room->creationOrder.push_back(i.id);
            }
            // Found before any id is handed out, so new ids start above the explicit ones even
            // when those come later. Ids (none), 4, (none) become 5, 4, 6; a room without any
            // explicit id gets 0, 1, 2.
            int32_t nextLayer = 0;
            for (const Layer& l : room->layers) nextLayer = std::max(nextLayer, l.id + 1);
            std::map<int32_t, size_t> layerIds;
            for (Layer& l : room->layers) {
                const Entry& le = m_layerEntries[layerAt++];
                if (l.id < 0) l.id = nextLayer++;
                if (!layerIds.emplace(l.id, 0).second)
                    le.Problem("layer id " + std::to_string(l.id) + " repeats in the room");
                for (int32_t id : l.instances)
                    if (!records.count(id))
                        le.Problem("instance id " + std::to_string(id) + " has no record in the room");
            }
            ++roomAt;
        }
    }

    // An order in the manifest replaces the header's. Without one, an order the header already has
    // is kept, and only an empty one is filled with the rooms in index order, empty slots left
    // out.
    void ReadOrder(const Entry& top) {
        if (top.Has("room_order")) {
            m_game.header.roomOrder.clear();
            const auto order = top.List("room_order");
            for (size_t i = 0; i < order.size(); ++i) {
                const std::string name = json_object_get_string(order[i]);
                int32_t index = -1;
                for (size_t r = 0; r < m_game.rooms.size(); ++r)
                    if (m_game.rooms[r] && m_game.rooms[r]->name == name) index = int32_t(r);
                // Sub is given no JSON here; the entry exists only to put a label such as
                // room_order[2] "rm_x" on the problem.
                if (index < 0) top.Sub(nullptr, Named("room_order", i, name)).Problem("no room named " + name);
                m_game.header.roomOrder.push_back(index);
            }
        } else if (m_game.header.roomOrder.empty()) {
            for (size_t r = 0; r < m_game.rooms.size(); ++r)
                if (m_game.rooms[r]) m_game.header.roomOrder.push_back(int32_t(r));
        }
    }

    Game& m_game;
    CodeLookup m_code;
    const void* m_codeContext;
    std::vector<std::string>& m_problems;
    std::map<std::string, int32_t> m_objects, m_tilesets;
    // The next free instance id. The constructor replaces the initial value with one taken from
    // the header.
    int64_t m_nextId = 100001;
    // Parallel to the rooms, instances and layers read, in order.
    std::vector<Entry> m_roomEntries, m_instanceEntries, m_layerEntries;
    // Per instance: whether it has creation code, then whether it has pre-create code.
    std::vector<std::pair<bool, bool>> m_instanceCode;
    // Per room that is not null; nullopt where the manifest gives no "creation_order".
    std::vector<std::optional<std::vector<int32_t>>> m_pendingOrder;
};

}  // namespace

// The reader lives for this one call. Rooms with problems stay in the game, and nothing is
// returned, so the caller has to look at problems to learn whether the read went well.
void ReadRooms(json_object* root, Game& game, CodeLookup code, const void* codeContext,
               std::vector<std::string>& problems) {
    RoomReader(game, code, codeContext, problems).Read(root);
}

}  // namespace kvpack
