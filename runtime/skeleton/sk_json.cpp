// The skeleton reader: the JSON export of a skeleton (bones, slots, skins with
// their attachments, events and animations) into spSkeletonData, checked
// whole (K1). IK, path and transform constraints are read past.
#include <json-c/json.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>

#include "runtime/skeleton/sk_runtime.h"

namespace {

// Carries a read error from any depth of the reader up to spSkeletonJson_readSkeletonDataLength,
// which stores its text in json->error and drops the half-built data.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Being noreturn lets Named and ReadAttachment end in a Fail call without a value to return.
[[noreturn]] void Fail(const std::string& what) { throw ReadError(what); }

// json-c represents a JSON null as a null pointer, so a key set to null looks the same as a
// missing key. The result is borrowed from the tree and must not be released by the caller.
json_object* Get(json_object* o, const char* key) {
    json_object* v = nullptr;
    if (o && json_object_is_type(o, json_type_object) && json_object_object_get_ex(o, key, &v)) return v;
    return nullptr;
}

bool IsNumber(json_object* v) {
    return v && (json_object_is_type(v, json_type_double) || json_object_is_type(v, json_type_int));
}

// A missing key gives the fallback, but a value of the wrong type fails the read; the text "1" is
// not taken as a number. The 1e30 limit lies well below the largest float, so the narrowing cast
// cannot overflow.
float Num(json_object* o, const char* key, float fallback) {
    json_object* v = Get(o, key);
    if (!v || json_object_is_type(v, json_type_null)) return fallback;
    if (!IsNumber(v)) Fail(std::string("\"") + key + "\" is not a number");
    const double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > 1e30) Fail(std::string("\"") + key + "\" is out of range");
    return float(d);
}

// The counterpart of Num for array elements, where there is no fallback: a null element fails as
// not being a number.
float NumOf(json_object* v) {
    if (!IsNumber(v)) Fail("array element is not a number");
    const double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > 1e30) Fail("array element is out of range");
    return float(d);
}

// `present` turns true only for a real string, even an empty one, so callers can tell "" from a
// missing key. A null fallback reads as "". The length comes from json-c, so zero characters
// inside the text survive.
std::string Str(json_object* o, const char* key, const char* fallback, bool* present = nullptr) {
    json_object* v = Get(o, key);
    if (present) *present = v && json_object_is_type(v, json_type_string);
    if (!v || json_object_is_type(v, json_type_null)) return fallback ? fallback : "";
    if (!json_object_is_type(v, json_type_string)) Fail(std::string("\"") + key + "\" is not a string");
    return std::string(json_object_get_string(v), size_t(json_object_get_string_len(v)));
}

// Unlike Num and Str, a value of another type does not fail the read; it gives the fallback.
bool Bool(json_object* o, const char* key, bool fallback) {
    json_object* v = Get(o, key);
    return v && json_object_is_type(v, json_type_boolean) ? json_object_get_boolean(v) : fallback;
}

// Null means the key is absent, which callers treat as an empty list; a value of another type is
// an error.
json_object* Array(json_object* o, const char* key) {
    json_object* v = Get(o, key);
    if (!v) return nullptr;
    if (!json_object_is_type(v, json_type_array)) Fail(std::string("\"") + key + "\" is not an array");
    return v;
}

std::vector<float> Floats(json_object* o, const char* key) {
    std::vector<float> out;
    if (json_object* a = Array(o, key)) {
        const size_t n = json_object_array_length(a);
        // The cap of 4194304 elements is checked before the reserve, so an overlong array fails
        // before memory is set aside for it.
        if (n > (1u << 22)) Fail(std::string("\"") + key + "\" is too long");
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) out.push_back(NumOf(json_object_array_get_idx(a, i)));
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "RRGGBB" or "RRGGBBAA".
spColor Colour(const std::string& text, bool withAlpha) {
    const size_t need = withAlpha ? 8 : 6;
    // Longer text is accepted and the surplus ignored, so an eight-digit colour can be read
    // without its alpha.
    if (text.size() < need) Fail("colour \"" + text + "\" is too short");
    // The fourth part keeps its 1 when no alpha is read, which makes the colour opaque.
    float parts[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < need / 2; ++i) {
        const int hi = HexDigit(text[2 * i]), lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) Fail("colour \"" + text + "\" is not hexadecimal");
        // Each pair of digits is one byte scaled to 0..1: "FF8000" gives 1, 128/255 (about 0.5)
        // and 0.
        parts[i] = float(hi * 16 + lo) / 255.0f;
    }
    return spColor{parts[0], parts[1], parts[2], parts[3]};
}

// The value a name stands for in `table`; an unknown name fails the read.
template <class E>
E Named(const std::string& name, const char* what, std::initializer_list<std::pair<const char*, E>> table) {
    for (const auto& [key, value] : table)
        if (name == key) return value;
    Fail(std::string("unknown ") + what + ": " + name);
}

// The position found doubles as the item's index, as bones and slots are stored in the order they
// are numbered. A linear search; -1 when the name is absent.
template <class T>
int IndexOf(const std::vector<std::unique_ptr<T>>& items, const std::string& name) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i]->name == name) return int(i);
    return -1;
}

// A linked mesh waiting for its parent. ReadAttachment queues one for each linked mesh, and
// LinkMeshes fills the mesh in once the skins are complete. `mesh` is borrowed; the shared pointer
// returned by ReadAttachment owns it.
struct LinkedMesh {
    spMeshAttachment* mesh;
    std::string skin, parent;
    int slotIndex;
    bool inheritDeform;
};

// Serves a single read: the vertex ids and the queue of linked meshes start afresh with each
// instance. It fills the spSkeletonData it is given and does not free it; on a thrown ReadError
// the caller does.
class Reader {
public:
    Reader(spSkeletonJson* json, spSkeletonData* data) : m_json(json), m_data(data) {}

    void Read(json_object* root) {
        if (!json_object_is_type(root, json_type_object)) Fail("the skeleton is not a JSON object");
        if (json_object* s = Get(root, "skeleton")) {
            m_data->hash = Str(s, "hash", "");
            m_data->version = Str(s, "spine", "");
            m_data->x = Num(s, "x", 0), m_data->y = Num(s, "y", 0);
            m_data->width = Num(s, "width", 0), m_data->height = Num(s, "height", 0);
        }
        // Only the first character counts: "4.1.17" turns on the newer curve form, "3.8.99" and a
        // missing version leave it off. It must be set before any animation is read, as Curve
        // depends on it.
        m_v4 = !m_data->version.empty() && m_data->version[0] >= '4';
        // The order matters because names are resolved as they are read: slots look up bones, IK
        // looks up bones, skins look up slots, and animations look up bones, slots, skins and
        // events.
        ReadBones(root);
        ReadSlots(root);
        ReadIk(root);
        ReadSkins(root);
        // Waits for the last skin, because a linked mesh may name a parent in a skin that comes
        // later. It must precede the animations, whose deform keys need the finished vertices.
        LinkMeshes();
        ReadEvents(root);
        if (json_object* anims = Get(root, "animations")) {
            if (!json_object_is_type(anims, json_type_object)) Fail("\"animations\" is not an object");
            json_object_object_foreach(anims, name, value) ReadAnimation(name, value);
        }
    }

private:
    spSkeletonJson* m_json;
    spSkeletonData* m_data;
    // True when curves hold absolute times and values instead of fractions between two keys.
    bool m_v4 = false;
    // The id for the next attachment with vertices, unique within one read; linked meshes take
    // over their parent's id instead.
    int m_nextVertexId = 0;
    std::vector<LinkedMesh> m_links;

    // The index of the named bone or slot; a read error "<what> not found:
    // <name>" when there is none.
    int BoneNamed(const std::string& name, const char* what) const {
        const int i = IndexOf(m_data->bones, name);
        if (i < 0) Fail(std::string(what) + " not found: " + name);
        return i;
    }
    int SlotNamed(const std::string& name, const char* what) const {
        const int i = IndexOf(m_data->slots, name);
        if (i < 0) Fail(std::string(what) + " not found: " + name);
        return i;
    }

    // Bones must be listed with parents before children, because a parent is looked up among the
    // bones already stored. This also rules out cycles and a bone that is its own parent.
    void ReadBones(json_object* root) {
        json_object* bones = Array(root, "bones");
        if (!bones) return;
        for (size_t i = 0, n = json_object_array_length(bones); i < n; ++i) {
            json_object* b = json_object_array_get_idx(bones, i);
            auto bone = std::make_unique<spBoneData>();
            // Equals the position in m_data->bones, since each pass either appends one bone or
            // throws.
            bone->index = int(i);
            bone->name = Str(b, "name", nullptr);
            if (IndexOf(m_data->bones, bone->name) >= 0) Fail("duplicate bone: " + bone->name);
            bool hasParent = false;
            const std::string parent = Str(b, "parent", "", &hasParent);
            if (hasParent) {
                const int p = BoneNamed(parent, "parent bone");
                bone->parent = m_data->bones[size_t(p)].get();
            } else if (i > 0) {
                // Only the first bone may lack a parent, so the skeleton has a single root.
                Fail("bone without parent after the root: " + bone->name);
            }
            // The scale applies to lengths and positions; angles, shears and scale factors have no
            // unit of length and are stored as read.
            const float scale = m_json->scale;
            bone->length = Num(b, "length", 0) * scale;
            bone->x = Num(b, "x", 0) * scale, bone->y = Num(b, "y", 0) * scale;
            bone->rotation = Num(b, "rotation", 0);
            bone->scaleX = Num(b, "scaleX", 1), bone->scaleY = Num(b, "scaleY", 1);
            bone->shearX = Num(b, "shearX", 0), bone->shearY = Num(b, "shearY", 0);
            bone->transformMode =
                Named<spTransformMode>(Str(b, "transform", "normal"), "transform mode",
                                       {{"normal", SP_TRANSFORMMODE_NORMAL},
                                        {"onlyTranslation", SP_TRANSFORMMODE_ONLYTRANSLATION},
                                        {"noRotationOrReflection", SP_TRANSFORMMODE_NOROTATIONORREFLECTION},
                                        {"noScale", SP_TRANSFORMMODE_NOSCALE},
                                        {"noScaleOrReflection", SP_TRANSFORMMODE_NOSCALEORREFLECTION}});
            // Older exports give the mode as two flags.
            if (!Bool(b, "inheritRotation", true)) bone->transformMode = SP_TRANSFORMMODE_NOROTATIONORREFLECTION;
            // Comes after the rotation flag and overrides it: with both flags false the mode ends
            // as SP_TRANSFORMMODE_NOSCALE. A missing flag counts as true and keeps the mode named
            // in "transform".
            if (!Bool(b, "inheritScale", true)) bone->transformMode = SP_TRANSFORMMODE_NOSCALE;
            m_data->bones.push_back(std::move(bone));
        }
    }

    void ReadSlots(json_object* root) {
        json_object* slots = Array(root, "slots");
        if (!slots) return;
        for (size_t i = 0, n = json_object_array_length(slots); i < n; ++i) {
            json_object* s = json_object_array_get_idx(slots, i);
            auto slot = std::make_unique<spSlotData>();
            slot->index = int(i);
            slot->name = Str(s, "name", nullptr);
            if (IndexOf(m_data->slots, slot->name) >= 0) Fail("duplicate slot: " + slot->name);
            const std::string bone = Str(s, "bone", nullptr);
            // A slot must name an existing bone; a missing "bone" is looked up as "" and normally
            // fails here.
            const int b = BoneNamed(bone, "slot bone");
            slot->boneData = m_data->bones[size_t(b)].get();
            bool has = false;
            const std::string colour = Str(s, "color", "", &has);
            if (has) slot->color = Colour(colour, true);
            const std::string dark = Str(s, "dark", "", &has);
            if (has) {
                // The flag records that a dark colour was given, which its value alone could not
                // show, as black is a valid one.
                slot->hasDarkColor = true;
                slot->darkColor = Colour(dark, false);
            }
            // Kept as a name and not checked here, since the skins that hold the attachments are
            // read later.
            slot->attachmentName = Str(s, "attachment", "");
            slot->blendMode = Named<spBlendMode>(Str(s, "blend", "normal"), "blend mode",
                                                 {{"normal", SP_BLEND_MODE_NORMAL},
                                                  {"additive", SP_BLEND_MODE_ADDITIVE},
                                                  {"multiply", SP_BLEND_MODE_MULTIPLY},
                                                  {"screen", SP_BLEND_MODE_SCREEN}});
            m_data->slots.push_back(std::move(slot));
        }
    }

    // Constraints are stored in file order, with their "order" value kept beside them; nothing is
    // sorted here. Bones and target are stored as indices into m_data->bones.
    void ReadIk(json_object* root) {
        json_object* ik = Array(root, "ik");
        if (!ik) return;
        for (size_t i = 0, n = json_object_array_length(ik); i < n; ++i) {
            json_object* c = json_object_array_get_idx(ik, i);
            spIkConstraintData data;
            data.name = Str(c, "name", nullptr);
            data.order = spToInt(Num(c, "order", 0));
            json_object* bones = Array(c, "bones");
            const size_t count = bones ? json_object_array_length(bones) : 0;
            // A missing "bones" array counts as zero bones and fails here too, so a stored
            // constraint has one or two.
            if (count < 1 || count > 2) Fail("IK constraint needs one or two bones: " + data.name);
            for (size_t k = 0; k < count; ++k) {
                json_object* name = json_object_array_get_idx(bones, k);
                // The type is tested first, so that a number or null in the list ends as "not
                // found" and does not reach the name comparison.
                const int b = json_object_is_type(name, json_type_string)
                                  ? IndexOf(m_data->bones, json_object_get_string(name))
                                  : -1;
                if (b < 0) Fail("IK bone not found in " + data.name);
                data.bones.push_back(b);
            }
            const std::string target = Str(c, "target", nullptr);
            data.target = BoneNamed(target, "IK target bone");
            // The flag becomes a sign, 1 or -1, with 1 when it is missing.
            data.bendDirection = Bool(c, "bendPositive", true) ? 1 : -1;
            data.mix = Num(c, "mix", 1);
            m_data->ikConstraints.push_back(std::move(data));
        }
    }

    // Vertices of a vertex attachment: plain x, y pairs when there are
    // exactly 2 x vertexCount numbers, else the weighted form.
    void ReadVertices(json_object* a, spVertexAttachment* att, int vertexCount) {
        const std::vector<float> v = Floats(a, "vertices");
        // The upper limit keeps each triangle index within an unsigned short, which ReadAttachment
        // relies on when it narrows them.
        if (vertexCount < 0 || vertexCount > 65535) Fail("bad vertex count in " + att->name);
        att->id = m_nextVertexId++;
        att->worldVerticesLength = vertexCount * 2;
        const float scale = m_json->scale;
        // The count of numbers alone selects the form: with 4 vertices, 8 numbers are plain
        // positions and any other length is read as weighted. `bones` stays empty for the plain
        // form, which DeformKeys uses to tell the two apart.
        if (v.size() == size_t(vertexCount) * 2) {
            att->vertices = v;
            for (float& f : att->vertices) f *= scale;
            return;
        }
        // In the weighted form each vertex is a bone count followed by bone, x, y, weight for each
        // bone. One vertex given as 2, 0, 10, 0, 0.5, 3, -4, 0, 0.5 puts 2, 0, 3 into bones and
        // 10, 0, 0.5, -4, 0, 0.5 into vertices (at scale 1).
        size_t i = 0;
        for (int k = 0; k < vertexCount; ++k) {
            if (i >= v.size()) Fail("weighted vertices end early in " + att->name);
            const float countF = v[i++];
            const int count = spToInt(countF);
            // Comparing with the converted value rejects fractions such as 1.5; a count above the
            // number of bones is refused as well.
            if (countF != float(count) || count < 0 || count > int(m_data->bones.size()))
                Fail("bad bone count in " + att->name);
            att->bones.push_back(count);
            for (int b = 0; b < count; ++b) {
                // Checked before the four reads below, so a list cut short fails instead of being
                // read past its end.
                if (i + 4 > v.size()) Fail("weighted vertices end early in " + att->name);
                const int bone = spToInt(v[i]);
                if (v[i] != float(bone) || bone < 0 || bone >= int(m_data->bones.size()))
                    Fail("weighted vertex names a bone that does not exist in " + att->name);
                att->bones.push_back(bone);
                att->vertices.push_back(v[i + 1] * scale);
                att->vertices.push_back(v[i + 2] * scale);
                // The weight is a share, not a length, so it is not scaled.
                att->vertices.push_back(v[i + 3]);
                i += 4;
            }
        }
        // Numbers left over mean that the vertex count and the data disagree, so the attachment is
        // refused.
        if (i != v.size()) Fail("weighted vertices run past their count in " + att->name);
    }

    // Fails when the atlas lacks the region, so one missing image rejects the whole skeleton.
    // Without an atlas the lookup gives null and ends the same way.
    spAtlasRegion* Region(const std::string& path) {
        spAtlasRegion* r = spAtlas_findRegion(m_json->atlas, path.c_str());
        if (!r) Fail("Region not found: " + path);
        return r;
    }

    // Maps the mesh's own coordinates, 0..1 across its image, onto the region's rectangle on the
    // page. The region is also stored as rendererObject, a borrowed pointer, so the atlas must
    // outlive the mesh.
    static void MeshUVs(spMeshAttachment* m, const spAtlasRegion* r) {
        m->rendererObject = const_cast<spAtlasRegion*>(r);
        m->uvs.resize(m->regionUVs.size());
        const float w = r->u2 - r->u, h = r->v2 - r->v;
        for (size_t i = 0; i + 1 < m->regionUVs.size(); i += 2) {
            const float s = m->regionUVs[i], t = m->regionUVs[i + 1];
            if (r->degrees == 90) {  // packed turned clockwise: the image's top-left is the region's top-right
                // For a region with u 0.25, u2 0.75, v 0 and v2 0.5, the image's top-left (0, 0)
                // lands at 0.75, 0 and its top-right (1, 0) at 0.75, 0.5.
                m->uvs[i] = r->u + (1 - t) * w;
                m->uvs[i + 1] = r->v + s * h;
            } else {
                m->uvs[i] = r->u + s * w;
                m->uvs[i + 1] = r->v + t * h;
            }
        }
    }

    // Builds one attachment by its "type". The name falls back to the key in the skin, and the
    // atlas path falls back to the name. Returns null for a type that is skipped, which ReadSkin
    // must test for.
    std::shared_ptr<spAttachment> ReadAttachment(json_object* a, int slotIndex, const std::string& key) {
        if (!json_object_is_type(a, json_type_object)) Fail("attachment is not an object: " + key);
        const std::string name = Str(a, "name", key.c_str());
        const std::string type = Str(a, "type", "region");
        const float scale = m_json->scale;
        bool has = false;
        if (type == "region") {
            auto r = std::make_shared<spRegionAttachment>();
            r->name = name;
            r->type = SP_ATTACHMENT_REGION;
            r->path = Str(a, "path", name.c_str());
            r->x = Num(a, "x", 0) * scale, r->y = Num(a, "y", 0) * scale;
            r->scaleX = Num(a, "scaleX", 1), r->scaleY = Num(a, "scaleY", 1);
            r->rotation = Num(a, "rotation", 0);
            r->width = Num(a, "width", 32) * scale, r->height = Num(a, "height", 32) * scale;
            const std::string c = Str(a, "color", "", &has);
            if (has) r->color = Colour(c, true);
            // The region is bound and the offset updated after position, scale, rotation and size
            // are set, so both calls see the final values.
            spRegionAttachment_setRegion(r.get(), Region(r->path));
            spRegionAttachment_updateOffset(r.get());
            return r;
        }
        // The three names other than "linkedmesh" share one path, as ReadVertices finds out by
        // itself whether the vertices are weighted.
        if (type == "mesh" || type == "linkedmesh" || type == "skinnedmesh" || type == "weightedmesh") {
            auto m = std::make_shared<spMeshAttachment>();
            m->name = name;
            m->type = SP_ATTACHMENT_MESH;
            m->path = Str(a, "path", name.c_str());
            const std::string c = Str(a, "color", "", &has);
            if (has) m->color = Colour(c, true);
            m->width = Num(a, "width", 32) * scale, m->height = Num(a, "height", 32) * scale;
            const spAtlasRegion* region = Region(m->path);
            if (type == "linkedmesh") {
                // The geometry comes from the parent, which may not have been read yet, so the
                // mesh is queued. "deform" wins over the older "ffd", and with neither the mesh
                // follows its parent's deforms.
                m_links.push_back(LinkedMesh{m.get(), Str(a, "skin", ""), Str(a, "parent", nullptr), slotIndex,
                                             Bool(a, "deform", Bool(a, "ffd", true))});
                // Keeps the region until LinkMeshes has copied the parent's coordinates and can
                // map them onto it.
                m->rendererObject = const_cast<spAtlasRegion*>(region);
                return m;
            }
            m->regionUVs = Floats(a, "uvs");
            if (m->regionUVs.size() % 2) Fail("odd uv count in " + name);
            // The number of vertices follows from the uv pairs; a mesh has no count of its own in
            // the file.
            const int vertexCount = int(m->regionUVs.size() / 2);
            ReadVertices(a, m.get(), vertexCount);
            // Runs after ReadVertices, whose limit on the vertex count makes the narrowing to
            // unsigned short lossless. Fractional or out-of-range indices fail.
            for (float t : Floats(a, "triangles")) {
                const int index = spToInt(t);
                if (t != float(index) || index < 0 || index >= vertexCount)
                    Fail("triangle index out of range in " + name);
                m->triangles.push_back((unsigned short)index);
            }
            if (m->triangles.size() % 3) Fail("triangle list not a multiple of three in " + name);
            // The file counts hull vertices while the field counts floats: a hull of 4 is stored
            // as 8. The clamp keeps it within the mesh, so 12 on a mesh of 10 vertices becomes 20.
            m->hullLength = std::clamp(spToInt(Num(a, "hull", 0)), 0, vertexCount) * 2;
            MeshUVs(m.get(), region);
            return m;
        }
        if (type == "boundingbox") {
            auto b = std::make_shared<spBoundingBoxAttachment>();
            b->name = name;
            b->type = SP_ATTACHMENT_BOUNDING_BOX;
            // Without uvs to count, the number of vertices comes from "vertexCount". When it is
            // missing it reads as 0, and any vertices given then fail as running past their count.
            ReadVertices(a, b.get(), spToInt(Num(a, "vertexCount", 0)));
            return b;
        }
        if (type == "clipping") {
            auto c = std::make_shared<spClippingAttachment>();
            c->name = name;
            c->type = SP_ATTACHMENT_CLIPPING;
            bool hasEnd = false;
            const std::string end = Str(a, "end", "", &hasEnd);
            // Slots are read before skins, so the end slot can be resolved at once; without "end"
            // the field is left unset.
            if (hasEnd) {
                const int e = SlotNamed(end, "clipping end slot");
                c->endSlot = m_data->slots[size_t(e)].get();
            }
            ReadVertices(a, c.get(), spToInt(Num(a, "vertexCount", 0)));
            return c;
        }
        if (type == "point") {
            auto p = std::make_shared<spPointAttachment>();
            p->name = name;
            p->type = SP_ATTACHMENT_POINT;
            p->x = Num(a, "x", 0) * scale, p->y = Num(a, "y", 0) * scale, p->rotation = Num(a, "rotation", 0);
            return p;
        }
        if (type == "path") return nullptr;  // paths only steer path constraints, which are read past
        Fail("unknown attachment type: " + type);
    }

    void ReadSkin(const std::string& skinName, json_object* slots) {
        if (!json_object_is_type(slots, json_type_object)) Fail("skin is not an object: " + skinName);
        // Checked before the skin is built, as lookups by skin name would otherwise be ambiguous.
        if (spSkeletonData_findSkin(m_data, skinName.c_str())) Fail("duplicate skin: " + skinName);
        auto skin = std::make_unique<spSkin>();
        skin->name = skinName;
        json_object_object_foreach(slots, slotName, attachments) {
            const int slot = SlotNamed(slotName, "skin slot");
            if (!json_object_is_type(attachments, json_type_object)) Fail("skin slot is not an object");
            json_object_object_foreach(attachments, key, value) {
                // Stored under slot and key, not under the attachment's own name, which may
                // differ; linked meshes and deform keys look it up by the same key.
                if (auto att = ReadAttachment(value, slot, key)) spSkin_setAttachment(skin.get(), slot, key, att);
            }
        }
        // A borrowed pointer that stays valid when the unique_ptr moves into m_data->skins,
        // because the skin itself does not move.
        if (skinName == "default") m_data->defaultSkin = skin.get();
        m_data->skins.push_back(std::move(skin));
    }

    void ReadSkins(json_object* root) {
        json_object* skins = Get(root, "skins");
        if (!skins) return;
        // Two layouts are read: an array of objects with "name" and "attachments", or an object
        // that maps each skin name straight to its slots.
        if (json_object_is_type(skins, json_type_array)) {
            for (size_t i = 0, n = json_object_array_length(skins); i < n; ++i) {
                json_object* s = json_object_array_get_idx(skins, i);
                json_object* atts = Get(s, "attachments");
                json_object* empty = nullptr;
                // A skin without attachments still has to exist under its name, so an empty object
                // stands in for them. Unlike the other nodes it belongs to this function and not
                // to the tree.
                if (!atts) atts = empty = json_object_new_object();
                try {
                    ReadSkin(Str(s, "name", nullptr), atts);
                } catch (...) {
                    json_object_put(empty);
                    throw;
                }
                json_object_put(empty);
            }
        } else if (json_object_is_type(skins, json_type_object)) {
            json_object_object_foreach(skins, name, value) ReadSkin(name, value);
        } else {
            Fail("\"skins\" is neither an array nor an object");
        }
    }

    // Completes the queued meshes in the order they were read. Each takes a copy of its parent's
    // geometry but keeps its own region, colour and size.
    void LinkMeshes() {
        for (const LinkedMesh& l : m_links) {
            // No skin name means the default skin, which may itself be absent and then fails
            // below.
            const spSkin* skin = l.skin.empty() ? m_data->defaultSkin : spSkeletonData_findSkin(m_data, l.skin.c_str());
            if (!skin) Fail("linked mesh skin not found: " + l.skin);
            // The parent is sought in the same slot as the linked mesh, by its key in that skin.
            spAttachment* parent = spSkin_getAttachment(skin, l.slotIndex, l.parent.c_str());
            if (!parent || parent->type != SP_ATTACHMENT_MESH) Fail("linked mesh parent not found: " + l.parent);
            auto* p = static_cast<spMeshAttachment*>(parent);
            // When the parent is a linked mesh resolved earlier in this loop, its own parent is
            // taken instead, so a chain shortens to the mesh that holds the original geometry.
            if (p->parentMesh) p = p->parentMesh;
            if (p->parentMesh || (p->regionUVs.empty() && !p->vertices.empty()))
                Fail("linked mesh parent is itself unresolved: " + l.parent);
            spMeshAttachment* m = l.mesh;
            m->parentMesh = p;
            m->bones = p->bones;
            m->vertices = p->vertices;
            m->worldVerticesLength = p->worldVerticesLength;
            m->regionUVs = p->regionUVs;
            m->triangles = p->triangles;
            m->hullLength = p->hullLength;
            // Sharing the id marks the two as having the same vertices.
            m->id = p->id;
            // Names the attachment whose deform keys apply: the parent when deforms are inherited,
            // otherwise the mesh itself.
            m->deformAttachment = l.inheritDeform ? p : m;
            // Must follow the copy of regionUVs; the result differs from the parent's when the two
            // use different regions.
            MeshUVs(m, static_cast<const spAtlasRegion*>(m->rendererObject));
        }
    }

    // These are the defaults; an event key in an animation may override each of the three values.
    void ReadEvents(json_object* root) {
        json_object* events = Get(root, "events");
        if (!events) return;
        if (!json_object_is_type(events, json_type_object)) Fail("\"events\" is not an object");
        json_object_object_foreach(events, name, value) {
            auto e = std::make_unique<spEventData>();
            e->name = name;
            e->intValue = spToInt(Num(value, "int", 0));
            e->floatValue = Num(value, "float", 0);
            e->stringValue = Str(value, "string", "", &e->hasString);
            m_data->events.push_back(std::move(e));
        }
    }

    // A key's curve: "stepped", or bezier control points (older exports: an
    // array of four or "curve" with "c2".."c4"; newer: absolute time and value).
    spCurve Curve(json_object* key, float t0, float v0, json_object* nextKey, float t1, float v1) {
        // Returned as constructed for a key without "curve" and for any text other than "stepped".
        spCurve c;
        json_object* curve = Get(key, "curve");
        if (!curve) return c;
        if (json_object_is_type(curve, json_type_string)) {
            if (std::strcmp(json_object_get_string(curve), "stepped") == 0) c.type = 1;
            return c;
        }
        // These defaults are the straight line from 0, 0 to 1, 1, and the same ones serve when c2,
        // c3 or c4 is missing.
        float p[4] = {0, 0, 1, 1};
        if (json_object_is_type(curve, json_type_array)) {
            // A longer array is accepted, but only its first four numbers are read, as each key
            // holds one curve.
            if (json_object_array_length(curve) < 4) Fail("bezier curve needs four numbers");
            for (int i = 0; i < 4; ++i) p[i] = NumOf(json_object_array_get_idx(curve, size_t(i)));
        } else {
            p[0] = NumOf(curve);
            p[1] = Num(key, "c2", 0), p[2] = Num(key, "c3", 1), p[3] = Num(key, "c4", 1);
        }
        // Turns absolute times and values into fractions of the step to the next key. With keys at
        // 1 and 3 seconds and values 10 and 30, the points 1.5, 10, 2.5, 30 become 0.25, 0, 0.75,
        // 1. The last key has no step to measure against and is left as read.
        if (m_v4 && nextKey) {
            const float dt = t1 - t0, dv = v1 - v0;
            // Two keys at one time, or with equal values, have no span to divide by, so the
            // control points fall back to 0 and 1.
            p[0] = dt > 0 ? (p[0] - t0) / dt : 0, p[2] = dt > 0 ? (p[2] - t0) / dt : 1;
            p[1] = dv != 0 ? (p[1] - v0) / dv : 0, p[3] = dv != 0 ? (p[3] - v0) / dv : 1;
        }
        c.type = 2;
        // Times are held within 0..1 so that the curve cannot run backwards in time; values are
        // left free, which lets a curve overshoot.
        c.cx1 = std::clamp(p[0], 0.0f, 1.0f), c.cy1 = p[1], c.cx2 = std::clamp(p[2], 0.0f, 1.0f), c.cy2 = p[3];
        return c;
    }

    // A missing time means 0, as exports may leave it out for a first key.
    static float Time(json_object* key) {
        const float t = Num(key, "time", 0);
        if (t < 0) Fail("negative key time");
        return t;
    }

    // Keys of a value timeline: names of the values, their defaults.
    void ValueKeys(spAnimation* anim, json_object* keys, spTimelineType type, int index,
                   std::initializer_list<std::pair<const char*, float>> fields, const char* alias = nullptr) {
        // Works in two passes, because a key's curve may need the time and value of the key after
        // it. Values lie flat, `stride` per key, so key i starts at i * stride.
        if (!json_object_is_type(keys, json_type_array)) Fail("timeline is not an array");
        spTimeline tl(type);
        tl.index = index;
        tl.stride = int(fields.size());
        const size_t n = json_object_array_length(keys);
        for (size_t i = 0; i < n; ++i) {
            json_object* k = json_object_array_get_idx(keys, i);
            const float t = Time(k);
            // Equal times are allowed, only a step back fails. Finish relies on this order when it
            // takes the last time as the timeline's end.
            if (!tl.times.empty() && t < tl.times.back()) Fail("key times out of order");
            tl.times.push_back(t);
            for (const auto& [field, fallback] : fields) {
                float v = Num(k, field, fallback);
                // The alias replaces the first field alone: a rotate key may give "value" instead
                // of "angle", and "value" wins when both are present.
                if (alias && Get(k, alias) && std::strcmp(field, fields.begin()->first) == 0)
                    v = Num(k, alias, fallback);
                tl.values.push_back(v);
            }
        }
        for (size_t i = 0; i < n; ++i) {
            json_object* k = json_object_array_get_idx(keys, i);
            json_object* next = i + 1 < n ? json_object_array_get_idx(keys, i + 1) : nullptr;
            const size_t s = size_t(tl.stride);
            // The curve is measured against the first value of each key only, so x sets it for a
            // translate key and y shares it.
            tl.curves.push_back(Curve(k, tl.times[i], tl.values[i * s], next, next ? tl.times[i + 1] : 0,
                                      next ? tl.values[(i + 1) * s] : 0));
        }
        Finish(anim, std::move(tl));
    }

    // An empty timeline is dropped, so each stored one has at least one key. The animation's
    // duration grows to the latest last key among its timelines.
    static void Finish(spAnimation* anim, spTimeline&& tl) {
        if (tl.times.empty()) return;
        anim->duration = std::max(anim->duration, tl.times.back());
        anim->timelines.push_back(std::move(tl));
    }

    void ColourKeys(spAnimation* anim, json_object* keys, int slot, bool two) {
        if (!json_object_is_type(keys, json_type_array)) Fail("timeline is not an array");
        spTimeline tl(two ? SP_TIMELINE_TWOCOLOR : SP_TIMELINE_COLOR);
        tl.index = slot;
        // Two-colour keys hold r, g, b, a of the light colour and r, g, b of the dark one.
        tl.stride = two ? 7 : 4;
        const size_t n = json_object_array_length(keys);
        for (size_t i = 0; i < n; ++i) {
            json_object* k = json_object_array_get_idx(keys, i);
            const float t = Time(k);
            if (!tl.times.empty() && t < tl.times.back()) Fail("key times out of order");
            tl.times.push_back(t);
            // Either spelling of the key is read, the first being preferred. A missing colour
            // becomes opaque white, and below a missing dark colour becomes black.
            const spColor light = Colour(two ? Str(k, Get(k, "light") ? "light" : "rgba", "FFFFFFFF")
                                             : Str(k, Get(k, "color") ? "color" : "rgba", "FFFFFFFF"),
                                         true);
            tl.values.insert(tl.values.end(), {light.r, light.g, light.b, light.a});
            if (two) {
                const spColor dark = Colour(Str(k, Get(k, "dark") ? "dark" : "rgb2", "000000"), false);
                tl.values.insert(tl.values.end(), {dark.r, dark.g, dark.b});
            }
        }
        for (size_t i = 0; i < n; ++i) {
            json_object* k = json_object_array_get_idx(keys, i);
            json_object* next = i + 1 < n ? json_object_array_get_idx(keys, i + 1) : nullptr;
            // Passing 0 and 1 as the values leaves the curve's value coordinates unchanged in the
            // newer form, while its times are still turned into fractions.
            tl.curves.push_back(Curve(k, tl.times[i], 0, next, next ? tl.times[i + 1] : 0, 1));
        }
        Finish(anim, std::move(tl));
    }

    // Walks skin, slot and attachment, and writes one timeline for each attachment. All three must
    // exist already, so skins are read and linked meshes resolved before any animation.
    void DeformKeys(spAnimation* anim, json_object* skins) {
        if (!json_object_is_type(skins, json_type_object)) Fail("deform is not an object");
        json_object_object_foreach(skins, skinName, slots) {
            const spSkin* skin = spSkeletonData_findSkin(m_data, skinName);
            if (!skin) Fail(std::string("deform skin not found: ") + skinName);
            if (!json_object_is_type(slots, json_type_object)) Fail("deform skin is not an object");
            json_object_object_foreach(slots, slotName, atts) {
                const int slot = SlotNamed(slotName, "deform slot");
                if (!json_object_is_type(atts, json_type_object)) Fail("deform slot is not an object");
                json_object_object_foreach(atts, attName, keysIn) {
                    json_object* keys = keysIn;
                    // Under "attachments" the keys sit one level deeper, in a "deform" array;
                    // under "deform" and "ffd" they follow the attachment name directly.
                    if (json_object* d = Get(keys, "deform")) keys = d;
                    spAttachment* att = spSkin_getAttachment(skin, slot, attName);
                    // The types listed are those built on spVertexAttachment, which makes the cast
                    // below valid; a region or point attachment fails.
                    if (!att || (att->type != SP_ATTACHMENT_MESH && att->type != SP_ATTACHMENT_BOUNDING_BOX &&
                                 att->type != SP_ATTACHMENT_CLIPPING))
                        Fail(std::string("deform attachment not found: ") + attName);
                    auto* va = static_cast<spVertexAttachment*>(att);
                    if (!json_object_is_type(keys, json_type_array)) Fail("deform timeline is not an array");
                    spTimeline tl(SP_TIMELINE_DEFORM);
                    tl.index = slot;
                    tl.attachment = va;
                    const bool weighted = !va->bones.empty();
                    // Weighted vertices take three floats per bone influence (x, y, weight) but a
                    // deform moves only x and y: 12 stored floats give 8 deform values. The plain
                    // form has one value per coordinate.
                    const size_t length = weighted ? va->vertices.size() / 3 * 2 : size_t(va->worldVerticesLength);
                    const size_t n = json_object_array_length(keys);
                    for (size_t i = 0; i < n; ++i) {
                        json_object* k = json_object_array_get_idx(keys, i);
                        const float t = Time(k);
                        if (!tl.times.empty() && t < tl.times.back()) Fail("key times out of order");
                        tl.times.push_back(t);
                        std::vector<float> frame(length, 0.0f);
                        const std::vector<float> v = Floats(k, "vertices");
                        const float offsetF = Num(k, "offset", 0);
                        // A negative or overlarge offset becomes length + 1, which the next line
                        // refuses; testing the float first avoids converting a value that size_t
                        // cannot hold.
                        const size_t offset = offsetF >= 0 && offsetF <= float(length) ? size_t(offsetF) : length + 1;
                        // The first test guards the second, where length - offset would wrap
                        // around if offset were larger.
                        if (offset > length || v.size() > length - offset) Fail("deform vertices out of range");
                        // A key may list only the stretch that changes. With length 8, offset 2
                        // and three numbers, entries 2 to 4 are set and the others stay 0.
                        for (size_t j = 0; j < v.size(); ++j) frame[offset + j] = v[j] * m_json->scale;
                        // Plain vertices are stored as final positions, weighted ones as
                        // differences: a coordinate of 10 moved by 2 is kept as 12 in the first
                        // case and as 2 in the second.
                        if (!weighted)
                            for (size_t j = 0; j < length; ++j) frame[j] += va->vertices[j];
                        tl.deforms.push_back(std::move(frame));
                        json_object* next = i + 1 < n ? json_object_array_get_idx(keys, i + 1) : nullptr;
                        // The next key is not in tl.times yet, so its time is read from the tree
                        // here; the following pass checks its sign and order.
                        tl.curves.push_back(Curve(k, t, 0, next, next ? Num(next, "time", 0) : 0, 1));
                    }
                    Finish(anim, std::move(tl));
                }
            }
        }
    }

    // Builds the animation aside and adds it to the data at the end, once its timelines have been
    // read without an error.
    void ReadAnimation(const char* name, json_object* a) {
        if (spSkeletonData_findAnimation(m_data, name)) Fail(std::string("duplicate animation: ") + name);
        auto anim = std::make_unique<spAnimation>();
        anim->name = name;
        if (json_object* bones = Get(a, "bones")) {
            if (!json_object_is_type(bones, json_type_object)) Fail("animation bones is not an object");
            json_object_object_foreach(bones, boneName, timelines) {
                const int bone = BoneNamed(boneName, "animation bone");
                if (!json_object_is_type(timelines, json_type_object)) Fail("bone timelines is not an object");
                json_object_object_foreach(timelines, kind, keys) {
                    // A timeline kind that is not listed fails the read instead of being dropped.
                    // Scale values default to 1, the others to 0, so a missing field means no
                    // change.
                    if (std::strcmp(kind, "rotate") == 0)
                        ValueKeys(anim.get(), keys, SP_TIMELINE_ROTATE, bone, {{"angle", 0}}, "value");
                    else if (std::strcmp(kind, "translate") == 0)
                        ValueKeys(anim.get(), keys, SP_TIMELINE_TRANSLATE, bone, {{"x", 0}, {"y", 0}});
                    else if (std::strcmp(kind, "scale") == 0)
                        ValueKeys(anim.get(), keys, SP_TIMELINE_SCALE, bone, {{"x", 1}, {"y", 1}});
                    else if (std::strcmp(kind, "shear") == 0)
                        ValueKeys(anim.get(), keys, SP_TIMELINE_SHEAR, bone, {{"x", 0}, {"y", 0}});
                    else
                        Fail(std::string("unknown bone timeline: ") + kind);
                }
            }
        }
        if (json_object* slots = Get(a, "slots")) {
            if (!json_object_is_type(slots, json_type_object)) Fail("animation slots is not an object");
            json_object_object_foreach(slots, slotName, timelines) {
                const int slot = SlotNamed(slotName, "animation slot");
                if (!json_object_is_type(timelines, json_type_object)) Fail("slot timelines is not an object");
                json_object_object_foreach(timelines, kind, keys) {
                    if (std::strcmp(kind, "attachment") == 0) {
                        if (!json_object_is_type(keys, json_type_array)) Fail("timeline is not an array");
                        spTimeline tl(SP_TIMELINE_ATTACHMENT);
                        tl.index = slot;
                        for (size_t i = 0, n = json_object_array_length(keys); i < n; ++i) {
                            json_object* k = json_object_array_get_idx(keys, i);
                            const float t = Time(k);
                            if (!tl.times.empty() && t < tl.times.back()) Fail("key times out of order");
                            tl.times.push_back(t);
                            bool has = false;
                            tl.names.push_back(Str(k, "name", "", &has));
                            // Tells a key with no name, or a null one, from a key that names an
                            // attachment.
                            tl.hasName.push_back(has);
                            // Attachment keys have no curve in the file; a default one keeps
                            // `curves` as long as `times`. Draw order and event keys do the same.
                            tl.curves.emplace_back();
                        }
                        Finish(anim.get(), std::move(tl));
                    } else if (std::strcmp(kind, "color") == 0 || std::strcmp(kind, "rgba") == 0) {
                        ColourKeys(anim.get(), keys, slot, false);
                    } else if (std::strcmp(kind, "twoColor") == 0 || std::strcmp(kind, "rgba2") == 0) {
                        ColourKeys(anim.get(), keys, slot, true);
                    } else {
                        Fail(std::string("unknown slot timeline: ") + kind);
                    }
                }
            }
        }
        // The first of the three sections present is used and the others are ignored.
        if (json_object* d = Get(a, "deform"))
            DeformKeys(anim.get(), d);
        else if (json_object* f = Get(a, "ffd"))
            DeformKeys(anim.get(), f);
        else if (json_object* at = Get(a, "attachments"))
            DeformKeys(anim.get(), at);
        json_object* order = Get(a, "drawOrder");
        if (!order) order = Get(a, "draworder");
        if (order) ReadDrawOrder(anim.get(), order);
        if (json_object* events = Get(a, "events")) {
            if (!json_object_is_type(events, json_type_array)) Fail("events timeline is not an array");
            spTimeline tl(SP_TIMELINE_EVENT);
            for (size_t i = 0, n = json_object_array_length(events); i < n; ++i) {
                json_object* k = json_object_array_get_idx(events, i);
                const float t = Time(k);
                if (!tl.times.empty() && t < tl.times.back()) Fail("key times out of order");
                const std::string eventName = Str(k, "name", nullptr);
                // Events are matched by name against those from ReadEvents, and an unknown one
                // fails. The key keeps a pointer into m_data->events, so it depends on the
                // skeleton data staying alive.
                spEventData* data = spSkeletonData_findEvent(m_data, eventName.c_str());
                if (!data) Fail("event not found: " + eventName);
                spEvent e;
                e.data = data;
                e.time = t;
                // Values left out of the key come from the event's own defaults.
                e.intValue = spToInt(Num(k, "int", float(data->intValue)));
                e.floatValue = Num(k, "float", data->floatValue);
                e.stringValue = Str(k, "string", data->stringValue.c_str(), &e.hasString);
                // A key without its own text still counts as having one when the default text was
                // given, since that text was just copied in.
                e.hasString = e.hasString || data->hasString;
                tl.times.push_back(t);
                tl.events.push_back(std::move(e));
                tl.curves.emplace_back();
            }
            Finish(anim.get(), std::move(tl));
        }
        m_data->animations.push_back(std::move(anim));
    }

    // Each key stores a full order: position j holds the index of the slot drawn there. A key
    // without "offsets" stores an empty list instead.
    void ReadDrawOrder(spAnimation* anim, json_object* keys) {
        if (!json_object_is_type(keys, json_type_array)) Fail("draw order timeline is not an array");
        spTimeline tl(SP_TIMELINE_DRAWORDER);
        const int slotCount = int(m_data->slots.size());
        for (size_t i = 0, n = json_object_array_length(keys); i < n; ++i) {
            json_object* k = json_object_array_get_idx(keys, i);
            const float t = Time(k);
            if (!tl.times.empty() && t < tl.times.back()) Fail("key times out of order");
            tl.times.push_back(t);
            tl.curves.emplace_back();
            json_object* offsets = Array(k, "offsets");
            std::vector<int> order;
            if (offsets) {
                // -1 marks a position not yet taken.
                order.assign(size_t(slotCount), -1);
                std::vector<int> unchanged;
                int original = 0;
                for (size_t j = 0, m = json_object_array_length(offsets); j < m; ++j) {
                    json_object* o = json_object_array_get_idx(offsets, j);
                    const std::string slotName = Str(o, "slot", nullptr);
                    const int slot = IndexOf(m_data->slots, slotName);
                    // Entries must come in rising slot order, because `original` only moves
                    // forward. An unknown slot gives -1 and fails the same test.
                    if (slot < original) Fail("draw order slot not found or out of order: " + slotName);
                    while (original != slot) unchanged.push_back(original++);
                    const float offF = Num(o, "offset", 0);
                    // The offset counts from the slot's own index, and the target must lie within
                    // the list and still be free. With 4 slots, slot 0 at offset 2 goes to
                    // position 2.
                    const long at = long(original) + long(spToInt(offF));
                    if (at < 0 || at >= slotCount || order[size_t(at)] != -1) Fail("draw order offset out of range");
                    order[size_t(at)] = original++;
                }
                while (original < slotCount) unchanged.push_back(original++);
                // The unmoved slots fill the free positions from the back, keeping their relative
                // order. In the example 1, 2 and 3 remain, so the result is 1, 2, 0, 3. Moved and
                // unmoved slots together equal slotCount, so `unchanged` cannot run out here.
                for (int j = slotCount - 1; j >= 0; --j)
                    if (order[size_t(j)] == -1) {
                        order[size_t(j)] = unchanged.back();
                        unchanged.pop_back();
                    }
            }
            tl.drawOrders.push_back(std::move(order));
        }
        Finish(anim, std::move(tl));
    }
};

}  // namespace

// The atlas is borrowed and must outlive the reader; meshes read through it keep pointers to its
// regions, so it must outlive the skeleton data as well.
spSkeletonJson* spSkeletonJson_create(spAtlas* atlas) {
    auto* json = new spSkeletonJson;
    json->atlas = atlas;
    return json;
}

void spSkeletonJson_dispose(spSkeletonJson* json) { delete json; }

// Returns null on failure with the reason in json->error, except for a null json, which has
// nowhere to put it. On success the caller owns the result.
spSkeletonData* spSkeletonJson_readSkeletonDataLength(spSkeletonJson* json, const char* text, size_t length) {
    if (!json) return nullptr;
    json->error.clear();
    if (!text) {
        json->error = "no skeleton text";
        return nullptr;
    }
    // json-c takes the length as an int, so a larger size would not survive the cast below.
    if (length > size_t(INT32_MAX)) {
        json->error = "skeleton text too long";
        return nullptr;
    }
    // Nesting deeper than 64 levels is refused by the tokener.
    json_tokener* tok = json_tokener_new_ex(64);
    json_object* root = json_tokener_parse_ex(tok, text, int(length));
    // The error has to be fetched before the tokener that holds it is freed.
    const json_tokener_error err = json_tokener_get_error(tok);
    json_tokener_free(tok);
    // Text that stops in the middle leaves the tokener waiting for more, which is reported as
    // ending early.
    if (!root || err != json_tokener_success) {
        json_object_put(root);
        json->error = std::string("Invalid JSON: ") +
                      (err == json_tokener_continue ? "the text ends early" : json_tokener_error_desc(err));
        return nullptr;
    }
    auto* data = new spSkeletonData;
    try {
        Reader(json, data).Read(root);
    } catch (const std::exception& e) {
        // Catches more than ReadError, so a failed allocation is reported the same way. Whatever
        // had been built up to then is deleted, and the caller gets no partial skeleton.
        json->error = e.what();
        delete data;
        data = nullptr;
    }
    // The tree can go on success and failure alike, because the reader copied names and numbers
    // out of it.
    json_object_put(root);
    return data;
}

// The text must end in a zero character. A null text is passed on with length 0 and gets its error
// message there.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* json, const char* text) {
    return spSkeletonJson_readSkeletonDataLength(json, text, text ? std::strlen(text) : 0);
}
