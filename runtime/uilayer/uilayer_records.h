#pragma once
// The UI layers of the data file (the UILR chunk), read into plain records:
// one tree a UI layer, its boxes (the layer's root and its flex panels) and
// the elements they lay out (instances, sequences, sprites, texts).
//
//  U1. Offsets count from the first byte of the data file; 0 is none.
//      Every offset, count and text is checked against the file before use,
//      and a chunk that breaks the rules below is refused whole: the reader
//      throws GameDataError naming the offset of the record at fault, and
//      the data file fails to load.
//  U2. Refused: a root that is not a layer root (kind 0), a root or panel
//      without its data record, a layer without a name, a draw space other
//      than 1 (GUI) or 2 (view), a text element without a text, a child
//      leading back to one of its ancestors, trees nested deeper than
//      kMaxDepth, and more node visits than the file could hold records.
//  U3. A child of kind 0, 2 or above 6 is reported on the debug console
//      ("Unexpected node type %d in UILR chunk\n") and skipped.
//  U4. Elements of a layer take creation orders 10, 20, 30 ... in depth-first
//      child order; panels take none. Each layer starts again at 10.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gamedata {
class ImageView;
}

namespace kv::uilayer {

// A flex value: a number and yoga's unit (0 undefined, 1 point, 2 percent, 3 auto).
struct FlexValueData {
    float value = 0;
    int32_t unit = 0;
};

// The style a box gives its children (64 bytes in the file).
struct ContainerFlexData {
    int32_t alignItems = 0, flexDirection = 0, flexWrap = 0, alignContent = 0;
    float rowGap = 0, columnGap = 0;
    FlexValueData padding[4];  // left, right, top, bottom
    int32_t justifyContent = 0, layoutDirection = 0;
};

// A flex panel's own style as a child of its box (VXFlexPanelData).
struct FlexPanelData {
    const char* name = nullptr;
    FlexValueData width, height, minWidth, minHeight, maxWidth, maxHeight;
    FlexValueData position[4];  // left, right, top, bottom
    bool clipContent = false;
    int32_t positionType = 0, alignSelf = 0;
    FlexValueData margin[4];  // left, right, top, bottom
    float flexGrow = 0, flexShrink = 0;
    ContainerFlexData container;
};

// The flex placement of an element (VXInstanceFlexPropertiesData).
struct FlexPlacementData {
    bool visible = true;
    int32_t anchor = 0;
    bool stretchWidth = false, stretchHeight = false, tileH = false, tileV = false, keepAspect = false;
};

enum NodeKind : int32_t {
    kNodeLayer = 0,
    kNodePanel = 1,
    kNodeInstance = 3,
    kNodeSequence = 4,
    kNodeSprite = 5,
    kNodeText = 6,
};

// One element record, fields converted as the run-time records hold them.
struct ElementData {
    int32_t kind = kNodeInstance;
    uint32_t offset = 0;  // of its node record
    int32_t creationOrder = 0;
    FlexPlacementData flex;
    const char* name = nullptr;
    // Instances.
    int32_t objectIndex = -1, instanceId = -1;
    int32_t creationCodeIndex = -1, preCreateCodeIndex = -1;  // code indices of the file
    // Sequences (asset = sequence), sprites (asset = sprite), texts (asset = font).
    int32_t asset = -1;
    float x = 0, y = 0, xscale = 1, yscale = 1, angle = 0;
    uint32_t colour = 0;
    float imageSpeed = 1, imageIndex = 0;  // instance and sprite; sequence: speed
    int32_t speedType = 0;
    float headPosition = 0;
    // Texts.
    float originX = 0, originY = 0;
    const char* text = nullptr;
    int32_t alignment = 0, origin = 0;
    float charSpacing = 0, lineSpacing = 0, paragraphSpacing = 0, frameWidth = 0, frameHeight = 0;
    bool wrap = false, wrapMode = false;
};

// One box: a layer's root or a flex panel, with its children in child order.
struct BoxData {
    uint32_t offset = 0;
    FlexPanelData panel;  // panels only (a root's style is in its layer's record)
    std::vector<std::unique_ptr<BoxData>> panels;
    std::vector<ElementData> elements;
    // Child order across both lists: true for a panel, false for an element.
    std::vector<bool> order;
};

struct LayerData {
    uint32_t offset = 0;
    const char* name = nullptr;
    int32_t drawSpace = 1;  // 1 GUI, 2 view
    bool visible = true;
    ContainerFlexData style;
    BoxData root;
};

inline constexpr int kMaxDepth = 256;

// Reads the UILR chunk body at `payload` (U1-U4); throws GameDataError.
std::vector<LayerData> ReadUILayers(const gamedata::ImageView& image, uint32_t payload, uint32_t length);

}  // namespace kv::uilayer
