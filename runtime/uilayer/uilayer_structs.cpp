// UI element structs: the "layerElements" entries of flex-panel structs,
// read into elements and written back.
//
//  S1. Every read error is a script error that ends the building: the
//      elements built before it stay in the box.
//  S2. An entry, or "instanceVariables", that is not a struct is refused.
#include <set>
#include <string>

#include "runtime/draw/font/font_table.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/instance.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "runtime/sequence/sequence.h"
#include "runtime/uilayer/uilayer.h"
#include "runtime/uilayer/uilayer_structs.h"

namespace kv::uilayer {

namespace {

// The same tags serve reading (VXGetRef) and writing (VXSetRef), so a reference written by
// serialise is of the kind ReadOne asks for.
constexpr int kRefObject = 0x1000000, kRefSprite = 0x1000001, kRefFont = 0x1000006, kRefSequence = 0x1000009;
constexpr int kRefInstance = 0x4000001;

// The position in this table is the anchor's value: "MiddleCentre" reads as 4, and 4 is written as
// "MiddleCentre". The order must therefore stay in step with the anchor constants.
const char* const kOrigins[] = {"TopLeft",     "TopCentre",  "TopRight",     "MiddleLeft",  "MiddleCentre",
                                "MiddleRight", "BottomLeft", "BottomCentre", "BottomRight", "Custom"};
// The position is the kind number that ReadOne branches on.
const char* const kTypes[] = {"Instance", "Sequence", "Sprite", "Text"};

// Takes null, and looks at the object's kind only after the value is known to hold a non-null
// object.
bool IsStruct(const RValue* v) {
    return v && KindOf(v) == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_STRUCT;
}

// These four give the existence tests the plain bool(int) shape that StructReader::ref takes as
// its check.
bool SequenceExists(int index) { return sequences::g_SequenceManager.GetSequenceFromID(index) != nullptr; }
bool ObjectExists(int index) { return gamedata::Object_Exists(index); }
bool SpriteExists(int index) { return Sprite_Exists(index); }
bool FontExists(int index) { return Font_Exists(index); }

// The keys of one element struct (S1): each read at most once, noted as handled.
class StructReader {
public:
    explicit StructReader(VXObjectBase* obj) : m_obj(obj) {}

    // Once set, this is never cleared: a reader that failed stays failed for the rest of its
    // entry.
    bool failed() const { return m_failed; }
    void mark(const char* key) { m_handled.insert(key); }

    // After a failure every key reads as absent, so the remaining reads return their fallbacks and
    // no further missing key is reported. Callers can therefore read a whole list of keys and test
    // failed() once at the end.
    const RValue* get_struct_value(const char* key, bool required) {
        if (m_failed) return nullptr;
        const RValue* v = m_obj->FindValue(key);
        // A variable that exists but is unset counts as missing, in line with finish, which passes
        // over such cells.
        if (v && KindOf(v) == VALUE_UNSET) v = nullptr;
        if (!v && required) fail(std::string("Required key '") + key + "' missing in flexpanel struct");
        // Absent keys need no mark, since finish looks only at variables the struct has.
        if (v) mark(key);
        return v;
    }
    float real(const char* key, float fallback) {
        const RValue* v = get_struct_value(key, false);
        return v ? float(VXGetReal(v, 0)) : fallback;
    }
    int32_t integer(const char* key, int32_t fallback) {
        const RValue* v = get_struct_value(key, false);
        return v ? VXGetInt32(v, 0) : fallback;
    }
    bool boolean(const char* key, bool fallback) {
        const RValue* v = get_struct_value(key, false);
        return v ? VXGetBool(v, 0) : fallback;
    }
    // The key is required. A missing one raises the error and gives "", which looks like a real
    // empty text, so the caller has to check failed().
    std::string string(const char* key) {
        const RValue* v = get_struct_value(key, true);
        const char* text = v ? VXGetString(v, 0) : nullptr;
        return text ? text : "";
    }
    int32_t ref(const char* key, int tag, bool (*valid)(int)) {
        const RValue* v = get_struct_value(key, true);
        if (!v) return -1;
        const int index = VXGetRef(v, 0, tag, valid);
        // A negative index sets the flag without a message of its own, which stops the element
        // from being added.
        if (index < 0) m_failed = true;
        return index;
    }
    InstanceFlexProperties flex() {
        InstanceFlexProperties f;
        f.visible = boolean("flexVisible", true);
        if (const RValue* v = get_struct_value("flexAnchor", false)) {
            const char* name = VXGetString(v, 0);
            // -1 marks "no match yet". The comparison is exact, so "topleft" is refused.
            f.anchor = -1;
            for (int i = 0; i < 10; ++i)
                if (name && std::string(name) == kOrigins[i]) f.anchor = i;
            if (f.anchor < 0) {
                fail(std::string("Invalid enum constant '") + (name ? name : "") + "' in flexpanel struct");
                // The caller goes on with these properties until its own check, so the anchor is
                // put back to a valid value.
                f.anchor = TopLeft;
            }
        }
        f.stretchWidth = boolean("flexStretchWidth", false);
        f.stretchHeight = boolean("flexStretchHeight", false);
        f.tileH = boolean("flexTileHorizontal", false);
        f.tileV = boolean("flexTileVertical", false);
        f.keepAspect = boolean("flexStretchKeepAspect", false);
        return f;
    }
    // Every variable no key read: the unknown-property error.
    void finish() {
        // After an earlier error most keys were never looked up, and the check would call valid
        // ones unknown. A struct without a variable map has nothing to check.
        if (m_failed || !m_obj->m_vxvarsMap) return;
        std::string unknown;
        m_obj->m_vxvarsMap->ForEach([&](int slot, RValue* cell) {
            // The callback cannot end the walk, so once one unknown name is found the remaining
            // cells are passed over and a single name is reported.
            if (!unknown.empty() || KindOf(cell) == VALUE_UNSET) return;
            const char* name = Code_Variable_Find_Name(-1, slot);
            if (name && !m_handled.count(name)) unknown = name;
        });
        // Raised after the walk, not from inside the callback.
        if (!unknown.empty()) fail("Unknown property '" + unknown + "' in flexpanel element data");
    }
    void fail(const std::string& message) {
        m_failed = true;
        // The message can contain script text, such as a misspelt key, so it is passed as an
        // argument; a percent sign in it would otherwise be taken as a format.
        VXError("%s", message.c_str());
    }

private:
    VXObjectBase* m_obj;
    // Holds its own copies of the keys, compared by content with the variable names in finish.
    std::set<std::string> m_handled;
    bool m_failed = false;
};

// A new plain struct holding a shallow copy of `source`'s variables.
VXObjectBase* CopyStruct(VXObjectBase* source) {
    RValue copy;
    SetUndefined(&copy);
    VXSetInstance(&copy);
    JS_GenericObjectConstructor(copy, nullptr, nullptr, 0, nullptr);
    VXObjectBase* out = copy.pObj;
    // A null source, or one without variables, gives an empty struct; serialise relies on this for
    // instances that have no variables.
    if (source && source->m_vxvarsMap)
        source->m_vxvarsMap->ForEach([&](int slot, RValue* cell) {
            // Unset cells are left out, so they do not turn into members of the copy.
            if (KindOf(cell) == VALUE_UNSET) return;
            if (const char* name = Code_Variable_Find_Name(-1, slot)) out->Add(name, *cell, 0);
        });
    return out;
}

// Appends the element of one struct to the box; false after an error.
bool ReadOne(UILayerContainer& box, VXObjectBase* obj) {
    // One reader covers the entire entry, because finish needs to know every key that was read or
    // marked on the way.
    StructReader r(obj);
    const std::string type = r.string("type");
    // Leaving here keeps a missing type from being reported a second time as the unknown type ''.
    if (r.failed()) return false;
    int kind = -1;
    for (int i = 0; i < 4; ++i)
        if (type == kTypes[i]) kind = i;
    if (kind < 0) {
        r.fail("Unknown layer element type '" + type + "' in flexpanel element data");
        return false;
    }
    const InstanceFlexProperties flex = r.flex();
    const int32_t order = r.integer("elementOrder", 0);
    // serialise writes this key, so a struct that is written out and read back carries it. Its
    // value is not used, but without the mark finish would refuse it as unknown.
    r.mark("elementId");
    std::unique_ptr<UILayerElement> out;
    if (kind == 0) {
        UILayerInstance::CreationParameters p;
        p.creationOrder = order;
        p.flex = flex;
        p.objectIndex = r.ref("instanceObjectIndex", kRefObject, ObjectExists);
        // Written by serialise like elementId, and likewise accepted without being used.
        r.mark("instanceId");
        // The variables are copied, so adding or replacing members of the script's struct later
        // does not change the element. A value that is not a struct fails the reader and leaves
        // the parameters without variables.
        if (const RValue* v = r.get_struct_value("instanceVariables", false)) {
            if (!IsStruct(v))
                r.fail("'instanceVariables' in flexpanel element data must be a struct");
            else
                p.variables = CopyStruct(v->pObj);
        }
        p.xoffset = r.real("instanceOffsetX", 0);
        p.yoffset = r.real("instanceOffsetY", 0);
        p.xscale = r.real("instanceScaleX", 1);
        p.yscale = r.real("instanceScaleY", 1);
        p.imageSpeed = r.real("instanceImageSpeed", 1);
        p.imageIndex = r.real("instanceImageIndex", 1);
        // Read as a signed number and kept as its 32 bits: -1 becomes 0xFFFFFFFF. serialise makes
        // the reverse conversion.
        p.colour = uint32_t(r.integer("instanceColour", 0));
        p.angle = r.real("instanceAngle", 0);
        out = std::make_unique<UILayerInstance>(p);  // owns the variables from here
    } else if (kind == 1) {
        UILayerSequenceGraphic::CreationParameters p;
        p.creationOrder = order;
        p.flex = flex;
        p.sequenceIndex = r.ref("sequenceIndex", kRefSequence, SequenceExists);
        p.xoffset = r.real("sequenceOffsetX", 0);
        p.yoffset = r.real("sequenceOffsetY", 0);
        p.xscale = r.real("sequenceScaleX", 1);
        p.yscale = r.real("sequenceScaleY", 1);
        p.colour = uint32_t(r.integer("sequenceColour", 0));
        // The playback speed goes under the ImageSpeed key, both here and in serialise.
        p.playbackSpeed = r.real("sequenceImageSpeed", 1);
        p.speedType = r.integer("sequenceSpeedType", 0);
        p.headPosition = r.real("sequenceHeadPosition", 0);
        p.angle = r.real("sequenceAngle", 0);
        out = std::make_unique<UILayerSequenceGraphic>(p);
    } else if (kind == 2) {
        UILayerSpriteGraphic::CreationParameters p;
        p.creationOrder = order;
        p.flex = flex;
        p.spriteIndex = r.ref("spriteIndex", kRefSprite, SpriteExists);
        p.xoffset = r.real("spriteOffsetX", 0);
        p.yoffset = r.real("spriteOffsetY", 0);
        p.xscale = r.real("spriteScaleX", 1);
        p.yscale = r.real("spriteScaleY", 1);
        // The fallback -1 gives a colour with all bits set, where the other three element types
        // fall back to 0.
        p.colour = uint32_t(r.integer("spriteColour", -1));
        p.imageSpeed = r.real("spriteImageSpeed", 1);
        p.speedType = r.integer("spriteSpeedType", 0);
        p.imageIndex = r.real("spriteImageIndex", 0);
        p.angle = r.real("spriteAngle", 0);
        out = std::make_unique<UILayerSpriteGraphic>(p);
    } else {
        UILayerTextItem::CreationParameters p;
        p.creationOrder = order;
        p.flex = flex;
        p.fontIndex = r.ref("textFontIndex", kRefFont, FontExists);
        p.xoffset = r.real("textOffsetX", 0);
        p.yoffset = r.real("textOffsetY", 0);
        p.xscale = r.real("textScaleX", 1);
        p.yscale = r.real("textScaleY", 1);
        p.angle = r.real("textAngle", 0);
        p.colour = uint32_t(r.integer("textColour", 0));
        p.originX = r.real("textOriginX", 0);
        p.originY = r.real("textOriginY", 0);
        p.origin = r.integer("textOrigin", 0);
        p.text = r.string("textText");
        p.alignment = r.integer("textAlignment", 0);
        p.charSpacing = r.real("textCharacterSpacing", 0);
        p.lineSpacing = r.real("textLineSpacing", 0);
        p.paragraphSpacing = r.real("textParagraphSpacing", 0);
        p.frameWidth = r.real("textFrameWidth", 0);
        p.frameHeight = r.real("textFrameHeight", 0);
        p.wrap = r.boolean("textWrap", false);
        // Any number other than 0 turns the mode on.
        p.wrapMode = r.integer("textWrapMode", 0) != 0;
        out = std::make_unique<UILayerTextItem>(p);
    }
    // One test for all the reads above. The element may have been built from fallback values, and
    // it is dropped here before it reaches the box.
    if (r.failed()) return false;
    // The misspelt keys are found after the element is built; it stays.
    box.add_element(std::move(out));
    r.finish();
    // False after a misspelt key although the element is in the box: the result tells the caller
    // to stop, not that nothing was added.
    return !r.failed();
}

// A struct member set on `obj`.
void Put(VXObjectBase* obj, const char* key, const RValue& v) { obj->Add(key, v, 0); }
void PutRef(VXObjectBase* obj, const char* key, int tag, int index) {
    RValue v;
    // VXSetRef gets a value that is already initialised, not raw stack memory.
    SetUndefined(&v);
    VXSetRef(&v, tag, index);
    Put(obj, key, v);
}

}  // namespace

// Adds the elements in array order and stops at the first entry that fails. With a misspelt key in
// the second of three entries, the box keeps the first two and the third is never read.
bool ReadElementStructs(UILayerContainer& box, const RValue* elements) {
    // Null or a value that is not an array counts as an empty list, which succeeds and adds
    // nothing.
    RefDynamicArrayOfRValue* array = elements && KindOf(elements) == VALUE_ARRAY ? elements->pRefArray : nullptr;
    const int32_t n = array ? array->length : 0;
    for (int32_t i = 0; i < n; ++i) {
        const RValue* entry = &array->m_Array[i];
        if (!IsStruct(entry)) {
            VXError("flexpanel element data must be a struct");  // S2
            return false;
        }
        if (!ReadOne(box, entry->pObj)) return false;
    }
    return true;
}

// The counterpart of ReadOne: a key written here has to be read or marked there, or reading the
// struct back ends in the unknown-property error. A new property therefore needs a change in both
// places.
void UILayerElement::serialise(RValue* result) const {
    const UILayerElement& element = *this;
    // The old content is overwritten, not released, so the result may be raw memory but must not
    // be a value that still owns something.
    SetUndefined(result);
    VXSetInstance(result);
    JS_GenericObjectConstructor(*result, nullptr, nullptr, 0, nullptr);
    VXObjectBase* o = result->pObj;
    const InstanceFlexProperties& f = element.flex();
    // An anchor outside the table is written as "TopLeft", which keeps the index within the ten
    // names.
    const int anchor = f.anchor >= 0 && f.anchor <= 9 ? f.anchor : 0;
    auto real = [o](const char* k, double v) { o->Add(k, v, 0); };
    // <prefix>OffsetX, OffsetY, ScaleX and ScaleY, in that order.
    auto placement = [&real](const std::string& prefix, const auto& p) {
        // The parameter types of the four elements only need to share these member names. With the
        // prefix "sprite" the first key is "spriteOffsetX".
        real((prefix + "OffsetX").c_str(), p.xoffset);
        real((prefix + "OffsetY").c_str(), p.yoffset);
        real((prefix + "ScaleX").c_str(), p.xscale);
        real((prefix + "ScaleY").c_str(), p.yscale);
    };
    auto boolean = [o](const char* k, bool v) { o->Add(k, v, 0); };
    o->Add("elementId", element.get_element_id(), 0);
    boolean("flexVisible", f.visible);
    o->Add("flexAnchor", kOrigins[anchor], 0);
    boolean("flexStretchWidth", f.stretchWidth);
    boolean("flexStretchHeight", f.stretchHeight);
    boolean("flexTileHorizontal", f.tileH);
    boolean("flexTileVertical", f.tileV);
    boolean("flexStretchKeepAspect", f.keepAspect);
    // The type is found by casting. An element that is none of the four keeps just the flex keys
    // and its id, without a "type".
    if (auto* i = dynamic_cast<const UILayerInstance*>(&element)) {
        const auto& p = i->params();
        o->Add("type", "Instance", 0);
        PutRef(o, "instanceObjectIndex", kRefObject, p.objectIndex);
        // The id comes from the element itself, not from its creation parameters.
        PutRef(o, "instanceId", kRefInstance, i->get_instance_id());
        // Always a new struct, so a script that adds or replaces members in the result does not
        // alter the element's own variables.
        VXObjectBase* vars = p.variables ? CopyStruct(p.variables) : CopyStruct(nullptr);
        // Instances from the data file can have their starting variables in code instead of a
        // struct. That code runs on the new struct at each call, so whatever else it does happens
        // each time the element is written out.
        if (!p.variables && p.preCreateCode) {
            // What the pre-create code assigns, run with the struct as self and other.
            RValue ignored;
            SetUndefined(&ignored);
            // During the run only this local pointer refers to the struct, so it is registered as
            // a global object to keep the garbage collector off it, and taken out again right
            // after.
            AddGlobalObject(vars);
            auto* self = reinterpret_cast<CInstance*>(vars);  // any object is a self
            Code_Execute(self, self, p.preCreateCode, &ignored, 0);
            RemoveGlobalObject(vars);
            // The code's return value is not used but may own memory.
            FREE_RValue(&ignored);
        }
        o->Add("instanceVariables", vars, 0);
        placement("instance", p);
        real("instanceImageSpeed", p.imageSpeed);
        real("instanceImageIndex", p.imageIndex);
        // Goes through a signed 32-bit number, so 0xFFFFFFFF is written as -1, which the integer
        // read in ReadOne turns back into the same bits.
        real("instanceColour", double(int32_t(p.colour)));
        real("instanceAngle", p.angle);
    } else if (auto* s = dynamic_cast<const UILayerSequenceGraphic*>(&element)) {
        const auto& p = s->params();
        o->Add("type", "Sequence", 0);
        PutRef(o, "sequenceIndex", kRefSequence, p.sequenceIndex);
        placement("sequence", p);
        real("sequenceColour", double(int32_t(p.colour)));
        real("sequenceImageSpeed", p.playbackSpeed);
        real("sequenceSpeedType", p.speedType);
        real("sequenceHeadPosition", p.headPosition);
        real("sequenceAngle", p.angle);
    } else if (auto* g = dynamic_cast<const UILayerSpriteGraphic*>(&element)) {
        const auto& p = g->params();
        o->Add("type", "Sprite", 0);
        PutRef(o, "spriteIndex", kRefSprite, p.spriteIndex);
        placement("sprite", p);
        real("spriteColour", double(int32_t(p.colour)));
        real("spriteImageSpeed", p.imageSpeed);
        real("spriteSpeedType", p.speedType);
        real("spriteImageIndex", p.imageIndex);
        real("spriteAngle", p.angle);
    } else if (auto* t = dynamic_cast<const UILayerTextItem*>(&element)) {
        const auto& p = t->params();
        o->Add("type", "Text", 0);
        PutRef(o, "textFontIndex", kRefFont, p.fontIndex);
        placement("text", p);
        real("textAngle", p.angle);
        real("textColour", double(int32_t(p.colour)));
        real("textOriginX", p.originX);
        real("textOriginY", p.originY);
        // Written as a number and read as one, unlike flexAnchor, which travels by name.
        real("textOrigin", p.origin);
        o->Add("textText", p.text.c_str(), 0);
        real("textAlignment", p.alignment);
        real("textCharacterSpacing", p.charSpacing);
        real("textLineSpacing", p.lineSpacing);
        real("textParagraphSpacing", p.paragraphSpacing);
        real("textFrameWidth", p.frameWidth);
        real("textFrameHeight", p.frameHeight);
        boolean("textWrap", p.wrap);
        boolean("textWrapMode", p.wrapMode);
    }
}

// Produces an array with one struct per element, in the order of the box's element list, in the
// form ReadElementStructs takes. Panels inside the box are not included.
void UILayerContainer::serialise_elements(RValue* result) const {
    const UILayerContainer& box = *this;
    SetUndefined(result);
    result->pRefArray = ARRAY_RefAlloc();
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    const auto& elements = box.elements();
    ARRAY_SetCapacity(result->pRefArray, int32_t(elements.size()));
    result->pRefArray->length = int32_t(elements.size());
    // The length is already set, so each slot gets a valid value first. Writing an instance can
    // run script code, and the array must not hold raw cells while that happens.
    for (size_t i = 0; i < elements.size(); ++i) SetUndefined(&result->pRefArray->m_Array[i]);
    for (size_t i = 0; i < elements.size(); ++i) {
        RValue one;
        // The temporary starts uninitialised; serialise sets it to undefined before anything else.
        elements[i]->serialise(&one);
        // The copy is made with the array's proxy object on top of the context stack. The pop has
        // to follow on each turn, or the stack grows by one entry per element.
        PushContextStack(ArrayProxyObject(result->pRefArray->m_pProxy));
        COPY_RValue(&result->pRefArray->m_Array[i], &one);
        PopContextStack(1);
        // The array now has its own copy, so the temporary's hold on the struct is released.
        FREE_RValue(&one);
    }
}

}  // namespace kv::uilayer
