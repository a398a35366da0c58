#pragma once
// Small bytecode programs written from C++: values built from numbers,
// texts, variables and built-in calls, and steps that print a value (with
// the line the program must print for it), keep it in a variable of the
// instance, or drop it. A row is an object whose create event (and, when
// given, its step, draw, user and later events) runs its steps; a game is a
// room of one instance per row, written with kvpack as a data file the
// program runs.
//
// Each event first prints "== <row>" so the printed lines can be told
// apart by row; Lines() gathers them back.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_manifest.h"
#include "tools/kvpack/game_model.h"
#include "tools/kvpack/manifest.h"

namespace famtest {

// A value left on the stack (kvasm text).
struct Value {
    std::string code;
};

inline std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out + "\"";
}

inline Value Num(double v) {
    std::ostringstream s;
    s.precision(17);
    s << "push.d " << v << "\nconv.d.v\n";
    return {s.str()};
}
inline Value Str(const std::string& text) { return {"push.s " + Quote(text) + "\nconv.s.v\n"}; }
// A variable of the running instance.
inline Value Var(const std::string& name) { return {"push.v self." + name + "\n"}; }
// A built-in variable (room_width, fps ...).
inline Value Builtin(const std::string& name) { return {"push.v builtin." + name + "\n"}; }
inline Value Call(const std::string& function, const std::vector<Value>& args = {}) {
    std::string code;
    // The last argument goes first: the first is on top when called.
    for (auto a = args.rbegin(); a != args.rend(); ++a) code += a->code;
    return {code + "call.i " + function + " " + std::to_string(args.size()) + "\n"};
}

// a <op> b as a bool; op: lt le eq ne ge gt.
inline Value Compare(const Value& a, const std::string& op, const Value& b) {
    return {a.code + b.code + "set.v.v " + op + "\nconv.b.v\n"};
}
inline Value Add(const Value& a, const Value& b) { return {a.code + b.code + "add.v.v\n"}; }
// A member of a struct (variable_struct_get).
inline Value Member(const Value& st, const std::string& name) { return Call("variable_struct_get", {st, Str(name)}); }

// One step of an event; `expect` is the line it prints, when it prints.
struct Step {
    std::string code;
    std::optional<std::string> expect;
};

// Prints `v` as "| <text>" (show_debug_message with a format, so lines of
// the runtime's own are told apart); the program must print `text`.
inline Step Print(const Value& v, const std::string& text) {
    return {Call("show_debug_message", {Str("| {0}"), v}).code + "popz.v\n", text};
}
// self.name = v.
inline Step Let(const std::string& name, const Value& v) { return {v.code + "pop.v.v self." + name + "\n", {}}; }
// Evaluates v and drops it.
inline Step Do(const Value& v) { return {v.code + "popz.v\n", {}}; }

// The steps run only when `condition` is true (their lines are expected:
// the row states that the condition holds once).
inline Step If(const Value& condition, const std::vector<Step>& steps) {
    static int s_labels = 0;
    const std::string skip = "kv_if" + std::to_string(s_labels++);
    Step s{condition.code + "conv.v.b\nbf " + skip + "\n", {}};
    std::string expect;
    for (const Step& inner : steps) {
        s.code += inner.code;
        if (inner.expect) expect += (expect.empty() ? "" : "\n") + *inner.expect;
    }
    s.code += skip + ":\n";
    if (!expect.empty()) s.expect = expect;
    return s;
}

// An event of a row after the first frame: its type's name in the data
// file ("Alarm", "Other" ...), its subtype and its steps, which begin by
// printing the row's marker.
struct Event {
    std::string type;
    int subtype = 0;
    std::vector<Step> steps;
};

struct Row {
    std::string name;  // shown in "== <name>" and in failures
    std::vector<Step> create;
    std::vector<Step> step = {};              // run once, in the first step
    std::vector<Step> draw = {};              // the draw event (every frame; prints only in the first)
    std::vector<Step> user0 = {};             // user event 0 (run inline: no marker)
    std::vector<Event> events = {};           // their lines expected in this order
    std::vector<std::string> elsewhere = {};  // printed by scripts under the row's marker, last
};

// A script of the game: its name and its kvasm body (arguments are
// outer.0, outer.1 ...).
struct Script {
    std::string name, body;
};

// The object every game has before the rows' objects (index 0): no
// events, a sprite when the game has one.
inline constexpr const char* kPlainObject = "ob_plain";
inline Value PlainObject() { return Num(0); }

// The lines a row must print, in order.
inline std::vector<std::string> Expected(const Row& row) {
    std::vector<std::string> lines;
    auto add = [&](const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            if (!s.expect) continue;
            // An If's lines are joined by line feeds.
            for (size_t at = 0;;) {
                const size_t end = s.expect->find('\n', at);
                lines.push_back(s.expect->substr(at, end - at));
                if (end == std::string::npos) break;
                at = end + 1;
            }
        }
    };
    for (const auto* steps : {&row.create, &row.user0, &row.step, &row.draw}) add(*steps);
    for (const Event& e : row.events) add(e.steps);
    lines.insert(lines.end(), row.elsewhere.begin(), row.elsewhere.end());
    return lines;
}

// The code name of a row's event.
inline std::string ObjectName(size_t index) { return "ob_row" + std::to_string(index); }

namespace detail {

inline std::string Marker(const Row& row) {
    return Call("show_debug_message", {Str("== " + row.name)}).code + "popz.v\n";
}
// An event body that runs once: self.<flag> starts at 0 in the create event.
// `label` is unique in the listing.
inline std::string Once(const std::string& flag, const std::string& label, const std::string& body) {
    return "push.v self." + flag + "\npush.d 0\nconv.d.v\nset.v.v eq\nbf " + label +
           "\npush.d 1\nconv.d.v\npop.v.v self." + flag + "\n" + body + label + ":\n";
}

inline std::string Body(const std::vector<Step>& steps) {
    std::string code;
    for (const Step& s : steps) code += s.code;
    return code;
}

}  // namespace detail

// The kvasm listing of the rows' events.
inline std::string Listing(const std::vector<Row>& rows, const std::vector<Script>& scripts) {
    std::string text;
    for (const Script& sc : scripts) text += ".entry kvl_Script_" + sc.name + "\n" + sc.body + "\n";
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const std::string object = ObjectName(i);
        text += ".entry kvl_Object_" + object + "_Create_0\n";
        text += "push.d 0\nconv.d.v\npop.v.v self.kv_stepped\npush.d 0\nconv.d.v\npop.v.v self.kv_drawn\n";
        text += detail::Marker(r) + detail::Body(r.create) + "exit\n";
        if (!r.user0.empty()) text += ".entry kvl_Object_" + object + "_Other_10\n" + detail::Body(r.user0) + "exit\n";
        for (const Event& e : r.events)
            text += ".entry kvl_Object_" + object + "_" + e.type + "_" + std::to_string(e.subtype) + "\n" +
                    detail::Marker(r) + detail::Body(e.steps) + "exit\n";
        if (!r.step.empty())
            text += ".entry kvl_Object_" + object + "_Step_0\n" +
                    detail::Once("kv_stepped", object + "_stepped", detail::Marker(r) + detail::Body(r.step)) +
                    "exit\n";
        if (!r.draw.empty()) {
            // Drawing steps run every frame; the marker and the printing
            // steps only in the first.
            std::string body = detail::Once("kv_drawn", object + "_drawn", detail::Marker(r));
            int label = 0;
            for (const Step& d : r.draw) {
                if (!d.expect) {
                    body += d.code;
                    continue;
                }
                const std::string skip = object + "_quiet" + std::to_string(label++);
                body +=
                    "push.v self.kv_drawn\npush.d 1\nconv.d.v\nset.v.v eq\nbf " + skip + "\n" + d.code + skip + ":\n";
            }
            body += "push.d 2\nconv.d.v\npop.v.v self.kv_drawn\n";
            text += ".entry kvl_Object_" + object + "_Draw_0\n" + body + "exit\n";
        }
    }
    return text;
}

// The manifest's objects and room for the rows (the listing at `listing`);
// `extra` is inserted among the manifest's members (sprites, fonts ...).
inline std::string Manifest(const std::vector<Row>& rows, const std::vector<Script>& scripts,
                            const std::string& listing, int width, int height, const std::string& extra,
                            int plainSprite) {
    std::string objects, instances, ids, scriptList;
    for (const Script& sc : scripts)
        scriptList += std::string(scriptList.empty() ? "" : ", ") + R"({"name": ")" + sc.name + "\"}";
    for (size_t i = 0; i < rows.size(); ++i) {
        std::string events = R"({"event": "Create"})";
        if (!rows[i].step.empty()) events += R"(, {"event": "Step", "subtype": 0})";
        if (!rows[i].draw.empty()) events += R"(, {"event": "Draw", "subtype": 0})";
        if (!rows[i].user0.empty()) events += R"(, {"event": "Other", "subtype": 10})";
        for (const Event& e : rows[i].events)
            events += R"(, {"event": ")" + e.type + R"(", "subtype": )" + std::to_string(e.subtype) + "}";
        const std::string sep = i ? ", " : "";
        objects += sep + R"({"name": ")" + ObjectName(i) + R"(", "visible": true, "events": [)" + events + "]}";
        const std::string id = std::to_string(100001 + i);
        instances += sep + R"({"id": )" + id + R"(, "object": ")" + ObjectName(i) + R"("})";
        ids += sep + id;
    }
    objects = R"({"name": ")" + std::string(kPlainObject) + R"(", "sprite": {"raw": )" + std::to_string(plainSprite) + "}}" +
              (rows.empty() ? "" : ", ") + objects;
    const std::string size = "\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height);
    return R"({"header": {"name": "Families", "display_name": "Families", )" + size +
           R"(, "speed": 60}, "code_names": [], "bytecode": {"listings": [)" + Quote(listing) + "]}, " + extra +
           R"("scripts": [)" + scriptList + R"(], "objects": [)" + objects +
           R"(], "rooms": [{"name": "rm_families", )" + size + R"(, "speed": 60, "instances": [)" + instances +
           R"(], "layers": [{"name": "Instances", "type": "instances", "depth": 0, "instances": [)" + ids + "]}]}]}";
}

// Writes the listing and the data file of the rows as <stem>.kvasm and
// <stem>.ios; returns the data file's path.
// `extra` holds further members of the manifest, each followed by ", "
// (sprites ...); the plain object takes sprite `plainSprite` (-1: none).
struct GameSpec {
    std::vector<Row> rows;
    std::vector<Script> scripts = {};
    int width = 64, height = 48;
    std::string extra = "";
    int plainSprite = -1;
};

inline std::string WriteGame(const GameSpec& g, const std::string& stem) {
    const std::string listing = stem + ".kvasm", game = stem + ".ios";
    std::ofstream(listing) << Listing(g.rows, g.scripts);
    const std::vector<uint8_t> image = kvpack::WriteGame(
        kvtest::ReadTestManifest(Manifest(g.rows, g.scripts, listing, g.width, g.height, g.extra, g.plainSprite), "."));
    FILE* f = std::fopen(game.c_str(), "wb");
    EXPECT_TRUE(f) << game;
    if (!f) return game;
    EXPECT_EQ(std::fwrite(image.data(), 1, image.size(), f), image.size()) << game;
    std::fclose(f);
    return game;
}

// The values printed ("| " lines) after each "== <row>" marker, up to the
// next marker; a row's sections are joined in order.
inline std::map<std::string, std::vector<std::string>> Lines(const std::vector<std::string>& output) {
    std::map<std::string, std::vector<std::string>> rows;
    std::vector<std::string>* current = nullptr;
    for (const std::string& line : output) {
        if (line.compare(0, 3, "== ") == 0) {
            current = &rows[line.substr(3)];
            continue;
        }
        if (current && line.compare(0, 2, "| ") == 0) current->push_back(line.substr(2));
    }
    return rows;
}

}  // namespace famtest
