// The struct form of flex-panel node trees: applying a struct (or its JSON
// text) to a node and writing a node tree as a struct.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/core/console.h"
#include "runtime/flex/flexpanel.h"
#include "runtime/json/json.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/object/struct_vars_map.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"

// Applies a script struct, or the JSON text of one, to a flex-panel node as Yoga style calls,
// containers and child nodes, and writes a node tree back as nested structs. Member names are
// resolved to variable slots once per game, and each applied member goes from slot to Key to its
// setter. FLEXPANEL_Init_From_Struct copies the members, applies names, data and styles, then
// handles the container, its visibility and last the children, calling itself for each child. An
// unknown key does not stop it: the message waits in g_FLEXPANEL_InitError until
// FLEXPANEL_Handle_Struct raises it.
void FLEXPANEL_InitMeasureArray();

namespace {

// The keys, in the order their slots are looked up.
enum Key : int {
    kAlignContent,
    kAlignItems,
    kAlignSelf,
    kAspectRatio,
    kDisplay,
    kFlex,
    kFlexGrow,
    kFlexBasis,
    kFlexShrink,
    kFlexDirection,
    kFlexWrap,
    kGapColumn,
    kGapRow,
    kRowGap,
    kGap,
    kJustifyContent,
    kDirection,
    // ApplyStyle turns the keys from here to kMargin into an edge by subtracting kMarginLeft, so
    // they must stay together and in the order of kEdges. The padding, border and position groups
    // below follow the same rule.
    kMarginLeft,
    kMarginRight,
    kMarginTop,
    kMarginBottom,
    kMarginStart,
    kMarginEnd,
    kMarginHorizontal,
    kMarginVertical,
    kMargin,
    // Lies outside the kMarginLeft to kMargin range on purpose of the arithmetic: it sets two
    // edges and has its own case in ApplyStyle.
    kMarginInline,
    kPaddingLeft,
    kPaddingRight,
    kPaddingTop,
    kPaddingBottom,
    kPaddingStart,
    kPaddingEnd,
    kPaddingHorizontal,
    kPaddingVertical,
    kPadding,
    kBorderLeft,
    kBorderRight,
    kBorderTop,
    kBorderBottom,
    kBorderStart,
    kBorderEnd,
    kBorderHorizontal,
    kBorderVertical,
    kBorder,
    // One past the nine border edges. ApplyStyle treats it like kBorder and must not use it as an
    // index into kEdges.
    kBorderWidth,
    kLeft,
    kRight,
    kTop,
    kBottom,
    kStart,
    kEnd,
    kHorizontal,
    kVertical,
    kPosition,
    kPositionType,
    kMinWidth,
    kMaxWidth,
    kMinHeight,
    kMaxHeight,
    kWidth,
    kHeight,
    kNodes,
    kName,
    kData,
    kHadOverflow,
    kValue,
    kUnit,
    kLayerElements,
    kClipContent,
    // Stays last, as it sizes the name and slot tables.
    kKeyCount
};
// Indexed by Key, so a new key needs its name at the same position here. A shifted entry would
// bind every later name to the wrong property.
const char* const kKeyNames[kKeyCount] = {"alignContent",
                                          "alignItems",
                                          "alignSelf",
                                          "aspectRatio",
                                          "display",
                                          "flex",
                                          "flexGrow",
                                          "flexBasis",
                                          "flexShrink",
                                          "flexDirection",
                                          "flexWrap",
                                          "gapColumn",
                                          "gapRow",
                                          "rowGap",
                                          "gap",
                                          "justifyContent",
                                          "direction",
                                          "marginLeft",
                                          "marginRight",
                                          "marginTop",
                                          "marginBottom",
                                          "marginStart",
                                          "marginEnd",
                                          "marginHorizontal",
                                          "marginVertical",
                                          "margin",
                                          "marginInline",
                                          "paddingLeft",
                                          "paddingRight",
                                          "paddingTop",
                                          "paddingBottom",
                                          "paddingStart",
                                          "paddingEnd",
                                          "paddingHorizontal",
                                          "paddingVertical",
                                          "padding",
                                          "borderLeft",
                                          "borderRight",
                                          "borderTop",
                                          "borderBottom",
                                          "borderStart",
                                          "borderEnd",
                                          "borderHorizontal",
                                          "borderVertical",
                                          "border",
                                          "borderWidth",
                                          "left",
                                          "right",
                                          "top",
                                          "bottom",
                                          "start",
                                          "end",
                                          "horizontal",
                                          "vertical",
                                          "position",
                                          "positionType",
                                          "minWidth",
                                          "maxWidth",
                                          "minHeight",
                                          "maxHeight",
                                          "width",
                                          "height",
                                          "nodes",
                                          "name",
                                          "data",
                                          "hadOverflow",
                                          "value",
                                          "unit",
                                          "layerElements",
                                          "clipContent"};

int g_keySlots[kKeyCount];
// Lets a struct member be recognised by its slot number, without comparing names.
std::unordered_map<int, int> g_keyOfSlot;  // slot -> key
// Doubles as the flag that the two tables above are filled; FLEXPANEL_ForgetHashes puts it back to
// -1.
int g_hashNodes = -1;                      // the slot of `nodes`; -1: not looked up

struct SFLEXPANEL_constant {
    const char* name;
    int value;
};
// The numbers are Yoga's YGAlign values and are cast directly. Where two names share a number,
// writing picks the first row, so 4 is written as "stretch" although "initial" is read as 4 too.
const SFLEXPANEL_constant g_alignType[] = {{"auto", 0},         {"stretch", 4},      {"center", 2},
                                           {"flex-start", 1},   {"flex-end", 3},     {"space-between", 6},
                                           {"space-around", 7}, {"space-evenly", 8}, {"initial", 4}};
const SFLEXPANEL_constant g_displayType[] = {{"flex", 0}, {"none", 1}};
const SFLEXPANEL_constant g_flexDirectionType[] = {
    {"row", 2}, {"row-reverse", 3}, {"column", 0}, {"column-reverse", 1}};
// Both "initial" and "no-wrap" read as 0. FLEXPANEL_GetStruct leaves out the no-wrap value, so the
// shared number raises no question of which name to write.
const SFLEXPANEL_constant g_wrapType[] = {{"initial", 0}, {"no-wrap", 0}, {"wrap", 1}, {"wrap-reverse", 2}};
const SFLEXPANEL_constant g_justifyType[] = {{"flex-start", 0},    {"flex-end", 2},     {"center", 1},
                                             {"space-between", 3}, {"space-around", 4}, {"space-evenly", 5}};
const SFLEXPANEL_constant g_directionType[] = {{"ltr", 1}, {"rtl", 2}, {"inherit", 0}};
const SFLEXPANEL_constant g_positionType[] = {{"static", 0}, {"relative", 1}, {"absolute", 2}};

template <size_t N>
int FLEXPANEL_StringToEnum(const SFLEXPANEL_constant (&table)[N], const RValue* value) {
    // The match is exact and case-sensitive. The -1 for an unknown word cannot clash with a table
    // value, as those start at 0.
    const char* text = VXGetString(value, 0);
    for (const auto& row : table)
        if (std::strcmp(row.name, text) == 0) return row.value;
    return -1;
}
template <size_t N>
const char* FLEXPANEL_EnumToString(const SFLEXPANEL_constant (&table)[N], int number) {
    // Gives null for a number without a row; AddName then writes an empty string.
    for (const auto& row : table)
        if (row.value == number) return row.name;
    return nullptr;
}

float Number(const RValue* v) { return float(KindOf(v) == VALUE_REAL ? v->val : REAL_RValue_Ex(v)); }

// A CSS-like length (see the value forms): points, percent or auto.
struct CSSValue {
    float value;
    YGUnit unit;
};
// Numbers are points. For text, the number is read from the front and a percent sign must follow
// it directly: "50%" is 50 percent, while "12px" and "50 %" are 12 and 50 points.
CSSValue ReadLength(const RValue* v, bool acceptsAuto) {
    if (KindOf(v) != VALUE_STRING) return {Number(v), YGUnitPoint};
    const char* text = VXGetString(v, 0);
    // Only the first four characters are compared. If the property takes no auto, the word falls
    // through to the number parser and ends as 0 points.
    if (acceptsAuto && std::strncmp(text, "auto", 4) == 0) return {NAN, YGUnitAuto};
    char* end = nullptr;
    const double number = std::strtod(text, &end);
    // No number could be read. Text starting with a percent sign gives 0 percent, anything else 0
    // points.
    if (end == text) return {0, *text == '%' ? YGUnitPercent : YGUnitPoint};
    return {float(number), *end == '%' ? YGUnitPercent : YGUnitPoint};
}

using SizeSetter = void (*)(YGNodeRef, float);
using AutoSetter = void (*)(YGNodeRef);
using EdgeSetter = void (*)(YGNodeRef, YGEdge, float);

// A null autoSet means the property has no auto form. ReadLength is told so and then never returns
// YGUnitAuto, which is why autoSet can be called without a check.
void SetCSSValue(YGNode* node, const RValue* v, SizeSetter points, SizeSetter percent, AutoSetter autoSet) {
    const CSSValue c = ReadLength(v, autoSet != nullptr);
    if (c.unit == YGUnitAuto)
        autoSet(node);
    else if (c.unit == YGUnitPercent)
        percent(node, c.value);
    else
        points(node, c.value);
}
void SetCSSValueEdge(YGNode* node, const RValue* v, YGEdge edge, EdgeSetter points, EdgeSetter percent) {
    const CSSValue c = ReadLength(v, false);
    if (c.unit == YGUnitPercent)
        percent(node, edge, c.value);
    else
        points(node, edge, c.value);
}

// Arrays and other object kinds fail this test, as does an object value with a null pointer.
bool IsStructValue(const RValue* v) {
    return KindOf(v) == VALUE_OBJECT && v->pObj && v->pObj->m_kind == OBJECT_KIND_STRUCT;
}

// Applies one style key; false when `key` is none of the style keys.
bool ApplyStyle(YGNode* node, int key, const RValue* v) {
    int e;
    switch (key) {
    case kAlignContent:
        // An unknown word leaves the property as it was. The key itself is known, so the result is
        // still true and no unknown-key error is reported; the other word-valued properties behave
        // alike.
        if ((e = FLEXPANEL_StringToEnum(g_alignType, v)) >= 0) YGNodeStyleSetAlignContent(node, YGAlign(e));
        return true;
    case kAlignItems:
        if ((e = FLEXPANEL_StringToEnum(g_alignType, v)) >= 0) YGNodeStyleSetAlignItems(node, YGAlign(e));
        return true;
    case kAlignSelf:
        if ((e = FLEXPANEL_StringToEnum(g_alignType, v)) >= 0) YGNodeStyleSetAlignSelf(node, YGAlign(e));
        return true;
    case kAspectRatio:
        YGNodeStyleSetAspectRatio(node, Number(v));
        return true;
    case kDisplay:
        if ((e = FLEXPANEL_StringToEnum(g_displayType, v)) >= 0) YGNodeStyleSetDisplay(node, YGDisplay(e));
        return true;
    case kFlex:
        YGNodeStyleSetFlex(node, Number(v));
        return true;
    case kFlexGrow:
        YGNodeStyleSetFlexGrow(node, Number(v));
        return true;
    case kFlexShrink:
        YGNodeStyleSetFlexShrink(node, Number(v));
        return true;
    case kFlexBasis:
        // Flex basis, width and height are the sizes that accept auto, hence the third setter; the
        // minimum and maximum sizes pass null there.
        SetCSSValue(node, v, YGNodeStyleSetFlexBasis, YGNodeStyleSetFlexBasisPercent, YGNodeStyleSetFlexBasisAuto);
        return true;
    case kFlexDirection:
        if ((e = FLEXPANEL_StringToEnum(g_flexDirectionType, v)) >= 0)
            YGNodeStyleSetFlexDirection(node, YGFlexDirection(e));
        return true;
    case kFlexWrap:
        if ((e = FLEXPANEL_StringToEnum(g_wrapType, v)) >= 0) YGNodeStyleSetFlexWrap(node, YGWrap(e));
        return true;
    case kGapColumn:
        YGNodeStyleSetGap(node, YGGutterColumn, Number(v));
        return true;
    case kGapRow:
    // Two spellings of one property. If a struct has both, the member visited later wins.
    case kRowGap:
        YGNodeStyleSetGap(node, YGGutterRow, Number(v));
        return true;
    case kGap:
        YGNodeStyleSetGap(node, YGGutterAll, Number(v));
        return true;
    case kJustifyContent:
        if ((e = FLEXPANEL_StringToEnum(g_justifyType, v)) >= 0) YGNodeStyleSetJustifyContent(node, YGJustify(e));
        return true;
    case kDirection:
        if ((e = FLEXPANEL_StringToEnum(g_directionType, v)) >= 0) YGNodeStyleSetDirection(node, YGDirection(e));
        return true;
    case kPositionType:
    case kPosition:
        if ((e = FLEXPANEL_StringToEnum(g_positionType, v)) >= 0) YGNodeStyleSetPositionType(node, YGPositionType(e));
        return true;
    case kMinWidth:
        SetCSSValue(node, v, YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, nullptr);
        return true;
    case kMaxWidth:
        SetCSSValue(node, v, YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, nullptr);
        return true;
    case kMinHeight:
        SetCSSValue(node, v, YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, nullptr);
        return true;
    case kMaxHeight:
        SetCSSValue(node, v, YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, nullptr);
        return true;
    case kWidth:
        SetCSSValue(node, v, YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto);
        return true;
    case kHeight:
        SetCSSValue(node, v, YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto);
        return true;
    case kMarginInline:
        // Sets the physical left and right edges one by one, not Yoga's horizontal edge, so it
        // overwrites what marginLeft and marginRight set if it is applied after them.
        SetCSSValueEdge(node, v, YGEdgeLeft, YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent);
        SetCSSValueEdge(node, v, YGEdgeRight, YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent);
        return true;
    default:
        break;
    }
    // The edge families: left, top, right, bottom, start, end, horizontal, vertical, all.
    static const YGEdge kEdges[9] = {YGEdgeLeft, YGEdgeRight,      YGEdgeTop,      YGEdgeBottom, YGEdgeStart,
                                     YGEdgeEnd,  YGEdgeHorizontal, YGEdgeVertical, YGEdgeAll};
    // The offset from the first key of the family picks the edge: kMarginTop is 2 past
    // kMarginLeft, and kEdges[2] is YGEdgeTop.
    if (key >= kMarginLeft && key <= kMargin) {
        SetCSSValueEdge(node, v, kEdges[key - kMarginLeft], YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent);
        return true;
    }
    if (key >= kPaddingLeft && key <= kPadding) {
        SetCSSValueEdge(node, v, kEdges[key - kPaddingLeft], YGNodeStyleSetPadding, YGNodeStyleSetPaddingPercent);
        return true;
    }
    if (key >= kBorderLeft && key <= kBorderWidth) {
        // Yoga borders are plain numbers without a percent form. The test for kBorder and above
        // also keeps kBorderWidth, at offset 9, from reading past the nine entries of kEdges.
        YGNodeStyleSetBorder(node, key >= kBorder ? YGEdgeAll : kEdges[key - kBorderLeft], Number(v));
        return true;
    }
    // This family has eight keys and stops at vertical, so the last entry of kEdges is not used
    // here.
    if (key >= kLeft && key <= kVertical) {
        SetCSSValueEdge(node, v, kEdges[key - kLeft], YGNodeStyleSetPosition, YGNodeStyleSetPositionPercent);
        return true;
    }
    // Tells the caller that the key is no style property, which it reports as unknown.
    return false;
}

// ---- writing ----
// A length by its unit; nothing for undefined (and for auto with a NaN number).
void FLEXPANEL_YGValue_ToStruct(VXObjectBase* obj, const char* key, YGValue v) {
    // A NaN is how Yoga marks a length that was never set, so such members are left out of the
    // struct instead of being written as numbers.
    if (std::isnan(v.value)) return;  // undefined, and auto as stored (NaN)
    switch (v.unit) {
    case YGUnitPoint:
        obj->Add(key, double(v.value), 0);
        break;
    case YGUnitPercent: {
        // Large enough for the longest float: about 39 digits, two decimals, a sign and the
        // percent sign.
        char text[64];
        // Whole numbers are written without decimals: 50 becomes "50%", 12.5 becomes "12.50%" and
        // 33.3333 is rounded to "33.33%". ReadLength accepts these forms again.
        if (v.value == std::floor(v.value) && std::fabs(v.value) < 1e15f)
            std::snprintf(text, sizeof text, "%.0f%%", double(v.value));
        else
            std::snprintf(text, sizeof text, "%.2f%%", double(v.value));
        obj->Add(key, text, 0);
        break;
    }
    case YGUnitAuto:
        obj->Add(key, "auto", 0);
        break;
    default:
        break;
    }
}
// Keeps a null from FLEXPANEL_EnumToString out of the struct by writing an empty string.
void AddName(VXObjectBase* obj, const char* key, const char* name) { obj->Add(key, name ? name : "", 0); }

}  // namespace

void FLEXPANEL_InitHashes() {
    // The lookups run once and are repeated only after FLEXPANEL_ForgetHashes, since slot numbers
    // may differ in the next game.
    if (g_hashNodes == -1) {
        g_keyOfSlot.clear();
        for (int k = 0; k < kKeyCount; ++k) {
            g_keySlots[k] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, kKeyNames[k]);
            g_keyOfSlot.emplace(g_keySlots[k], k);
        }
        // Set after the loop, so the flag turns valid only when all slots are in place.
        g_hashNodes = g_keySlots[kNodes];
    }
    // Stands outside the check because the array has its own guard and can be missing
    // independently of the slots.
    FLEXPANEL_InitMeasureArray();
}

// The slots belong to one game's variable tables (quit).
void FLEXPANEL_ForgetHashes() {
    // Both go together: the slots in g_keyOfSlot mean nothing once the variable tables they came
    // from are gone.
    g_hashNodes = -1;
    g_keyOfSlot.clear();
}

bool FLEXPANEL_Init_From_Struct(YGNode* node, const RValue* value) {
    // A value that is not a struct, or a struct without members, counts as success and changes
    // nothing. A number inside a nodes array therefore still produces a child, with default
    // styles.
    if (!IsStructValue(value) || !value->pObj->m_vxvarsMap) return true;
    // Needed before the first lookup in g_keyOfSlot, which would otherwise be empty and make each
    // member look unknown.
    FLEXPANEL_InitHashes();
    VXObjectBase* obj = value->pObj;
    bool ok = true;
    // The members as they are now (applying runs no script, but a copy keeps
    // the visit independent of the map).
    std::vector<std::pair<int, RValue>> members;
    obj->m_vxvarsMap->ForEach([&](int slot, RValue* cell) {
        // Unset cells are not members, so they are skipped and not reported as unknown keys.
        if (KindOf(cell) == VALUE_UNSET) return;
        RValue copy;
        SetUndefined(&copy);
        COPY_RValue(&copy, cell);
        // The vector takes over the reference held by the copy, so it is not freed here but once
        // by Release.
        members.emplace_back(slot, copy);
    });
    // Frees the copies on each way out, including the early returns below. It is declared after
    // the vector and so is destroyed before it, while the entries still exist.
    struct Release {
        std::vector<std::pair<int, RValue>>& m;
        ~Release() {
            for (auto& [slot, v] : m) FREE_RValue(&v);
        }
    } release{members};

    // Both pointers lead into the members vector, which no longer changes from here on. They are
    // only noted in the loop, so their position in the struct does not affect the result.
    const RValue* nodes = nullptr;
    const RValue* layerElements = nullptr;
    bool clip = false, hidden = false;
    for (auto& [slot, v] : members) {
        auto it = g_keyOfSlot.find(slot);
        // A slot that is not in the map gives -1, which skips ApplyStyle and goes to the error
        // branch.
        const int key = it == g_keyOfSlot.end() ? -1 : it->second;
        if (key == kNodes) {
            nodes = &v;
        } else if (key == kLayerElements) {
            layerElements = &v;
        } else if (key == kClipContent) {
            clip = VXGetBool(&v, 0);
        } else if (key == kName) {
            FLEXPANEL_Set_Name(node, VXGetString(&v, 0));
        } else if (key == kData) {
            // Checked here because SetData takes an object pointer, which only a struct value is
            // sure to supply. The return ends the whole application, so children are not built.
            if (!IsStructValue(&v)) {
                VXError("flexpanel data must be a struct");
                return false;
            }
            // The context registers the struct as a global object, so it outlives the member copy
            // that Release frees.
            FLEXPANEL_Context(node)->SetData(v.pObj);
        } else if (key >= 0 && ApplyStyle(node, key, &v)) {
            // Style is applied by the call in the condition; this line only remembers that the
            // container must be hidden too, which has to wait until makePanel has run.
            if (key == kDisplay && FLEXPANEL_StringToEnum(g_displayType, &v) == YGDisplayNone) hidden = true;
        } else {
            // Each unknown key overwrites the message before it, including one from a child, so
            // the raised error names the last one while the console shows them all. The loop goes
            // on and still applies the other members.
            g_FLEXPANEL_InitError = std::string("unknown flexpanel style key ") + Code_Variable_Find_Name(-1, slot);
            dbg_csol->Output("%s\n", g_FLEXPANEL_InitError.c_str());
            ok = false;
        }
    }
    if (layerElements) {
        // Tested before the hook is called, so makePanel sees either an array or a null pointer.
        if (KindOf(layerElements) != VALUE_ARRAY) {
            VXError("'layerElements' property in flexpanel data must be an array");
            return false;
        }
    }
    // With clipContent alone, makePanel gets a null for the elements.
    if (layerElements || clip) {
        // A UI layer's root keeps its container.
        kv::uilayer::UILayerContainer* c = FLEXPANEL_Get_UILayer_Container(node);
        if (c && g_FlexPanelContainerHooks.isUILayer(c)) {
            VXError("'layerElements' and 'clipContent' cannot be set on the root node of a UI layer");
            return false;
        }
        g_FlexPanelContainerHooks.makePanel(node, layerElements, clip);
    }
    if (hidden) {
        // The container is looked up again because makePanel may have given the node one since. A
        // node without a container has nothing to hide; its display style already covers the
        // layout.
        if (kv::uilayer::UILayerContainer* c = FLEXPANEL_Get_UILayer_Container(node))
            g_FlexPanelContainerHooks.setVisibility(c, false);
    }
    if (nodes) {
        // The type is tested before the old children are removed, so a bad value leaves the
        // existing tree as it was.
        if (KindOf(nodes) != VALUE_ARRAY) {
            VXError("'nodes' property in flexpanel data must be an array");
            return false;
        }
        // The list replaces the previous children. They are only detached here and keep their
        // entries in the node table.
        YGNodeRemoveAllChildren(node);
        RefDynamicArrayOfRValue* array = nodes->pRefArray;
        // A null array pointer counts as an empty list, which leaves the node without children.
        const int32_t count = array ? array->length : 0;
        for (int32_t i = 0; i < count; ++i) {
            YGNode* child = FLEXPANEL_Create_Node(nullptr);
            if (!child) break;
            // Inserting at the current count appends, so children keep the order of the array.
            YGNodeInsertChild(node, child, uint32_t(YGNodeGetChildCount(node)));
            // A failure in one child is remembered but does not stop its siblings. The array stays
            // valid during the recursion, because the member copy holds a reference to it.
            if (!FLEXPANEL_Init_From_Struct(child, &array->m_Array[i])) ok = false;
        }
    }
    return ok;
}

void FLEXPANEL_Handle_Struct(YGNode* node, const RValue* value) {
    bool ok;
    // Anything that is not a struct is read as JSON text. JSON that parses to something other than
    // a struct, such as a list, changes nothing and raises no error.
    if (IsStructValue(value)) {
        ok = FLEXPANEL_Init_From_Struct(node, value);
    } else {
        RValue parsed;
        SetUndefined(&parsed);
        if (!JsonParse(&parsed, VXGetString(value, 0))) {
            // The guard below does not exist yet on this path, so the value is released by hand
            // before the error is raised.
            FREE_RValue(&parsed);
            VXError("json parsing error - %s", g_pJsonParseError ? g_pJsonParseError : "");
            return;
        }
        struct Free {
            RValue* v;
            ~Free() { FREE_RValue(v); }
        } release{&parsed};
        ok = FLEXPANEL_Init_From_Struct(node, &parsed);
    }
    // Raised only after the else block has ended, so the parsed value is already released by then.
    // The message is the last one that FLEXPANEL_Init_From_Struct stored.
    if (!ok) VXError("%s", g_FLEXPANEL_InitError.c_str());
}

// The result is overwritten without being freed, so the caller must pass an empty or uninitialised
// value. It then owns the new struct and has to free it.
void FLEXPANEL_GetStruct(YGNode* node, RValue* result) {
    SetUndefined(result);
    VXSetInstance(result);
    JS_GenericObjectConstructor(*result, nullptr, nullptr, 0, nullptr);
    VXObjectBase* obj = result->pObj;
    const VXContext* context = FLEXPANEL_Context(node);
    if (context && context->Name()) obj->Add("name", context->Name(), 0);
    if (context && context->Data()) obj->Add("data", context->Data(), 0);
    // Members are written only where the node differs from Yoga's default, so an untouched node
    // gives a nearly empty struct. The same pattern runs through the properties below.
    if (YGNodeStyleGetAlignContent(node) != YGAlignFlexStart)
        AddName(obj, "alignContent", FLEXPANEL_EnumToString(g_alignType, YGNodeStyleGetAlignContent(node)));
    if (YGNodeStyleGetAlignItems(node) != YGAlignStretch)
        AddName(obj, "alignItems", FLEXPANEL_EnumToString(g_alignType, YGNodeStyleGetAlignItems(node)));
    if (YGNodeStyleGetAlignSelf(node) != YGAlignAuto)
        AddName(obj, "alignSelf", FLEXPANEL_EnumToString(g_alignType, YGNodeStyleGetAlignSelf(node)));
    // An unset ratio is NaN, as are flex, the gaps and the borders; comparing with a number would
    // not find it.
    if (!std::isnan(YGNodeStyleGetAspectRatio(node)))
        obj->Add("aspectRatio", double(YGNodeStyleGetAspectRatio(node)), 0);
    if (YGNodeStyleGetDisplay(node) != YGDisplayFlex)
        AddName(obj, "display", FLEXPANEL_EnumToString(g_displayType, YGNodeStyleGetDisplay(node)));
    if (!std::isnan(YGNodeStyleGetFlex(node))) obj->Add("flex", double(YGNodeStyleGetFlex(node)), 0);
    if (YGNodeStyleGetFlexGrow(node) != 0) obj->Add("flexGrow", double(YGNodeStyleGetFlexGrow(node)), 0);
    if (YGNodeStyleGetFlexShrink(node) != 0) obj->Add("flexShrink", double(YGNodeStyleGetFlexShrink(node)), 0);
    FLEXPANEL_YGValue_ToStruct(obj, "flexBasis", YGNodeStyleGetFlexBasis(node));
    if (YGNodeStyleGetFlexDirection(node) != YGFlexDirectionColumn)
        AddName(obj, "flexDirection", FLEXPANEL_EnumToString(g_flexDirectionType, YGNodeStyleGetFlexDirection(node)));
    if (YGNodeStyleGetFlexWrap(node) != YGWrapNoWrap)
        AddName(obj, "flexWrap", FLEXPANEL_EnumToString(g_wrapType, YGNodeStyleGetFlexWrap(node)));
    // Listed in the order of YGGutter, where column is 0, row is 1 and all is 2, because the loop
    // casts its counter to that type.
    const char* gapKeys[3] = {"gapColumn", "gapRow", "gap"};
    for (int g = 0; g < 3; ++g)
        if (!std::isnan(YGNodeStyleGetGap(node, YGGutter(g))))
            obj->Add(gapKeys[g], double(YGNodeStyleGetGap(node, YGGutter(g))), 0);
    if (YGNodeStyleGetJustifyContent(node) != YGJustifyFlexStart)
        AddName(obj, "justifyContent", FLEXPANEL_EnumToString(g_justifyType, YGNodeStyleGetJustifyContent(node)));
    if (YGNodeStyleGetDirection(node) != YGDirectionInherit)
        AddName(obj, "direction", FLEXPANEL_EnumToString(g_directionType, YGNodeStyleGetDirection(node)));
    // Edges in the written order: left, right, bottom, top, start, end, horizontal, vertical, all.
    static const YGEdge kOrder[9] = {YGEdgeLeft, YGEdgeRight,      YGEdgeBottom,   YGEdgeTop, YGEdgeStart,
                                     YGEdgeEnd,  YGEdgeHorizontal, YGEdgeVertical, YGEdgeAll};
    // Runs parallel to kOrder, so both must change together: entry 2 is the bottom edge and the
    // suffix "Bottom". The empty last suffix gives the plain names "margin", "padding" and
    // "border".
    static const char* const kSuffix[9] = {"Left", "Right",      "Bottom",   "Top", "Start",
                                           "End",  "Horizontal", "Vertical", ""};
    static const char* const kPositionKeys[9] = {"left", "right",      "bottom",   "top",     "start",
                                                 "end",  "horizontal", "vertical", "position"};
    // The longest name built here is "paddingHorizontal", 17 characters and the terminator.
    char key[32];
    for (int i = 0; i < 9; ++i) {
        std::snprintf(key, sizeof key, "margin%s", kSuffix[i]);
        FLEXPANEL_YGValue_ToStruct(obj, key, YGNodeStyleGetMargin(node, kOrder[i]));
    }
    for (int i = 0; i < 9; ++i) {
        std::snprintf(key, sizeof key, "padding%s", kSuffix[i]);
        FLEXPANEL_YGValue_ToStruct(obj, key, YGNodeStyleGetPadding(node, kOrder[i]));
    }
    for (int i = 0; i < 9; ++i)
        FLEXPANEL_YGValue_ToStruct(obj, kPositionKeys[i], YGNodeStyleGetPosition(node, kOrder[i]));
    for (int i = 0; i < 9; ++i) {
        // Yoga returns borders as a bare float, not a YGValue, so NaN is tested here and the
        // number is written without a unit.
        const float b = YGNodeStyleGetBorder(node, kOrder[i]);
        std::snprintf(key, sizeof key, "border%s", kSuffix[i]);
        if (!std::isnan(b)) obj->Add(key, double(b), 0);
    }
    if (YGNodeStyleGetPositionType(node) != YGPositionTypeRelative)
        AddName(obj, "positionType", FLEXPANEL_EnumToString(g_positionType, YGNodeStyleGetPositionType(node)));
    FLEXPANEL_YGValue_ToStruct(obj, "minWidth", YGNodeStyleGetMinWidth(node));
    FLEXPANEL_YGValue_ToStruct(obj, "maxWidth", YGNodeStyleGetMaxWidth(node));
    FLEXPANEL_YGValue_ToStruct(obj, "minHeight", YGNodeStyleGetMinHeight(node));
    FLEXPANEL_YGValue_ToStruct(obj, "maxHeight", YGNodeStyleGetMaxHeight(node));
    FLEXPANEL_YGValue_ToStruct(obj, "width", YGNodeStyleGetWidth(node));
    FLEXPANEL_YGValue_ToStruct(obj, "height", YGNodeStyleGetHeight(node));
    const uint32_t n = YGNodeGetChildCount(node);
    // A leaf gets no nodes member at all instead of an empty array.
    if (n > 0) {
        RValue array;
        array.pRefArray = ARRAY_RefAlloc();
        array.flags = 0;
        array.kind = VALUE_ARRAY;
        ARRAY_SetCapacity(array.pRefArray, int32_t(n));
        array.pRefArray->length = int32_t(n);
        // The local reference is dropped once the struct has its own, and the array is filled
        // through the member. The pointer stays good during the loop because the recursion adds
        // members only to the children's structs.
        RValue* nodes = obj->Add("nodes", array, 0);
        FREE_RValue(&array);
        for (uint32_t i = 0; i < n; ++i) {
            RValue child;
            FLEXPANEL_GetStruct(YGNodeGetChild(node, i), &child);
            RValue* cell = &nodes->pRefArray->m_Array[i];
            // The same barrier as in StoreMeasure: the array's proxy is the context while an entry
            // is written. The push comes after the recursive call, so each child is built outside
            // this context.
            PushContextStack(ArrayProxyObject(nodes->pRefArray->m_pProxy));
            COPY_RValue(cell, &child);
            PopContextStack(1);
            FREE_RValue(&child);
        }
    }
    // These two members appear only for nodes with a container, and then even if the values are
    // defaults.
    if (const kv::uilayer::UILayerContainer* c = FLEXPANEL_Get_UILayer_Container(node)) {
        RValue elements;
        SetUndefined(&elements);
        g_FlexPanelContainerHooks.writeElements(c, &elements);
        obj->Add("layerElements", elements, 0);
        FREE_RValue(&elements);
        obj->Add("clipContent", g_FlexPanelContainerHooks.clipContent(c), 0);
    }
}

void FLEXPANEL_GetStructForNodeId(int32_t index, RValue* result) {
    // Prepares the result for the case without a node: a negative, too large or deleted index
    // leaves it unset, which a caller can tell apart from a struct.
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_UNSET;
    if (YGNode* node = FLEXPANEL_Node_At(index)) FLEXPANEL_GetStruct(node, result);
}
