#pragma once
// Flex-panel nodes: the one node table behind the flexpanel_* built-ins,
// each node's context record, the script measure functions, the shared
// layout configuration, and the struct form of node trees.
//
//  N1. A node's table index never changes and is never reused: indices grow
//      by one per created node, deleting a node only nulls its slot, and the
//      table never shrinks (first 10 slots, then capacity * 3 / 2).
//  N2. The measure-function array (one entry per index, undefined where a
//      node has none) is made with the key slots on the first node creation
//      and is a collector root for the rest of the run.
//  N3. A node's data struct is a collector root while attached.
//  N4. While a tree is being laid out (g_flexpanelLayoutDepth > 0) no tree
//      edit (insert, remove, delete) is allowed: measure functions run
//      scripts in the middle of the layout. Making a node, with the children
//      its struct's `nodes` gives it, builds a tree of its own and stays
//      allowed (a struct is applied only to a node just made, or by the
//      debug overlay outside every layout).
//  N5. Main thread only.
#include <cstdint>
#include <string>

#include "runtime/flex/flexbox/flexbox.h"
#include "runtime/script/value/value.h"

struct RefDynamicArrayOfRValue;
class VXObjectBase;
namespace kv::uilayer {
class UILayerContainer;
}

// Type tag of a node's script reference (type name "flexpanel").
inline constexpr int kFlexPanelRefTag = 0x8000007;

// The context of one node (N1-N3), owned by the node table.
class VXContext {
public:
    VXContext(int32_t index, kv::uilayer::UILayerContainer* container) : m_index(index), m_container(container) {}
    ~VXContext();
    VXContext(const VXContext&) = delete;
    VXContext& operator=(const VXContext&) = delete;

    // Copies the name; the name slot becomes the name's variable slot.
    void SetName(const char* name);
    // Replaces the data struct (N3); null detaches it.
    void SetData(VXObjectBase* data);
    // Stores a copy of a method, function index or undefined as the node's
    // measure-function entry (N2).
    void SetMeasureFunction(const RValue& value);

    const char* Name() const { return m_hasName ? m_name.c_str() : nullptr; }
    int32_t NameSlot() const { return m_nameSlot; }
    VXObjectBase* Data() const { return m_data; }
    int32_t Index() const { return m_index; }
    kv::uilayer::UILayerContainer* Container() const { return m_container; }
    // The node's UI container is replaced (the old one is not destroyed here).
    void SetContainer(kv::uilayer::UILayerContainer* container) { m_container = container; }

private:
    std::string m_name;
    bool m_hasName = false;
    VXObjectBase* m_data = nullptr;
    int32_t m_nameSlot = 0;
    int32_t m_index;
    kv::uilayer::UILayerContainer* m_container;
};

// What the node table and the built-ins ask of UI containers: the UI-layer
// layer above fills these at start-up.
struct SFlexPanelContainerHooks {
    // Destroys a container (its node is going, or it is replaced).
    void (*destroy)(kv::uilayer::UILayerContainer* container) = nullptr;
    // The container is a UI layer's root.
    bool (*isUILayer)(const kv::uilayer::UILayerContainer* container) = nullptr;
    // Shows or hides the room-layer elements of the container's subtree.
    void (*setVisibility)(kv::uilayer::UILayerContainer* container, bool visible) = nullptr;
    // `child` was inserted into `parent`: creation orders, UI containers,
    // room-layer elements and the layout of the UI layer it joined.
    void (*childInserted)(YGNode* parent, YGNode* child) = nullptr;
    // A node never laid out inside a UI layer gets that layer's layout.
    void (*layoutForRead)(YGNode* node) = nullptr;
    // The node's container becomes a new flex panel with the elements of the
    // script array `elements` (null: none) and the clip flag; a replaced
    // container is destroyed. Script errors as they come (the elements built
    // before one stay).
    void (*makePanel)(YGNode* node, const RValue* elements, bool clipContent) = nullptr;
    // *result becomes the array of the container's element structs.
    void (*writeElements)(const kv::uilayer::UILayerContainer* container, RValue* result) = nullptr;
    bool (*clipContent)(const kv::uilayer::UILayerContainer* container) = nullptr;
};
extern SFlexPanelContainerHooks g_FlexPanelContainerHooks;

// ---- the node table (flexpanel_nodes.cpp) ----
extern YGNode** g_flexpanelArray;
extern int32_t g_flexpanelCount;     // slots ever handed out: the next index
extern int32_t g_flexpanelCapacity;  // allocated slots
extern RefDynamicArrayOfRValue* g_flexpanelMeasureFuncsArray;
extern RValue g_varFlexPanelMeasureFuncsArray;  // holds the array (kind array)
extern YGConfig* g_flexpanelConfig;             // made at static start, freed by FINALIZE_Yoga
extern std::string g_FLEXPANEL_InitError;       // the last error of applying a struct
extern int32_t g_flexpanelLayoutDepth;          // N4
// Times the whole table was freed (FreeAllFlexPanels): a node kept from before
// a later one is gone.
extern int32_t g_flexpanelTablesFreed;

// A new node on the shared configuration with a fresh context (null only
// when no node can be made).
YGNode* FLEXPANEL_Create_Node(kv::uilayer::UILayerContainer* container);
// Deletes the node (with its subtree when `recursive`); children of a
// non-recursive delete stay in the table without a parent.
void FLEXPANEL_Delete_Node(YGNode* node, bool recursive);
int32_t FLEXPANEL_Get_Index(const YGNode* node);
kv::uilayer::UILayerContainer* FLEXPANEL_Get_UILayer_Container(const YGNode* node);
void FLEXPANEL_Set_Name(YGNode* node, const char* name);
VXContext* FLEXPANEL_Context(const YGNode* node);
// The node at a table index, or null (out of range, deleted).
YGNode* FLEXPANEL_Node_At(int64_t index);
bool FLEXPANEL_NodeHasMeasureFunc(const YGNode* node);
// The measure callback of nodes sized by a script measure function.
YGSize FLEXPANEL_NodeMeasureFunc(const YGNode* node, float width, YGMeasureMode widthMode, float height,
                                 YGMeasureMode heightMode);
// The node's measure-function entry (undefined when none).
const RValue* FLEXPANEL_MeasureFunction(const YGNode* node);
// The first node of the subtree, the node first, then depth-first in child
// order, named `name` (byte comparison), or with name slot `slot` when
// `name` is null; null when none.
YGNode* FLEXPANEL_Find_Child(YGNode* node, const char* name, int32_t slot);
// Frees every node with its flex panel (a UI layer's root box stays with its
// layer list) and the measure-function array (quit, before the game's
// objects go).
void FreeAllFlexPanels();
// Frees the shared configuration (quit).
void FINALIZE_Yoga();

// ---- the struct form (flexpanel_struct.cpp) ----
// Looks the key slots up and makes the measure-function array, once.
void FLEXPANEL_InitHashes();
// Applies a struct to the node; false when an unknown key was met there or
// in any node built from its `nodes` (g_FLEXPANEL_InitError says which).
bool FLEXPANEL_Init_From_Struct(YGNode* node, const RValue* value);
// A struct, or JSON text of one, applied with script errors for bad text
// and unknown keys.
void FLEXPANEL_Handle_Struct(YGNode* node, const RValue* value);
// *result becomes a new struct of the node tree. *result must hold nothing.
void FLEXPANEL_GetStruct(YGNode* node, RValue* result);
// *result becomes unset, or the struct of the node at `index` when one lives there.
void FLEXPANEL_GetStructForNodeId(int32_t index, RValue* result);

// The built-ins (flexpanel_functions.cpp), in their registration order.
void InitYogaFunctions();
