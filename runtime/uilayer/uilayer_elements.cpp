// UI layer elements (uilayer_elements.h E1-E4).
#include "runtime/uilayer/uilayer_elements.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "runtime/core/console.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text_element.h"
#include "runtime/draw/sprite/sprite.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/game/game_events.h"
#include "runtime/game/instance.h"
#include "runtime/room/layers.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_record.h"
#include "runtime/room/room_table.h"
#include "runtime/script/call/code.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/value/string.h"
#include "runtime/sequence/sequence.h"
#include "runtime/uilayer/uilayer_services.h"

using rooms::CLayer;
using rooms::CLayerElementBase;
using rooms::CLayerManager;
using rooms::Run_Room;

namespace kv::uilayer {

namespace {

// Turns the settings of UI layer elements into live room-layer elements and keeps those placed,
// scaled and clipped inside their layout boxes. MakeElement picks a class by the record's kind;
// create_element then builds the room-layer element, or moves the one it already has; measure_item
// reports a size to the layout, and position applies the box that comes back. What ties these
// steps together is the stored element id, resolved afresh through element() on each use, so
// position does nothing until creation has succeeded. Offsets and scales in m_params are inputs to
// each layout, while results are written to the room-layer element or the instance.
float Width(const tagVXRECT& r) { return r.right - r.left + 1; }
// Rectangle edges are inclusive, so a side is the far edge minus the near one plus 1: top 0 and
// bottom 99 give a height of 100.
float Height(const tagVXRECT& r) { return r.bottom - r.top + 1; }

// The bounds of a w x h rectangle with its origin, rotated by minus the
// angle about the origin, plus 1 in each axis.
YGSize RotatedSize(float w, float h, float ox, float oy, float angle) {
    // The far corner is w - 1, h - 1 because edges are inclusive. At angle 0 a width of 32 spans 0
    // to 31, and the 1 added below brings it back to 32.
    const tagVXRECT r = RotateRectAroundOrigin({0, 0, w - 1, h - 1}, -angle, ox, oy);
    return {r.right - r.left + 1, r.bottom - r.top + 1};
}

// Only YGUnitAuto counts as auto; a side with an undefined unit is treated like one with a set
// size.
bool IsStyleAuto(YGValue v) { return v.unit == YGUnitAuto; }

// The top byte is the alpha and the low 24 bits are the blend colour: 0x80FFFFFF gives blend
// 0xFFFFFF and alpha 128 / 255, about 0.5. A colour of 0 therefore has alpha 0.
void SetBlend(uint32_t colour, uint32_t* blend, float* alpha) {
    *blend = colour & 0xFFFFFF;
    *alpha = float(colour >> 24) / 255.0f;
}

// The settings sprite and sequence elements share: scales, angle (0 when
// stretching), blend and alpha, position, playback type and name.
template <class E, class P>
void SetGraphic(E* e, const P& p, bool stretches) {
    e->m_playbackSpeedType = p.speedType;
    e->m_imageScaleX = p.xscale;
    e->m_imageScaleY = p.yscale;
    // The position methods scale a stretched graphic from its unrotated size, so a rotation would
    // turn it out of the box it was fitted to.
    e->m_imageAngle = stretches ? 0 : p.angle;
    SetBlend(p.colour, &e->m_imageBlend, &e->m_imageAlpha);
    e->m_x = p.xoffset;
    e->m_y = p.yoffset;
    e->m_pName = p.name;
}

}  // namespace

// ---------------------------------------------------------------------------
// The base
// ---------------------------------------------------------------------------

UILayerElement::~UILayerElement() {
    // The back pointer is cleared before the removal, so nothing run by RemoveElement can reach
    // this object through it; the derived part is already destroyed by now. If the element is not
    // in the running room, there is nothing to remove.
    if (CLayerElementBase* e = element()) {
        e->m_pUIElement = nullptr;
        CLayerManager::RemoveElement(Run_Room, e, false, false, true);
    }
}

// Looks the element up by id on each call instead of holding a pointer, since the room-layer
// element can go away, or the running room change, without this object being told.
CLayerElementBase* UILayerElement::element() const {
    if (m_elementId < 0 || !Run_Room || !Run_Room->m_Layers.m_ElementLookup) return nullptr;
    CLayerElementBase* e = CLayerManager::GetElementFromID(Run_Room, m_elementId);
    // The id alone is not enough: the element found must also point back here, otherwise it
    // belongs to someone else and counts as absent.
    return e && e->m_pUIElement == this ? e : nullptr;
}

// Returns true even when the element is already on the layer, because the create_element methods
// use the result to stop before building a second one.
bool UILayerElement::move_existing(CLayer* layer) {
    CLayerElementBase* e = element();
    if (!e) return false;
    if (e->m_pLayer != layer) CLayerManager::MoveElement(Run_Room, e, layer);
    return true;
}

// The order and the back pointer are set before the element is handed over, so both are in place
// when the layer takes it in. Without the back pointer, element() would never find it again.
void UILayerElement::add_new(CLayer* layer, CLayerElementBase* e, bool build) {
    e->m_order = m_creationOrder;
    e->m_pUIElement = this;
    m_elementId = CLayerManager::AddNewElement(Run_Room, layer, e, build);
}

// Acts on the room-layer element alone and stores nothing here, so a call made before
// create_element has no lasting effect.
void UILayerElement::set_visibility(bool visible) {
    if (CLayerElementBase* e = element()) e->m_bDrawable = visible;
}

// The four floats are allocated on first use and reused by later layouts. They hold edges in the
// order left, top, right, bottom, not a position and size.
void UILayerElement::set_clip(CLayerElementBase* e, const tagVXRECT& clip) {
    if (!e->m_pClipRect) e->m_pClipRect = new float[4];
    e->m_pClipRect[0] = clip.left;
    e->m_pClipRect[1] = clip.top;
    e->m_pClipRect[2] = clip.right;
    e->m_pClipRect[3] = clip.bottom;
}

void UILayerElement::translate_element_position(const tagVXRECT& box, float x, float y,
                                                const InstanceFlexProperties& flex, float* outX, float* outY) {
    // Anything outside 0 to 8 falls back to TopLeft, which covers negative values as well as
    // Custom.
    const int32_t a = flex.anchor >= TopLeft && flex.anchor <= BottomRight ? flex.anchor : TopLeft;  // E2
    // The anchors run row by row in threes, so the remainder is the column and the quotient the
    // row: BottomCentre is 7, giving column 1 and row 2. Reordering the Origin enum would break
    // this.
    const int32_t column = a % 3, row = a / 3;
    // For a box from left 10 to right 109 the anchor x is 10, 60 or 109: the centre uses the
    // inclusive width of 100, the right anchor the edge itself.
    const float ax = column == 0 ? box.left : column == 1 ? Width(box) * 0.5f + box.left : box.right;
    const float ay = row == 0 ? box.top : row == 1 ? Height(box) * 0.5f + box.top : box.bottom;
    *outX = ax + x;
    *outY = ay + y;
}

YGSize UILayerElement::stretch_item_size(const YGNode* node, float W, float H, const InstanceFlexProperties& flex,
                                         YGSize size) {
    const float w = size.width, h = size.height;
    // The zero test must come before the ratio below, which divides by the height and is itself a
    // divisor later.
    if (!flex.keepAspect || !flex.Stretches() || w == 0 || h == 0) return size;  // E3
    // The argument order matters: the layout can pass NaN for an unbounded side, and std::min(w,
    // NaN) returns w, so the natural width is then used.
    const float a = w / h, m = std::min(w, W);
    const bool autoW = IsStyleAuto(YGNodeStyleGetWidth(node)), autoH = IsStyleAuto(YGNodeStyleGetHeight(node));
    YGSize out;
    if (autoW && autoH) {
        const float mh = std::min(h, H);
        // The side that limits the fit keeps its natural length and the other follows the capped
        // one. A 200 x 100 item with 100 x 100 available has ratio 2 against 1, so it reports 200
        // x 50; a 100 x 200 item reports 50 x 200.
        out = a > m / mh ? YGSize{w, m / a} : YGSize{a * mh, h};
    } else if (!autoW && autoH) {
        // With a set width and an auto height, the height follows the available width: 300
        // available at ratio 2 gives 150.
        out = {w, W / a};
    } else if (autoW) {
        out = {H * a, m / a};
    } else {
        out = {w, W / a};
    }
    // A text with a negative scale arrives with a negative size, and the layout needs lengths. The
    // early return above skips this step.
    return {std::fabs(out.width), std::fabs(out.height)};
}

// A side that does not stretch keeps its natural length unless the aspect is kept, in which case
// it follows the stretched side. Callers must rule out zero natural sides first, as both the ratio
// and the divisions depend on them.
YGSize UILayerElement::fit(const tagVXRECT& box, float nw, float nh) const {
    const float tw = m_flex.stretchWidth ? Width(box) : nw, th = m_flex.stretchHeight ? Height(box) : nh;
    if (!m_flex.keepAspect) return {tw, th};
    const float a = nw / nh;
    // Takes the largest size of the natural ratio that fits the box: a 50 x 50 item in a 200 x 100
    // box has ratio 1, 200 exceeds 100, and the result is 100 x 100.
    if (m_flex.stretchWidth && m_flex.stretchHeight) return tw > a * th ? YGSize{a * th, th} : YGSize{tw, tw / a};
    if (m_flex.stretchWidth) return {tw, tw / a};
    return {a * th, th};
}

// ---------------------------------------------------------------------------
// Instances
// ---------------------------------------------------------------------------

UILayerInstance::UILayerInstance(const CreationParameters& p)
    : UILayerElement(p.creationOrder, p.flex), m_params(p) {
    // The variables are registered as a collector root for as long as this object holds them,
    // because create_element may copy from them later. The destructor undoes exactly this
    // registration.
    if (m_params.variables) AddGlobalObject(m_params.variables);
}

UILayerInstance::~UILayerInstance() {
    if (m_params.variables) RemoveGlobalObject(m_params.variables);
}

void UILayerInstance::create_element(CLayer* layer, bool runEvents) {
    if (move_existing(layer)) return;
    rooms::CRoom* room = Run_Room;
    // On any of these failures nothing is created and both ids stay -1, so later calls to position
    // find nothing to place.
    if (!room || !layer || !gamedata::Object_Exists(m_params.objectIndex)) return;
    int32_t id = m_params.instanceId;
    // A negative id asks for a fresh one. The room maximum is raised along with it, so the next
    // instance cannot receive the same number.
    if (id < 0) {
        id = rooms::Room_Get_maxid() + 1;
        rooms::Room_Set_maxid(id);
    }
    CInstance* inst = CInstance::Alloc(m_params.xoffset, m_params.yoffset, id, m_params.objectIndex, true);
    inst->m_pPreCreationCode = m_params.preCreateCode;
    inst->m_pCreationCode = m_params.creationCode;
    inst->SetImageScaleX(m_params.xscale);
    inst->SetImageScaleY(m_params.yscale);
    inst->i_imagespeed = m_params.imageSpeed;
    inst->i_imageindex = m_params.imageIndex;
    SetBlend(m_params.colour, &inst->i_imageblend, &inst->i_imagealpha);
    Instance_UpdatePlainDraw(inst);
    // Stretched instances are not rotated; the room makes the physics body
    // as it takes the instance in (CRoom::AddInstance).
    inst->SetImageAngle(m_flex.Stretches() ? 0 : m_params.angle);
    // The layer makes the room-layer element for an instance itself, so add_new is not used. The
    // element is looked up by instance id instead, and the same two links, id and back pointer,
    // are set by hand.
    CLayerManager::AddInstanceToLayer(room, layer, inst, m_creationOrder);
    rooms::CLayerInstanceElement* e = nullptr;
    room->m_Layers.m_InstanceElementLookup->Find(inst->i_id, e);
    if (e) {
        m_elementId = e->m_id;
        e->m_pUIElement = this;
    }
    m_instanceId = inst->i_id;
    room->AddInstance(inst);
    if (runEvents) {
        gamedata::Perform_Event(inst, inst, 14, 0);
        // The stored variables are copied between the two events: they overwrite what the first
        // event set, and the second event already sees them.
        if (m_params.variables) g_UILayerServices.shallowCopyVars(inst, m_params.variables);
        inst->m_Instflags |= INSTANCE_FLAG_CREATE_STARTED;
        gamedata::Perform_Event(inst, inst, 0, 0);
        // Both code pointers are dropped once the events have run. In the other branch they stay
        // set, since the instance is only queued on the room's creation order list.
        inst->m_pPreCreationCode = inst->m_pCreationCode = nullptr;
    } else {
        if (m_params.variables) g_UILayerServices.shallowCopyVars(inst, m_params.variables);
        room->AddToCreationOrderList(inst->i_id, 0);
    }
    // Deactivation comes last, so an instance on a hidden layer has still been added to the room
    // and has run its events if asked to.
    if (!layer->m_visible) inst->Deactivate();
}

YGSize UILayerInstance::measure_item(const YGNode* node, float W, float H) const {
    YGSize size{0, 0};
    const CInstance* inst = CInstance::Find(m_instanceId);
    // The size comes from the live instance, so a sprite or scale changed since creation counts.
    // With no instance or no sprite it stays 0 x 0, which stretch_item_size passes through.
    if (const CSprite* sprite = inst ? Sprite_Data(inst->i_spriteindex) : nullptr) {
        // Scales can be negative for mirroring, but the size needs lengths: a 64 x 32 sprite at
        // scales -0.5 and 0.5 measures 32 x 16 when not rotated.
        const float sx = std::fabs(inst->i_imagescalex), sy = std::fabs(inst->i_imagescaley);
        size = RotatedSize(float(sprite->m_width) * sx, float(sprite->m_height) * sy, float(sprite->m_xOrigin) * sx,
                           float(sprite->m_yOrigin) * sy, m_params.angle);
    }
    return stretch_item_size(node, W, H, m_flex, size);
}

void UILayerInstance::position(const tagVXRECT& box, const tagVXRECT& clip, bool clipping) {
    CLayerElementBase* e = element();
    // When the stored id no longer leads to an element linked to this object, the instance's
    // current room-layer element is found through the instance id and linked again, so layouts
    // keep working from then on.
    if (!e && Run_Room && Run_Room->m_Layers.m_InstanceElementLookup) {
        rooms::CLayerInstanceElement* found = nullptr;
        Run_Room->m_Layers.m_InstanceElementLookup->Find(m_instanceId, found);
        if (found) {
            m_elementId = found->m_id;
            found->m_pUIElement = this;
            e = found;
        }
    }
    if (!e) return;
    // The cast needs no type check because the id kept by this class is only taken from instance
    // elements, here and in create_element.
    CInstance* inst = static_cast<rooms::CLayerInstanceElement*>(e)->m_pInstance;
    if (!inst) return;
    // Local copies, because the centring shifts below depend on this box; adding them to m_params
    // would pile them up with each layout.
    float ox = m_params.xoffset, oy = m_params.yoffset;
    const CSprite* sprite = Sprite_Data(inst->i_spriteindex);
    if (sprite && m_flex.Stretches()) {
        // Measured at scale 1, not at the current scale, so that box side divided by this size is
        // the final image scale and repeating the layout gives the same result.
        const YGSize n = RotatedSize(float(sprite->m_width), float(sprite->m_height), float(sprite->m_xOrigin),
                                     float(sprite->m_yOrigin), m_params.angle);
        const float bw = Width(box), bh = Height(box);
        if (n.width > 0 && n.height > 0) {  // E3
            if (m_flex.stretchWidth && m_flex.stretchHeight) {
                YGSize s{bw, bh};
                if (m_flex.keepAspect) {
                    const float a = n.width / n.height;
                    // For a 50 x 50 sprite in a 200 x 100 box this gives 100 x 100, so both scales
                    // become 2 and the spare 100 in width shifts x by 50.
                    s = bw > a * bh ? YGSize{a * bh, bh} : YGSize{bw, bw / a};
                    ox += (bw - s.width) * 0.5f;
                    oy += (bh - s.height) * 0.5f;
                }
                inst->SetImageScaleX(s.width / n.width);
                inst->SetImageScaleY(s.height / n.height);
            } else if (m_flex.stretchWidth) {
                const float sx = bw / n.width;
                inst->SetImageScaleX(sx);
                if (m_flex.keepAspect) {
                    inst->SetImageScaleY(sx);
                    // Centres the derived height: a 50 x 20 sprite in a 200 x 100 box gets scale 4
                    // and height 80, so y moves by 10.
                    oy += (bh - n.height * sx) * 0.5f;
                }
            } else {
                const float sy = bh / n.height;
                inst->SetImageScaleY(sy);
                if (m_flex.keepAspect) {
                    inst->SetImageScaleX(sy);
                    // The shift is negative when the derived width exceeds the box: a 50 x 20
                    // sprite in a 200 x 100 box gets scale 5 and width 250, so x moves by -25 and
                    // it overhangs both sides equally.
                    ox += (bw - n.width * sy) * 0.5f;
                }
            }
        }
    }
    float x, y;
    translate_element_position(box, ox, oy, m_flex, &x, &y);
    inst->SetPosition(x, y);
    if (clipping) set_clip(e, clip);
}

// ---------------------------------------------------------------------------
// Sequences
// ---------------------------------------------------------------------------

UILayerSequenceGraphic::UILayerSequenceGraphic(const CreationParameters& p)
    : UILayerElement(p.creationOrder, p.flex), m_params(p) {}

// The event flag is ignored, as a sequence element has no creation events here. Fields are filled
// in before add_new hands the element to the layer.
void UILayerSequenceGraphic::create_element(CLayer* layer, bool) {
    if (move_existing(layer) || !Run_Room || !layer) return;
    rooms::CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
    e->m_sequenceIndex = m_params.sequenceIndex;
    e->m_headPosition = m_params.headPosition;
    SetGraphic(e, m_params, m_flex.Stretches());
    e->m_playbackSpeed = m_params.playbackSpeed;
    add_new(layer, e, true);
}

YGSize UILayerSequenceGraphic::measure_item(const YGNode* node, float W, float H) const {
    const auto* s = sequences::g_SequenceManager.GetSequenceFromID(m_params.sequenceIndex);
    // The sequence's own width and height are used without scales or angle; a missing sequence
    // measures 0 x 0.
    return stretch_item_size(node, W, H, m_flex, s ? YGSize{s->m_width, s->m_height} : YGSize{0, 0});
}

void UILayerSequenceGraphic::position(const tagVXRECT& box, const tagVXRECT& clip, bool clipping) {
    CLayerElementBase* base = element();
    // The type is checked because the static_cast below would otherwise reinterpret a different
    // kind of element.
    if (!base || base->m_type != rooms::eLayerElementType_Sequence) return;
    auto* e = static_cast<rooms::CLayerSequenceElement*>(base);
    translate_element_position(box, m_params.xoffset, m_params.yoffset, m_flex, &e->m_x, &e->m_y);
    const auto* s = sequences::g_SequenceManager.GetSequenceFromID(m_params.sequenceIndex);
    if (m_flex.Stretches() && s && s->m_width != 0 && s->m_height != 0) {  // E3, E4
        const YGSize f = fit(box, s->m_width, s->m_height);
        // The fitted size over the sequence's own size is the scale itself: a sequence 400 wide
        // fitted to 200 gets 0.5.
        e->m_imageScaleX = f.width / s->m_width;
        e->m_imageScaleY = f.height / s->m_height;
    }
    if (clipping) set_clip(e, clip);
}

// ---------------------------------------------------------------------------
// Sprites
// ---------------------------------------------------------------------------

UILayerSpriteGraphic::UILayerSpriteGraphic(const CreationParameters& p)
    : UILayerElement(p.creationOrder, p.flex), m_params(p) {}

void UILayerSpriteGraphic::create_element(CLayer* layer, bool) {
    if (move_existing(layer) || !Run_Room || !layer) return;
    rooms::CLayerSpriteElement* e = CLayerManager::GetNewSpriteElement();
    e->m_spriteIndex = m_params.spriteIndex;
    e->m_imageIndex = m_params.imageIndex;
    e->m_imageSpeed = m_params.imageSpeed;
    SetGraphic(e, m_params, m_flex.Stretches());
    e->m_tileH = m_flex.tileH;
    e->m_tileV = m_flex.tileV;
    add_new(layer, e, true);
    // An id still at -1 after add_new means that AddNewElement returned no usable id.
    if (m_elementId == -1) dbg_csol->Output("Attempting to add a sprite element with an index of -1\n");
}

// Works from the settings and the sprite asset alone, so unlike an instance or a text it can be
// measured before create_element.
YGSize UILayerSpriteGraphic::measure_item(const YGNode* node, float W, float H) const {
    YGSize size{0, 0};
    if (const CSprite* sprite = Sprite_Data(m_params.spriteIndex)) {
        const float sx = std::fabs(m_params.xscale), sy = std::fabs(m_params.yscale);
        size = RotatedSize(float(sprite->m_width) * sx, float(sprite->m_height) * sy, float(sprite->m_xOrigin) * sx,
                           float(sprite->m_yOrigin) * sy, m_params.angle);
    }
    return stretch_item_size(node, W, H, m_flex, size);
}

void UILayerSpriteGraphic::position(const tagVXRECT& box, const tagVXRECT& clip, bool clipping) {
    CLayerElementBase* base = element();
    if (!base || base->m_type != rooms::eLayerElementType_Sprite) return;
    auto* e = static_cast<rooms::CLayerSpriteElement*>(base);
    translate_element_position(box, m_params.xoffset, m_params.yoffset, m_flex, &e->m_x, &e->m_y);
    const CSprite* sprite = Sprite_Data(m_params.spriteIndex);
    if (m_flex.Stretches() && sprite && sprite->m_width > 0 && sprite->m_height > 0) {  // E4
        // The natural size includes the item's scales, but the results below are divided by the
        // bare sprite size. This keeps the scale of a side that does not stretch: 64 wide at scale
        // 2 gives 128, and 128 / 64 is 2 again.
        const float nw = float(sprite->m_width) * m_params.xscale, nh = float(sprite->m_height) * m_params.yscale;
        if (nw != 0 && nh != 0) {  // E3
            const YGSize f = fit(box, nw, nh);
            e->m_imageScaleX = f.width / float(sprite->m_width);
            e->m_imageScaleY = f.height / float(sprite->m_height);
        }
    }
    // The tile area is a position followed by a size, unlike the clip rectangle's four edges: a
    // box from 10 to 109 is stored as 10 and 100.
    e->m_tileArea[0] = box.left;
    e->m_tileArea[1] = box.top;
    e->m_tileArea[2] = Width(box);
    e->m_tileArea[3] = Height(box);
    if (clipping) {
        // On a tiled axis the clip is cut down to the box, so repeats do not show beyond it: box
        // 50 to 149 with clip 0 to 99 leaves 50 to 99. An axis that is not tiled keeps the clip as
        // given.
        tagVXRECT c = clip;
        if (m_flex.tileH) {
            c.left = std::max(box.left, clip.left);
            c.right = std::min(box.right, clip.right);
        }
        if (m_flex.tileV) {
            c.top = std::max(box.top, clip.top);
            c.bottom = std::min(box.bottom, clip.bottom);
        }
        set_clip(e, c);
    } else if (m_flex.tileH || m_flex.tileV) {
        // Tiling needs a clip even when the layout asks for none. Tiled axes take the box edges
        // and the other axis takes the passed clip, so callers must supply usable values there
        // even when clipping is false.
        tagVXRECT c = clip;
        if (m_flex.tileH) {
            c.left = box.left;
            c.right = box.right;
        }
        if (m_flex.tileV) {
            c.top = box.top;
            c.bottom = box.bottom;
        }
        set_clip(e, c);
    }
}

// ---------------------------------------------------------------------------
// Texts
// ---------------------------------------------------------------------------

UILayerTextItem::UILayerTextItem(const CreationParameters& p) : UILayerElement(p.creationOrder, p.flex), m_params(p) {}

void UILayerTextItem::create_element(CLayer* layer, bool) {
    if (move_existing(layer) || !Run_Room || !layer) return;
    rooms::CLayerTextElement* e = CLayerManager::GetNewTextElement();
    e->m_x = m_params.xoffset;
    e->m_y = m_params.yoffset;
    e->m_fontIndex = m_params.fontIndex;
    e->m_xscale = m_params.xscale;
    e->m_yscale = m_params.yscale;
    e->m_angle = m_params.angle;
    SetBlend(m_params.colour, &e->m_blend, &e->m_alpha);
    e->m_xorigin = m_params.originX;
    e->m_yorigin = m_params.originY;
    e->m_origin = m_params.origin;
    e->m_pText = VXStrDup(m_params.text.c_str());  // the element's own copy
    // One integer carries both alignments, horizontal in the low byte and vertical in the next:
    // 0x0201 gives 1 and 2.
    e->m_alignH = uint8_t(m_params.alignment & 0xFF);
    e->m_alignV = uint8_t((m_params.alignment >> 8) & 0xFF);
    e->m_charSpacing = m_params.charSpacing;
    e->m_lineSpacing = m_params.lineSpacing;
    e->m_paragraphSpacing = m_params.paragraphSpacing;
    e->m_frameW = m_params.frameWidth;
    e->m_frameH = m_params.frameHeight;
    e->m_wrap = m_params.wrap;
    e->m_wrapMode = m_params.wrapMode ? 1 : 0;
    e->m_pName = m_params.name;
    add_new(layer, e, true);
}

YGSize UILayerTextItem::calc_base_text_size(float availableWidth) const {
    const CLayerElementBase* e = element();
    // The measuring below reads only the settings, yet the size is 0 x 0 until the room-layer
    // element exists, so create_element has to come before the layout measures a text.
    if (!e || e->m_type != rooms::eLayerElementType_Text) return {0, 0};
    float w = 0, h = 0;
    if (m_params.wrap) {
        float wrapWidth = m_params.frameWidth;
        // Wrapping happens in unscaled text units, so the available width is divided by the scale:
        // 300 at scale 2 wraps at 150, and the result is multiplied back below. A scale of 0 would
        // divide by zero, so the width is then used as it is.
        if (m_flex.stretchWidth) wrapWidth = m_params.xscale != 0 ? availableWidth / m_params.xscale : availableWidth;
        const float limit = float(std::numeric_limits<int>::max());
        const int width = std::isfinite(wrapWidth) ? int(std::clamp(wrapWidth, -limit, limit)) : int(limit);
        GR_Text_Measure_IDEStyleW(m_params.text.c_str(), m_params.fontIndex, width, true, m_params.wrapMode ? 1 : 0,
                                  m_params.charSpacing, m_params.lineSpacing, m_params.paragraphSpacing, &w, &h);
    } else {
        GR_Text_Measure_IDEStyle(m_params.text.c_str(), m_params.fontIndex, m_params.charSpacing,
                                 m_params.lineSpacing, m_params.paragraphSpacing, &w, &h);
    }
    return {w * m_params.xscale, h * m_params.yscale};
}

YGSize UILayerTextItem::measure_item(const YGNode* node, float W, float H) const {
    const YGSize base = calc_base_text_size(W);
    // The wrap test is the one that changes the outcome, as stretch_item_size returns the size
    // untouched for the other two cases. A wrapped text already got its height from the wrap width
    // and must not be fitted again.
    if (!m_params.wrap && m_flex.keepAspect && m_flex.Stretches()) return stretch_item_size(node, W, H, m_flex, base);
    return base;
}

void UILayerTextItem::position(const tagVXRECT& box, const tagVXRECT& clip, bool clipping) {
    CLayerElementBase* base = element();
    if (!base || base->m_type != rooms::eLayerElementType_Text) return;
    auto* e = static_cast<rooms::CLayerTextElement*>(base);
    const float bw = Width(box), bh = Height(box);
    // Measured again with the final box width, which may differ from the width offered while
    // measuring.
    const YGSize natural = calc_base_text_size(bw);
    const float nw = natural.width, nh = natural.height;
    // Wrapped text stretches through its frame, set further down, and not by scaling the letters.
    // Both scales are restored from the settings on each layout, which also brings in a change
    // made by set_scale.
    if (m_params.wrap || !m_flex.Stretches()) {
        e->m_xscale = m_params.xscale;
        e->m_yscale = m_params.yscale;
    } else if (nw != 0 && nh != 0) {  // E3
        // Both scales are the item's scale times the stretch of its measured
        // (already scaled) size.
        if (m_flex.keepAspect) {
            const YGSize f = fit(box, nw, nh);
            // A text measured at 100 with scale 2 and fitted to 300 gets 300 * 2 / 100 = 6: its
            // unscaled width of 50 times 6 fills the 300.
            e->m_xscale = f.width * m_params.xscale / nw;
            e->m_yscale = f.height * m_params.yscale / nh;
        } else {
            if (m_flex.stretchWidth) e->m_xscale = bw * m_params.xscale / nw;
            if (m_flex.stretchHeight) e->m_yscale = bh * m_params.yscale / nh;
        }
    }
    translate_element_position(box, m_params.xoffset, m_params.yoffset, m_flex, &e->m_x, &e->m_y);
    // The frame is in unscaled units, so a box 300 wide at scale 2 gives 150. This must follow the
    // scale changes above, since it divides by the new scale; a scale of 0 falls back to the frame
    // size in the settings.
    e->m_frameW = m_flex.stretchWidth && e->m_xscale != 0 ? bw / e->m_xscale : m_params.frameWidth;
    e->m_frameH = m_flex.stretchHeight && e->m_yscale != 0 ? bh / e->m_yscale : m_params.frameHeight;
    if (clipping) set_clip(e, clip);
}

// ---------------------------------------------------------------------------
// From the data file
// ---------------------------------------------------------------------------

std::unique_ptr<UILayerElement> MakeElement(const ElementData& d) {
    const InstanceFlexProperties flex(d.flex);
    switch (d.kind) {
        case kNodeInstance: {
            UILayerInstance::CreationParameters p;
            p.creationOrder = d.creationOrder;
            p.objectIndex = d.objectIndex;
            p.instanceId = d.instanceId;
            // Indices are resolved to code entries here, once, so the loader must have registered
            // them before this call. The variables pointer is left null for instances made from a
            // record.
            p.preCreateCode = Code_GetEntry(d.preCreateCodeIndex);
            p.creationCode = Code_GetEntry(d.creationCodeIndex);
            p.xoffset = d.x;
            p.yoffset = d.y;
            p.xscale = d.xscale;
            p.yscale = d.yscale;
            p.imageSpeed = d.imageSpeed;
            p.imageIndex = d.imageIndex;
            p.colour = d.colour;
            p.angle = d.angle;
            p.flex = flex;
            return std::make_unique<UILayerInstance>(p);
        }
        case kNodeSequence: {
            UILayerSequenceGraphic::CreationParameters p;
            p.creationOrder = d.creationOrder;
            // Only the pointer to the name is kept in the settings, so its characters must outlive
            // the element.
            p.name = d.name;
            // The record's asset field is read by kind: a sequence index here, a sprite index for
            // sprites and a font index for texts. Likewise, imageSpeed serves as the playback
            // speed of a sequence.
            p.sequenceIndex = d.asset;
            p.xoffset = d.x;
            p.yoffset = d.y;
            p.xscale = d.xscale;
            p.yscale = d.yscale;
            p.colour = d.colour;
            p.playbackSpeed = d.imageSpeed;
            p.speedType = d.speedType;
            p.headPosition = d.headPosition;
            p.angle = d.angle;
            p.flex = flex;
            return std::make_unique<UILayerSequenceGraphic>(p);
        }
        case kNodeSprite: {
            UILayerSpriteGraphic::CreationParameters p;
            p.creationOrder = d.creationOrder;
            p.name = d.name;
            p.spriteIndex = d.asset;
            p.xoffset = d.x;
            p.yoffset = d.y;
            p.xscale = d.xscale;
            p.yscale = d.yscale;
            p.colour = d.colour;
            p.imageSpeed = d.imageSpeed;
            p.speedType = d.speedType;
            p.imageIndex = d.imageIndex;
            p.angle = d.angle;
            p.flex = flex;
            return std::make_unique<UILayerSpriteGraphic>(p);
        }
        // Any kind not matched above, an unknown value included, becomes a text item, so a new
        // kind needs its own case.
        default: {
            UILayerTextItem::CreationParameters p;
            p.creationOrder = d.creationOrder;
            p.name = d.name;
            p.xoffset = d.x;
            p.yoffset = d.y;
            p.fontIndex = d.asset;
            p.xscale = d.xscale;
            p.yscale = d.yscale;
            p.angle = d.angle;
            p.colour = d.colour;
            p.originX = d.originX;
            p.originY = d.originY;
            p.origin = d.origin;
            // Building a std::string from a null pointer is undefined behaviour, so a record
            // without text is given an empty one. Unlike the name, the characters are copied.
            p.text = d.text ? d.text : "";
            p.alignment = d.alignment;
            p.charSpacing = d.charSpacing;
            p.lineSpacing = d.lineSpacing;
            p.paragraphSpacing = d.paragraphSpacing;
            p.frameWidth = d.frameWidth;
            p.frameHeight = d.frameHeight;
            p.wrap = d.wrap;
            p.wrapMode = d.wrapMode;
            p.flex = flex;
            return std::make_unique<UILayerTextItem>(p);
        }
    }
}

}  // namespace kv::uilayer
