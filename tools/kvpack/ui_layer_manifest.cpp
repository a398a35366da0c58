// The manifest's UI layers and the UILR chunk (ui_layer_manifest.h).
#include "tools/kvpack/ui_layer_manifest.h"

#include <json-c/json.h>

#include <cstdlib>
#include <set>
#include <tuple>

#include "tools/kvpack/image_writer.h"
#include "tools/kvpack/manifest_entry.h"

namespace kvpack {

namespace {

using Entry = ManifestEntry;

// Turns one manifest layer into a record, going down through nested panels by way of Children and
// Node. Mistakes are reported through the entry and reading goes on, so one run can list several
// of them; a record may therefore hold unusable values, and callers have to look at the problems
// before using it.
class UIReader {
public:
    UIReader(UICodeLookup code, const void* context) : m_code(code), m_context(context) {}

    // A layer is a container like a panel: it shares Style and Children with Node but has no size,
    // position or margin of its own.
    UILayerRecord Layer(const Entry& e) {
        UILayerRecord l;
        l.name = e.Text("name").value_or("");
        if (l.name.empty()) e.Problem("needs a name");
        const std::string space = e.Text("draw_space").value_or("gui");
        if (space == "gui")
            l.drawSpace = 1;
        else if (space == "view")
            l.drawSpace = 2;
        else
            e.Problem("\"draw_space\" is \"gui\" or \"view\", not \"" + space + "\"");
        e.Set("visible", l.visible);
        Style(e, l.style);
        l.children = Children(e);
        return l;
    }

private:
    // A flex value: a number (points), "N%" (percent), "auto", or null (undefined).
    void Value(const Entry& e, json_object* v, const std::string& key, UIFlexValue& out) {
        if (!v) return;
        if (json_object_is_type(v, json_type_null)) {
            out = {0, 0};
        } else if (json_object_is_type(v, json_type_int) || json_object_is_type(v, json_type_double)) {
            // The second member is the unit: 0 undefined, 1 points, 2 percent, 3 auto. Value in
            // the writer stores the number as is, so the codes are part of the file format.
            out = {float(json_object_get_double(v)), 1};
        } else if (json_object_is_type(v, json_type_string)) {
            const std::string t = json_object_get_string(v);
            char* end = nullptr;
            // The number must be followed by exactly "%": "50%" leaves "%" and gives {50, 2}. "50"
            // leaves nothing and "50 %" leaves " %", so both are refused, and a lone "%" fails
            // because no digits were read.
            const double number = std::strtod(t.c_str(), &end);
            if (t == "auto")
                out = {0, 3};
            else if (end != t.c_str() && std::string(end) == "%")
                out = {float(number), 2};
            else
                e.Problem("\"" + key + "\" is a number, \"N%\", \"auto\" or null, not \"" + t + "\"");
        } else {
            e.Problem("\"" + key + "\" is a number, \"N%\", \"auto\" or null");
        }
    }
    void Value(const Entry& e, const char* key, UIFlexValue& out) { Value(e, e.Get(key), key, out); }
    // Four flex values: left, right, top, bottom.
    void Edges(const Entry& e, const char* key, UIFlexValue (&out)[4]) {
        json_object* v = e.Get(key);
        if (!v) return;
        // A list of any other length is refused whole, so no edge is set from it.
        if (!json_object_is_type(v, json_type_array) || json_object_array_length(v) != 4) {
            e.Problem(std::string("\"") + key + "\" lists four values: left, right, top, bottom");
            return;
        }
        // One bad value is reported and the other edges are still read.
        for (size_t i = 0; i < 4; ++i) Value(e, json_object_array_get_idx(v, i), key, out[i]);
    }

    // Used for layers and panels alike, so a key added here is accepted by both and needs a
    // matching field in the writer's Style.
    void Style(const Entry& e, UIContainerStyle& s) {
        e.Set("align_items", s.alignItems);
        e.Set("flex_direction", s.flexDirection);
        e.Set("flex_wrap", s.flexWrap);
        e.Set("align_content", s.alignContent);
        e.Set("row_gap", s.rowGap);
        e.Set("column_gap", s.columnGap);
        Edges(e, "padding", s.padding);
        e.Set("justify_content", s.justifyContent);
        e.Set("direction", s.direction);
    }

    // Keeps the manifest order, which is also the order in the file. Node calls back here only for
    // panels, so a "children" list under another type is not read.
    std::vector<UINode> Children(const Entry& e) {
        std::vector<UINode> out;
        const auto items = e.List("children");
        for (size_t i = 0; i < items.size(); ++i)
            out.push_back(Node(e.Sub(items[i], ".children[" + std::to_string(i) + "]")));
        return out;
    }

    UINode Node(const Entry& e) {
        UINode n;
        const std::string type = e.Text("type").value_or("");
        // The kind is the position plus one: panel 1, instance 3, sequence 4, sprite 5, text 6.
        // The empty text holds the place of kind 2, so removing it would shift the kinds after it.
        static const char* const kTypes[] = {"panel", "", "instance", "sequence", "sprite", "text"};
        n.kind = 0;
        // The test for an empty table text keeps a missing type, read as "", from matching the gap
        // and becoming kind 2.
        for (int k = 0; k < 6; ++k)
            if (*kTypes[k] && type == kTypes[k]) n.kind = k + 1;
        if (n.kind == 0) {
            e.Problem("\"type\" is \"panel\", \"instance\", \"sequence\", \"sprite\" or \"text\", not \"" + type + "\"");
            // The node becomes an empty panel and its other keys are not read, so an unknown type
            // causes one problem instead of a series.
            n.kind = 1;
            return n;
        }
        if (n.kind == 1) {
            n.name = e.Text("name");
            Value(e, "width", n.width);
            Value(e, "height", n.height);
            Value(e, "min_width", n.minWidth);
            Value(e, "min_height", n.minHeight);
            Value(e, "max_width", n.maxWidth);
            Value(e, "max_height", n.maxHeight);
            Edges(e, "position", n.position);
            Edges(e, "margin", n.margin);
            e.Set("clip_content", n.clipContent);
            e.Set("position_type", n.positionType);
            e.Set("align_self", n.alignSelf);
            e.Set("flex_grow", n.flexGrow);
            e.Set("flex_shrink", n.flexShrink);
            Style(e, n.style);
            n.children = Children(e);
            return n;
        }
        e.Set("visible", n.visible);
        e.Set("anchor", n.anchor);
        // The value is reported but kept, not clamped.
        if (n.anchor < 0 || n.anchor > 9) e.Problem("\"anchor\" is 0 to 9");
        e.Set("stretch_width", n.stretchWidth);
        e.Set("stretch_height", n.stretchHeight);
        e.Set("tile_h", n.tileH);
        e.Set("tile_v", n.tileV);
        e.Set("keep_aspect", n.keepAspect);
        e.Set("x", n.x);
        e.Set("y", n.y);
        e.Numbers<float>("scale", {&n.scaleX, &n.scaleY});
        e.Set("colour", n.colour);
        e.Set("angle", n.angle);
        // The same field holds an object, sequence, sprite or font index depending on the kind.
        // Panels have already returned, so the last case is text.
        const char* asset = n.kind == 3 ? "object" : n.kind == 4 ? "sequence" : n.kind == 5 ? "sprite" : "font";
        e.Set(asset, n.asset);  // none: -1
        if (n.kind == 3) {
            e.Set("id", n.id);
            e.Set("image_speed", n.speed);
            e.Set("image_index", n.imageIndex);
            // Both code keys follow the same steps and differ only in the suffix and the field
            // that takes the result.
            for (auto [key, suffix, out] : {std::tuple{"creation_code", "_Create", &n.creationCode},
                                            std::tuple{"pre_create_code", "_PreCreate", &n.preCreateCode}}) {
                // The key is a switch: 0 or no value means the instance has no such code.
                if (!e.Number(key, 0)) continue;
                if (n.id < 0) {
                    e.Problem(std::string("\"") + key + "\" needs the instance's \"id\"");
                    continue;
                }
                // The name has to match the compiled code's name exactly: id 12 with
                // "creation_code" looks up "kvl_RoomInstance_12_Create".
                const std::string name = "kvl_RoomInstance_" + std::to_string(n.id) + suffix;
                *out = m_code(m_context, name);
                // A negative lookup result means not found, and it stays in the field.
                if (*out < 0) e.Problem("no compiled code named " + name);
            }
            return n;
        }
        if (n.kind == 6) {
            // A missing text becomes an empty one, while the name below stays optional and can be
            // absent.
            n.text = e.Text("text").value_or("");
            e.Numbers<float>("origin_xy", {&n.originX, &n.originY});
            e.Set("alignment", n.alignment);
            e.Set("char_spacing", n.charSpacing);
            e.Set("line_spacing", n.lineSpacing);
            e.Set("paragraph_spacing", n.paragraphSpacing);
            e.Numbers<float>("frame", {&n.frameWidth, &n.frameHeight});
            e.Set("wrap", n.wrap);
            e.Set("wrap_mode", n.wrapMode);
            e.Set("origin", n.origin);
            n.name = e.Text("name");
            return n;
        }
        n.name = e.Text("name");
        e.Set("speed", n.speed);
        e.Set("speed_type", n.speedType);
        // One field serves two keys: the start position of a sequence or the image index of a
        // sprite. The writer stores it as a float for both.
        e.Set(n.kind == 4 ? "head" : "image_index", n.position2);
        return n;
    }

    UICodeLookup m_code;
    // Only handed back to m_code, never looked into. It has to stay valid as long as the reader is
    // used.
    const void* m_context;
};

void Value(ImageWriter& w, const UIFlexValue& v) {
    w.F32(v.value);
    w.I32(v.unit);
}

// Takes 64 bytes: four integers, two gaps, four edges of 8 bytes and two integers. Layers and
// panels embed it inline, so a change of size moves what follows it in both.
void Style(ImageWriter& w, const UIContainerStyle& s) {
    w.I32(s.alignItems);
    w.I32(s.flexDirection);
    w.I32(s.flexWrap);
    w.I32(s.alignContent);
    w.F32(s.rowGap);
    w.F32(s.columnGap);
    for (const UIFlexValue& v : s.padding) Value(w, v);
    w.I32(s.justifyContent);
    w.I32(s.direction);
}

// These seven words close each node that isn't a panel, whatever its kind.
void Placement(ImageWriter& w, const UINode& n) {
    for (int32_t f : {n.visible, n.anchor, n.stretchWidth, n.stretchHeight, n.tileH, n.tileV, n.keepAspect}) w.I32(f);
}

// Declared ahead because WriteChildren and WriteNode call each other.
uint32_t WriteNode(ImageWriter& w, const UINode& n);

// The children's offsets at `slots`, each child written after the last.
void WriteChildren(ImageWriter& w, uint32_t slots, const std::vector<UINode>& children) {
    // The child is written before its slot is patched, since the address comes from WriteNode's
    // result. The slots must already be reserved by the parent. Each child brings its whole
    // subtree with it, so the next one starts after all of it.
    for (size_t i = 0; i < children.size(); ++i) w.Patch(slots + uint32_t(4 * i), WriteNode(w, children[i]));
}

// Returns where the node starts, for the parent's slot. A panel is its kind, the offset of its
// data, the child count, the child slots, the data and then the children. With two children the
// slots are at 12 and 16 from the start and the data at 20.
uint32_t WriteNode(ImageWriter& w, const UINode& n) {
    const uint32_t at = w.Here();
    w.I32(n.kind);
    if (n.kind == 1) {
        const uint32_t data = w.Reserve();
        w.U32(uint32_t(n.children.size()));
        const uint32_t slots = w.Here();
        w.Zeros(4 * n.children.size());
        // Has to come after the slots and before the first field of the data, because the offset
        // taken is the current position.
        w.Patch(data, w.Here());
        w.Str(n.name);
        for (const UIFlexValue* v : {&n.width, &n.height, &n.minWidth, &n.minHeight, &n.maxWidth, &n.maxHeight})
            Value(w, *v);
        for (const UIFlexValue& v : n.position) Value(w, v);
        w.I32(n.clipContent);
        w.I32(n.positionType);
        w.I32(n.alignSelf);
        for (const UIFlexValue& v : n.margin) Value(w, v);
        w.F32(n.flexGrow);
        w.F32(n.flexShrink);
        Style(w, n.style);
        // Runs last so that no child lands in the middle of the panel's own data.
        WriteChildren(w, slots, n.children);
        return at;
    }
    // The zeros take the places of the data offset and the child count, so each node starts with
    // the same three words.
    w.U32(0);  // elements have no data record and no children
    w.U32(0);
    // The field order differs by kind: an instance has no name and starts with its position, text
    // puts the position before the asset, and sequences and sprites put the asset first. These
    // lists can't be merged without changing the file.
    if (n.kind == 3) {
        for (int32_t f : {n.x, n.y, n.asset, n.id, n.creationCode}) w.I32(f);
        w.F32(n.scaleX);
        w.F32(n.scaleY);
        w.F32(n.speed);
        w.I32(n.imageIndex);
        w.U32(n.colour);
        w.F32(n.angle);
        w.I32(n.preCreateCode);
    } else if (n.kind == 6) {
        w.Str(n.name);
        for (int32_t f : {n.x, n.y, n.asset}) w.I32(f);
        w.F32(n.scaleX);
        w.F32(n.scaleY);
        w.F32(n.angle);
        w.U32(n.colour);
        w.F32(n.originX);
        w.F32(n.originY);
        // Wrapped so that an empty text is still passed as a text, unlike a name that is absent.
        w.Str(std::optional<std::string>(n.text));
        w.I32(n.alignment);
        for (float f : {n.charSpacing, n.lineSpacing, n.paragraphSpacing, n.frameWidth, n.frameHeight}) w.F32(f);
        for (int32_t f : {n.wrap, n.wrapMode, n.origin}) w.I32(f);
    } else {
        w.Str(n.name);
        for (int32_t f : {n.asset, n.x, n.y}) w.I32(f);
        w.F32(n.scaleX);
        w.F32(n.scaleY);
        w.U32(n.colour);
        w.F32(n.speed);
        w.I32(n.speedType);
        w.F32(n.position2);
        w.F32(n.angle);
    }
    Placement(w, n);
    return at;
}

}  // namespace

// Adds one record per manifest item, even for faulty ones, so positions in the output follow the
// manifest.
void ReadUILayers(json_object* root, std::vector<UILayerRecord>& out, UICodeLookup code, const void* codeContext,
                  std::vector<std::string>& problems) {
    Entry top(root, "", problems);
    UIReader reader(code, codeContext);
    std::set<std::string> names;
    const auto items = top.List("ui_layers");
    for (size_t i = 0; i < items.size(); ++i) {
        Entry first(items[i], "ui_layers[" + std::to_string(i) + "]", problems);
        // The item is opened twice: first only to learn its name, then with the name in its label,
        // so problems read like ui_layers[0] "hud".
        const std::string name = first.Text("name").value_or("");
        Entry e(items[i], "ui_layers[" + std::to_string(i) + "]" + (name.empty() ? "" : " \"" + name + "\""), problems);
        // Unnamed layers are left out of this check, as Layer reports them itself.
        if (!name.empty() && !names.insert(name).second) e.Problem("repeated name");
        out.push_back(reader.Layer(e));
    }
}

void WriteUILayers(ImageWriter& w, const std::vector<UILayerRecord>& layers) {
    w.BeginChunk("UILR");
    w.U32(uint32_t(layers.size()));
    const uint32_t roots = w.Here();
    // Room for all layer offsets is made first, because a layer's address is known only once the
    // layers before it are written.
    w.Zeros(4 * layers.size());
    for (size_t i = 0; i < layers.size(); ++i) {
        const UILayerRecord& l = layers[i];
        w.Patch(roots + uint32_t(4 * i), w.Here());
        // A layer starts like a node, with kind 0 where nodes have 1 or 3 to 6, then the data
        // offset, child count and slots.
        w.I32(0);
        const uint32_t data = w.Reserve();
        w.U32(uint32_t(l.children.size()));
        const uint32_t slots = w.Here();
        w.Zeros(4 * l.children.size());
        w.Patch(data, w.Here());
        w.Str(std::optional<std::string>(l.name));
        w.I32(l.drawSpace);
        w.I32(l.visible);
        Style(w, l.style);
        // The children follow the layer's data, and the next layer starts after its whole tree.
        WriteChildren(w, slots, l.children);
    }
    w.EndChunk();
}

}  // namespace kvpack
