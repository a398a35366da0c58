// The UILR chunk reader (uilayer_records.h U1-U4).
#include "runtime/uilayer/uilayer_records.h"

#include <algorithm>
#include <cstdio>

#include "runtime/core/console.h"
#include "runtime/game/game_image.h"

namespace kv::uilayer {

namespace {

// Record sizes in the file.
constexpr uint32_t kNodeHeader = 12;
// Three 4-byte fields (name offset, draw space, visible flag) and then the 64-byte container
// style: 12 + 64 = 76.
constexpr uint32_t kLayerDataSize = 76;
// The panel's own fields fill bytes 0 to 135 and its 64-byte container style starts at 136, which
// gives 200.
constexpr uint32_t kPanelDataSize = 200;
// Seven 4-byte fields.
constexpr uint32_t kPlacementSize = 28;

// The longest result, "0x" with eight digits and the terminator, takes 11 of the 16 bytes.
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

// One reader serves the whole chunk. The visit budget runs on from layer to layer, while the
// creation order and the ancestor path start afresh in Layer. The image is held by reference and
// must outlive the reader.
class Reader {
public:
    // A node record takes at least 12 bytes, so a file of 1200 bytes holds at most 100 of them and
    // the budget is 101. Without it, a small file whose boxes share children could unfold into an
    // exponentially large tree.
    Reader(const gamedata::ImageView& im) : m_im(im), m_visitsLeft(im.Length() / kNodeHeader + 1) {}

    LayerData Layer(uint32_t at) {
        Node(at);
        if (m_im.I32(at) != kNodeLayer)
            m_im.Fail(at, "UI layer root at " + Hex(at) + " is of node kind " + std::to_string(m_im.I32(at)) +
                              ", not a layer root");
        const uint32_t data = m_im.U32(at + 4);
        if (data == 0) m_im.Fail(at, "UI layer root at " + Hex(at) + " has no layer data record");
        // Covers all the fixed reads below, up to the end of the container style at data + 76.
        m_im.Need(data, kLayerDataSize);
        LayerData layer;
        layer.offset = at;
        layer.name = m_im.Text(data);
        if (!layer.name) m_im.Fail(data, "UI layer data at " + Hex(data) + " has no layer name");
        layer.drawSpace = m_im.I32(data + 4);
        if (layer.drawSpace != 1 && layer.drawSpace != 2)
            m_im.Fail(data + 4, "UI layer data at " + Hex(data) + " has draw space " +
                                    std::to_string(layer.drawSpace) + " (1 GUI or 2 view)");
        layer.visible = m_im.U32(data + 8) != 0;
        layer.style = Container(data + 12);
        // The reader is reused, so the numbering of the layer before must not carry over.
        m_order = 10;
        m_ancestors.clear();
        // The root counts as depth 0, so boxes at depths 0 to 255 are read and one at 256 is
        // refused.
        Box(at, layer.root, 0);
        return layer;
    }

private:
    // A node record's header and its child list lie inside the file.
    void Node(uint32_t at) {
        // Gives an offset beyond the file its own message; Need then covers a header that starts
        // inside the file but is cut off by its end.
        if (at >= m_im.Length()) m_im.Fail(at, "UI layer node offset " + Hex(at) + " lies outside the file");
        m_im.Need(at, kNodeHeader);
    }

    FlexValueData Value(uint32_t at) { return {m_im.F32(at), m_im.I32(at + 4)}; }

    ContainerFlexData Container(uint32_t at) {
        m_im.Need(at, 64);
        ContainerFlexData c;
        c.alignItems = m_im.I32(at);
        c.flexDirection = m_im.I32(at + 4);
        c.flexWrap = m_im.I32(at + 8);
        c.alignContent = m_im.I32(at + 12);
        c.rowGap = m_im.F32(at + 16);
        c.columnGap = m_im.F32(at + 20);
        // The four edges sit at 24, 32, 40 and 48, so justifyContent follows at 56.
        for (uint32_t e = 0; e < 4; ++e) c.padding[e] = Value(at + 24 + 8 * e);
        c.justifyContent = m_im.I32(at + 56);
        c.layoutDirection = m_im.I32(at + 60);
        return c;
    }

    FlexPanelData Panel(uint32_t node, uint32_t at) {
        // The error names the node record, since the missing panel record has no offset to report.
        if (at == 0) m_im.Fail(node, "flex panel at " + Hex(node) + " has no panel data record");
        m_im.Need(at, kPanelDataSize);
        FlexPanelData p;
        p.name = m_im.Text(at);
        // The order of this table is the file's order: width at +4, height at +12, up to maxHeight
        // at +44. Swapping entries would silently swap the styles.
        FlexValueData* sizes[] = {&p.width, &p.height, &p.minWidth, &p.minHeight, &p.maxWidth, &p.maxHeight};
        for (uint32_t i = 0; i < 6; ++i) *sizes[i] = Value(at + 4 + 8 * i);
        for (uint32_t e = 0; e < 4; ++e) p.position[e] = Value(at + 52 + 8 * e);
        p.clipContent = m_im.U32(at + 84) != 0;
        p.positionType = m_im.I32(at + 88);
        p.alignSelf = m_im.I32(at + 92);
        for (uint32_t e = 0; e < 4; ++e) p.margin[e] = Value(at + 96 + 8 * e);
        p.flexGrow = m_im.F32(at + 128);
        p.flexShrink = m_im.F32(at + 132);
        p.container = Container(at + 136);
        return p;
    }

    FlexPlacementData Placement(uint32_t at) {
        m_im.Need(at, kPlacementSize);
        FlexPlacementData f;
        f.visible = m_im.U32(at) != 0;
        f.anchor = m_im.I32(at + 4);
        f.stretchWidth = m_im.U32(at + 8) != 0;
        f.stretchHeight = m_im.U32(at + 12) != 0;
        f.tileH = m_im.U32(at + 16) != 0;
        f.tileV = m_im.U32(at + 20) != 0;
        f.keepAspect = m_im.U32(at + 24) != 0;
        return f;
    }

    // Name offsets of element records are signed in the file; any value is
    // an offset (0 none).
    const char* Name(uint32_t at) { return m_im.Text(at); }

    // An element's fields follow its node header directly, unlike a panel's, which are reached
    // through the offset at +4. Box has checked only the header, so each case checks its own
    // fields before reading them, and Placement checks the 28 bytes after those.
    ElementData Element(int32_t kind, uint32_t at) {
        ElementData e;
        e.kind = kind;
        e.offset = at;
        const uint32_t d = at + kNodeHeader;
        switch (kind) {
            case kNodeInstance:
                m_im.Need(d, 48);
                // Positions are integers in the file and floats at run time.
                e.x = float(m_im.I32(d));
                e.y = float(m_im.I32(d + 4));
                e.objectIndex = m_im.I32(d + 8);
                e.instanceId = m_im.I32(d + 12);
                // Still an index of the file here; RegisterCode later swaps it for a code table
                // entry when it is not negative.
                e.creationCodeIndex = m_im.I32(d + 16);
                e.xscale = m_im.F32(d + 20);
                e.yscale = m_im.F32(d + 24);
                e.imageSpeed = m_im.F32(d + 28);
                e.imageIndex = float(m_im.I32(d + 32));
                e.colour = m_im.U32(d + 36);
                e.angle = m_im.F32(d + 40);
                e.preCreateCodeIndex = m_im.I32(d + 44);
                e.flex = Placement(d + 48);
                break;
            case kNodeSequence:
            // Both kinds share one layout; only the float at +36 differs in meaning, as the head
            // position of a sequence or the image index of a sprite.
            case kNodeSprite:
                m_im.Need(d, 44);
                e.name = Name(d);
                e.asset = m_im.I32(d + 4);
                e.x = float(m_im.I32(d + 8));
                e.y = float(m_im.I32(d + 12));
                e.xscale = m_im.F32(d + 16);
                e.yscale = m_im.F32(d + 20);
                e.colour = m_im.U32(d + 24);
                e.imageSpeed = m_im.F32(d + 28);
                e.speedType = m_im.I32(d + 32);
                (kind == kNodeSequence ? e.headPosition : e.imageIndex) = m_im.F32(d + 36);
                e.angle = m_im.F32(d + 40);
                e.flex = Placement(d + 44);
                break;
            default:  // kNodeText
                // Here the position comes before the asset, the reverse of the sprite layout.
                m_im.Need(d, 80);
                e.name = Name(d);
                e.x = float(m_im.I32(d + 4));
                e.y = float(m_im.I32(d + 8));
                e.asset = m_im.I32(d + 12);
                e.xscale = m_im.F32(d + 16);
                e.yscale = m_im.F32(d + 20);
                e.angle = m_im.F32(d + 24);
                e.colour = m_im.U32(d + 28);
                e.originX = m_im.F32(d + 32);
                e.originY = m_im.F32(d + 36);
                e.text = m_im.Text(d + 40);
                if (!e.text) m_im.Fail(d + 40, "text element at " + Hex(at) + " has no text");
                e.alignment = m_im.I32(d + 44);
                e.charSpacing = m_im.F32(d + 48);
                e.lineSpacing = m_im.F32(d + 52);
                e.paragraphSpacing = m_im.F32(d + 56);
                e.frameWidth = m_im.F32(d + 60);
                e.frameHeight = m_im.F32(d + 64);
                e.wrap = m_im.U32(d + 68) != 0;
                e.wrapMode = m_im.U32(d + 72) != 0;
                e.origin = m_im.I32(d + 76);
                e.flex = Placement(d + 80);
                break;
        }
        return e;
    }

    // The children of the box whose node record is at `at`.
    void Box(uint32_t at, BoxData& box, int depth) {
        if (depth >= kMaxDepth) m_im.Fail(at, "UI layer boxes nested deeper than " + std::to_string(kMaxDepth));
        // Only the current path is searched, so a node that appears under two different boxes is
        // allowed and is read once for each of them.
        if (std::find(m_ancestors.begin(), m_ancestors.end(), at) != m_ancestors.end())
            m_im.Fail(at, "UI layer node at " + Hex(at) + " leads back to one of its ancestors");
        m_ancestors.push_back(at);
        box.offset = at;
        const uint32_t n = m_im.Count(at + 8, 4);
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t child = m_im.U32(at + kNodeHeader + 4 * i);
            if (child == 0) continue;
            // Tested before the decrement, so a budget of 101 lets 101 children through and
            // refuses the next.
            if (m_visitsLeft-- == 0) m_im.Fail(at, "UI layer nodes are visited more often than the file holds records");
            Node(child);
            const int32_t kind = m_im.I32(child);
            if (kind == kNodePanel) {
                // The panel is filled completely before it is moved into its parent's list.
                auto panel = std::make_unique<BoxData>();
                panel->panel = Panel(child, m_im.U32(child + 4));
                Box(child, *panel, depth + 1);
                box.panels.push_back(std::move(panel));
                // Each kept child adds one entry here and one to its own list. Children panel,
                // sprite, panel give true, false, true with two panels and one element.
                box.order.push_back(true);
            } else if (kind >= kNodeInstance && kind <= kNodeText) {
                ElementData e = Element(kind, child);
                // The counter is shared by all boxes of the layer: a text inside a first panel
                // takes 10 and a sprite after that panel takes 20.
                e.creationOrder = m_order;
                m_order += 10;
                box.elements.push_back(e);
                box.order.push_back(false);
            } else {
                // The skipped child has used up a visit but takes no creation order and no place
                // in the child order.
                dbg_csol->Output("Unexpected node type %d in UILR chunk\n", kind);
            }
        }
        // Leaves the path as the caller had it, so siblings are not taken for ancestors.
        m_ancestors.pop_back();
    }

    const gamedata::ImageView& m_im;
    uint64_t m_visitsLeft;
    int32_t m_order = 10;
    std::vector<uint32_t> m_ancestors;
};

}  // namespace

std::vector<LayerData> ReadUILayers(const gamedata::ImageView& image, uint32_t payload, uint32_t length) {
    std::vector<LayerData> layers;
    if (length < 4) image.Fail(payload, "UILR chunk too short for its layer count");
    const uint32_t n = image.Count(payload, 4);
    // Widened to 64 bits because a count of 0x40000000 times 4 would wrap to 0 in 32 bits and
    // pass. Three layers need 16 bytes.
    if (uint64_t(n) * 4 + 4 > length) image.Fail(payload, "UILR layer count runs past the chunk");
    Reader reader(image);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t root = image.U32(payload + 4 + 4 * i);
        // An empty slot is passed over, so the result can hold fewer layers than the count.
        if (root == 0) continue;
        layers.push_back(reader.Layer(root));
    }
    return layers;
}

}  // namespace kv::uilayer
