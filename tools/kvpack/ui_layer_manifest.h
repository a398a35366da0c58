#pragma once
// The UI layers kvpack writes (the UILR chunk): the manifest's "ui_layers"
// read into records, and their writer. Records follow the chunk's shapes:
// a node record (kind, data offset, children), the layer data (76 bytes),
// flex-panel data (200 bytes) and the element nodes with their placement.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct json_object;

namespace kvpack {

struct Game;
class ImageWriter;

struct UIFlexValue {
    float value = 0;
    int32_t unit = 0;  // 0 undefined, 1 point, 2 percent, 3 auto
};

struct UIContainerStyle {
    int32_t alignItems = 4, flexDirection = 0, flexWrap = 0, alignContent = 1;
    float rowGap = 0, columnGap = 0;
    UIFlexValue padding[4];  // left, right, top, bottom
    int32_t justifyContent = 0, direction = 0;
};

struct UINode {
    int32_t kind = 1;  // 1 panel, 3 instance, 4 sequence, 5 sprite, 6 text
    // Panels.
    std::optional<std::string> name;
    UIFlexValue width{0, 3}, height{0, 3}, minWidth, minHeight, maxWidth, maxHeight;
    UIFlexValue position[4];
    UIFlexValue margin[4] = {{0, 1}, {0, 1}, {0, 1}, {0, 1}};
    int32_t clipContent = 0, positionType = 1, alignSelf = 0;
    float flexGrow = 0, flexShrink = 0;
    UIContainerStyle style;
    std::vector<UINode> children;
    // Elements.
    int32_t visible = 1, anchor = 0, stretchWidth = 0, stretchHeight = 0, tileH = 0, tileV = 0, keepAspect = 0;
    int32_t asset = -1, id = -1, creationCode = -1, preCreateCode = -1;
    int32_t x = 0, y = 0;
    float scaleX = 1, scaleY = 1, speed = 1, position2 = 0, angle = 0;  // position2: image index / head
    int32_t imageIndex = 0, speedType = 0;
    uint32_t colour = 0xFFFFFFFF;
    std::string text;
    float originX = 0, originY = 0, charSpacing = 0, lineSpacing = 0, paragraphSpacing = 0;
    float frameWidth = 0, frameHeight = 0;
    int32_t alignment = 0, wrap = 0, wrapMode = 0, origin = 0;
};

struct UILayerRecord {
    std::string name;
    int32_t drawSpace = 1, visible = 1;
    UIContainerStyle style;
    std::vector<UINode> children;
};

// Reads "ui_layers" (names of assets already resolved to indices), adding
// problems that name the entry. `code` resolves compiled-code names.
using UICodeLookup = int32_t (*)(const void* context, const std::string& name);
void ReadUILayers(json_object* root, std::vector<UILayerRecord>& out, UICodeLookup code, const void* codeContext,
                  std::vector<std::string>& problems);
// The UILR chunk.
void WriteUILayers(ImageWriter& w, const std::vector<UILayerRecord>& layers);

}  // namespace kvpack
