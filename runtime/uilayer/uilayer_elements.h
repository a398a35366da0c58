#pragma once
// The leaves of UI layer boxes: instances, sequences, sprites and texts.
// Each element owns at most one room-layer element on its UI layer's room
// layer (found again by id in the running room) and keeps the settings it is
// made from; the box layout asks it for its size (measure_item) and tells it
// its box (position), and it places, scales and clips its room-layer element
// there by its flex placement (anchor, stretch, keep aspect, tiling).
//
//  E1. A room-layer element made here points back at its UI element
//      (m_pUIElement); the layer built-ins move an element through it.
//  E2. Anchor Custom (9) places as TopLeft.
//  E3. A natural size with a zero side (an empty text, a sprite or sequence
//      of no size) is not fitted: the element keeps its scales.
//  E4. Stretching an element whose sprite or sequence is missing keeps its
//      scales.
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/draw/rect.h"
#include "runtime/flex/flexbox/flexbox.h"
#include "runtime/script/value/value.h"
#include "runtime/uilayer/uilayer_records.h"

class VXObjectBase;
struct RValue;
class CCode;
namespace rooms {
class CLayer;
struct CLayerElementBase;
}  // namespace rooms

namespace kv::uilayer {

enum Origin : int32_t {
    TopLeft = 0,
    TopCentre,
    TopRight,
    MiddleLeft,
    MiddleCentre,
    MiddleRight,
    BottomLeft,
    BottomCentre,
    BottomRight,
    Custom,
};

// The flex placement of an element.
struct InstanceFlexProperties {
    bool visible = true;
    int32_t anchor = TopLeft;
    bool stretchWidth = false, stretchHeight = false, tileH = false, tileV = false, keepAspect = false;

    InstanceFlexProperties() = default;
    explicit InstanceFlexProperties(const FlexPlacementData& d)
        : visible(d.visible),
          anchor(d.anchor),
          stretchWidth(d.stretchWidth),
          stretchHeight(d.stretchHeight),
          tileH(d.tileH),
          tileV(d.tileV),
          keepAspect(d.keepAspect) {}
    bool Stretches() const { return stretchWidth || stretchHeight; }
};

class UILayerElement {
public:
    virtual ~UILayerElement();
    virtual void create_element(rooms::CLayer* layer, bool runEvents) = 0;
    virtual YGSize measure_item(const YGNode* node, float availableWidth, float availableHeight) const = 0;
    virtual void position(const tagVXRECT& box, const tagVXRECT& clip, bool clipping) = 0;
    // *result becomes the element's script struct (its kind's keys).
    void serialise(RValue* result) const;

    // The layer built-ins moving the element (E1): the offsets that later
    // layouts keep, and a text element's scales.
    virtual void shift_offset(bool x, float delta) = 0;
    virtual void set_scale(bool, float) {}

    void set_visibility(bool visible);
    int32_t get_creation_order() const { return m_creationOrder; }
    void set_creation_order(int32_t order) { m_creationOrder = order; }
    int32_t get_element_id() const { return m_elementId; }
    const InstanceFlexProperties& flex() const { return m_flex; }

    // The anchor point of the box plus the offsets.
    static void translate_element_position(const tagVXRECT& box, float x, float y, const InstanceFlexProperties& flex,
                                           float* outX, float* outY);
    // Keep-aspect measuring of a natural size.
    static YGSize stretch_item_size(const YGNode* node, float availableWidth, float availableHeight,
                                    const InstanceFlexProperties& flex, YGSize size);

protected:
    UILayerElement(int32_t creationOrder, const InstanceFlexProperties& flex)
        : m_creationOrder(creationOrder), m_flex(flex) {}
    // The room-layer element in the running room, or null.
    rooms::CLayerElementBase* element() const;
    // An existing room-layer element goes to `layer` when it is elsewhere;
    // true when there was one.
    bool move_existing(rooms::CLayer* layer);
    // Adds a new element (given its order) to the layer and keeps its id.
    void add_new(rooms::CLayer* layer, rooms::CLayerElementBase* e, bool buildRuntimeData);
    static void set_clip(rooms::CLayerElementBase* e, const tagVXRECT& clip);
    // The target size of a stretched element fitted to the natural aspect.
    YGSize fit(const tagVXRECT& box, float naturalWidth, float naturalHeight) const;

    int32_t m_creationOrder;
    int32_t m_elementId = -1;
    InstanceFlexProperties m_flex;
};

class UILayerInstance final : public UILayerElement {
public:
    struct CreationParameters {
        int32_t creationOrder = 0, objectIndex = -1, instanceId = -1;
        VXObjectBase* variables = nullptr;  // owned (a collector root) or null
        CCode* preCreateCode = nullptr;
        CCode* creationCode = nullptr;
        float xoffset = 0, yoffset = 0, xscale = 1, yscale = 1, imageSpeed = 1, imageIndex = 0;
        uint32_t colour = 0;
        float angle = 0;
        InstanceFlexProperties flex;
    };
    explicit UILayerInstance(const CreationParameters& p);
    ~UILayerInstance() override;
    void create_element(rooms::CLayer* layer, bool runEvents) override;
    YGSize measure_item(const YGNode* node, float availableWidth, float availableHeight) const override;
    void position(const tagVXRECT& box, const tagVXRECT& clip, bool clipping) override;
    void shift_offset(bool x, float delta) override { (x ? m_params.xoffset : m_params.yoffset) += delta; }
    int32_t get_instance_id() const { return m_instanceId; }
    const CreationParameters& params() const { return m_params; }

private:
    CreationParameters m_params;
    int32_t m_instanceId = -1;
};

class UILayerSequenceGraphic final : public UILayerElement {
public:
    struct CreationParameters {
        int32_t creationOrder = 0;
        const char* name = nullptr;
        int32_t sequenceIndex = -1;
        float xoffset = 0, yoffset = 0, xscale = 1, yscale = 1;
        uint32_t colour = 0;
        float playbackSpeed = 1;
        int32_t speedType = 0;
        float headPosition = 0, angle = 0;
        InstanceFlexProperties flex;
    };
    explicit UILayerSequenceGraphic(const CreationParameters& p);
    void create_element(rooms::CLayer* layer, bool runEvents) override;
    YGSize measure_item(const YGNode* node, float availableWidth, float availableHeight) const override;
    void position(const tagVXRECT& box, const tagVXRECT& clip, bool clipping) override;
    void shift_offset(bool x, float delta) override { (x ? m_params.xoffset : m_params.yoffset) += delta; }
    const CreationParameters& params() const { return m_params; }

private:
    CreationParameters m_params;
};

class UILayerSpriteGraphic final : public UILayerElement {
public:
    struct CreationParameters {
        int32_t creationOrder = 0;
        const char* name = nullptr;
        int32_t spriteIndex = -1;
        float xoffset = 0, yoffset = 0, xscale = 1, yscale = 1;
        uint32_t colour = 0xFFFFFFFF;
        float imageSpeed = 1;
        int32_t speedType = 0;
        float imageIndex = 0, angle = 0;
        InstanceFlexProperties flex;
    };
    explicit UILayerSpriteGraphic(const CreationParameters& p);
    void create_element(rooms::CLayer* layer, bool runEvents) override;
    YGSize measure_item(const YGNode* node, float availableWidth, float availableHeight) const override;
    void position(const tagVXRECT& box, const tagVXRECT& clip, bool clipping) override;
    void shift_offset(bool x, float delta) override { (x ? m_params.xoffset : m_params.yoffset) += delta; }
    const CreationParameters& params() const { return m_params; }

private:
    CreationParameters m_params;
};

class UILayerTextItem final : public UILayerElement {
public:
    struct CreationParameters {
        int32_t creationOrder = 0;
        const char* name = nullptr;
        float xoffset = 0, yoffset = 0;
        int32_t fontIndex = -1;
        float xscale = 1, yscale = 1, angle = 0;
        uint32_t colour = 0;
        float originX = 0, originY = 0;
        int32_t origin = 0;
        std::string text;
        int32_t alignment = 0;
        float charSpacing = 0, lineSpacing = 0, paragraphSpacing = 0, frameWidth = 0, frameHeight = 0;
        bool wrap = false, wrapMode = false;
        InstanceFlexProperties flex;
    };
    explicit UILayerTextItem(const CreationParameters& p);
    void create_element(rooms::CLayer* layer, bool runEvents) override;
    YGSize measure_item(const YGNode* node, float availableWidth, float availableHeight) const override;
    void position(const tagVXRECT& box, const tagVXRECT& clip, bool clipping) override;
    void shift_offset(bool x, float delta) override { (x ? m_params.xoffset : m_params.yoffset) += delta; }
    void set_scale(bool x, float value) override { (x ? m_params.xscale : m_params.yscale) = value; }
    const std::string& get_text() const { return m_params.text; }
    const CreationParameters& params() const { return m_params; }

private:
    // The measured text size times the scales, for an available width.
    YGSize calc_base_text_size(float availableWidth) const;
    CreationParameters m_params;
};

// The element of a data-file record (creation and pre-create code indices
// are the code table's entries, registered by the loader).
std::unique_ptr<UILayerElement> MakeElement(const ElementData& d);

}  // namespace kv::uilayer
