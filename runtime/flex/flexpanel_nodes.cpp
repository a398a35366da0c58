// The flex-panel node table, node contexts, measure functions and the shared
// configuration (flexpanel.h N1-N5).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/core/seams.h"
#include "runtime/flex/flexpanel.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/gc/gc_container.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"

// Gives each flex-panel node a table index, a VXContext and an entry for a script measure
// function, with the index tying the three together. FLEXPANEL_Create_Node appends to the table
// and grows the measure array with it; FLEXPANEL_Delete_Node leaves a null hole, and indices start
// over only once FreeAllFlexPanels has reset the count. The measure array and the nodes' data
// structs are registered as global objects for as long as they are referenced here.
// FreeAllFlexPanels has to run before FINALIZE_Yoga, because Yoga nodes keep a pointer to the
// configuration they were made with.
YGNode** g_flexpanelArray = nullptr;
int32_t g_flexpanelCount = 0;
int32_t g_flexpanelCapacity = 0;
RefDynamicArrayOfRValue* g_flexpanelMeasureFuncsArray = nullptr;
RValue g_varFlexPanelMeasureFuncsArray = {};
// The configuration exists before any node (static start).
YGConfig* g_flexpanelConfig = YGConfigNew();
std::string g_FLEXPANEL_InitError;
int32_t g_flexpanelLayoutDepth = 0;
int32_t g_flexpanelTablesFreed = 0;
SFlexPanelContainerHooks g_FlexPanelContainerHooks;
KV_SEAM(g_FlexPanelContainerHooks, destroy, isUILayer, setVisibility, childInserted, layoutForRead, makePanel,
        writeElements, clipContent);

namespace {

// Internal consistency: no script input reaches these.
void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "flex-panel node table: %s\n", what);
    std::abort();
}

// Gives null when the array does not exist or the index is outside its length. The pointer leads
// into the array's own storage, so take it afresh after anything that may grow the array.
RValue* MeasureCell(int32_t index) {
    RefDynamicArrayOfRValue* a = g_flexpanelMeasureFuncsArray;
    return a && index >= 0 && index < a->length ? &a->m_Array[index] : nullptr;
}

// Stores a copy of `value` in the entry of `index`, with the barrier (B1).
void StoreMeasure(int32_t index, const RValue& value) {
    RValue* cell = MeasureCell(index);
    if (!cell) return;
    // The array's proxy object is the current context during the write, so the barrier sees the
    // container that owns the entry. The old value is released before the copy overwrites it, and
    // the push must be matched by exactly one pop.
    PushContextStack(ArrayProxyObject(g_flexpanelMeasureFuncsArray->m_pProxy));
    FREE_RValue(cell);
    COPY_RValue(cell, &value);
    PopContextStack(1);
}

// Grows the measure array to the table's capacity, new entries undefined.
void GrowMeasureArray() {
    RefDynamicArrayOfRValue* a = g_flexpanelMeasureFuncsArray;
    if (!a || a->length >= g_flexpanelCapacity) return;
    // Only entries past the old length are set. Growing from 10 to 15 clears entries 10 to 14 and
    // leaves the functions stored in 0 to 9 alone.
    const int32_t old = a->length;
    ARRAY_SetCapacity(a, g_flexpanelCapacity);
    a->length = g_flexpanelCapacity;
    for (int32_t i = old; i < a->length; ++i) SetUndefined(&a->m_Array[i]);
}

}  // namespace

// ---- contexts ----
VXContext::~VXContext() { SetData(nullptr); }

// A null name is stored as an empty string and still marks the node as named. The slot is resolved
// here so that FLEXPANEL_Find_Child can compare numbers when it is called without a text.
void VXContext::SetName(const char* name) {
    m_name = name ? name : "";
    m_hasName = true;
    m_nameSlot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, m_name.c_str());
}

void VXContext::SetData(VXObjectBase* data) {
    // The context holds one global registration for its current data. Setting the same object
    // again must change nothing, and a new object replaces the old registration; the destructor
    // passes null to drop the last one.
    if (m_data == data) return;
    if (m_data) RemoveGlobalObject(m_data);
    m_data = data;
    if (m_data) AddGlobalObject(m_data);
}

void VXContext::SetMeasureFunction(const RValue& value) { StoreMeasure(m_index, value); }

// ---- the table ----
void FLEXPANEL_InitMeasureArray() {
    // Reached from each FLEXPANEL_Create_Node through FLEXPANEL_InitHashes, so repeated calls must
    // leave the existing array and its functions untouched.
    if (g_flexpanelMeasureFuncsArray) return;
    g_flexpanelMeasureFuncsArray = ARRAY_RefAlloc();
    g_varFlexPanelMeasureFuncsArray.pRefArray = g_flexpanelMeasureFuncsArray;
    g_varFlexPanelMeasureFuncsArray.flags = 0;
    g_varFlexPanelMeasureFuncsArray.kind = VALUE_ARRAY;
    // Only plain globals refer to the array, so it is registered to keep the collector from taking
    // it. FreeAllFlexPanels removes the registration.
    AddGlobalObject(ArrayProxyObject(g_flexpanelMeasureFuncsArray->m_pProxy));
    GrowMeasureArray();
}

YGNode* FLEXPANEL_Create_Node(kv::uilayer::UILayerContainer* container) {
    // Makes sure the measure array exists before the growth and the StoreMeasure call below, which
    // would otherwise skip their work.
    FLEXPANEL_InitHashes();
    // A follow-on game after quit makes its configuration again.
    if (!g_flexpanelConfig) g_flexpanelConfig = YGConfigNew();
    YGNode* node = YGNodeNewWithConfig(g_flexpanelConfig);
    if (!node) return nullptr;
    // The index is taken only after Yoga has delivered a node, so a failed creation uses none up.
    const int32_t index = g_flexpanelCount++;
    if (index >= g_flexpanelCapacity) {
        // Grows by half, starting at 10: the capacities run 10, 15, 22, 33. Node pointers
        // themselves do not move, only the table that lists them.
        const int32_t capacity = std::max(10, g_flexpanelCapacity * 3 / 2);
        auto* grown = static_cast<YGNode**>(std::realloc(g_flexpanelArray, sizeof(YGNode*) * size_t(capacity)));
        Check(grown != nullptr, "out of memory");
        for (int32_t i = g_flexpanelCapacity; i < capacity; ++i) grown[i] = nullptr;
        g_flexpanelArray = grown;
        g_flexpanelCapacity = capacity;
        GrowMeasureArray();
    }
    g_flexpanelArray[index] = node;
    YGNodeSetContext(node, new VXContext(index, container));
    RValue undefined;
    SetUndefined(&undefined);
    StoreMeasure(index, undefined);
    return node;
}

// The VXContext travels in Yoga's own context pointer, so no table search is needed. The result is
// null for a node that was never given one.
VXContext* FLEXPANEL_Context(const YGNode* node) { return static_cast<VXContext*>(YGNodeGetContext(node)); }

void FLEXPANEL_Delete_Node(YGNode* node, bool recursive) {
    // Fetched before the node is freed, because the index, container and data are still needed
    // after YGNodeFree.
    VXContext* context = FLEXPANEL_Context(node);
    Check(context != nullptr, "node without a context");
    if (recursive) {
        const uint32_t n = YGNodeGetChildCount(node);
        for (uint32_t i = 0; i < n; ++i) {
            // Takes child 0 each time, since freeing a child detaches it from its parent and the
            // next one moves to the front. The check on the count guards that assumption: with
            // three children it must go 3, 2, 1, 0.
            YGNode* child = YGNodeGetChild(node, 0);
            Check(child != nullptr, "child missing while deleting");
            const uint32_t before = YGNodeGetChildCount(node);
            FLEXPANEL_Delete_Node(child, true);
            Check(YGNodeGetChildCount(node) == before - 1, "child count changed by more than one");
        }
    }
    // Also detaches the node from its parent. After a delete that is not recursive, the remaining
    // children live on as roots with their table entries.
    YGNodeFree(node);
    const int32_t index = context->Index();
    RValue undefined;
    SetUndefined(&undefined);
    StoreMeasure(index, undefined);
    if (index >= 0 && index < g_flexpanelCount) g_flexpanelArray[index] = nullptr;
    if (kv::uilayer::UILayerContainer* container = context->Container()) {
        // The link is cut before the hook runs, so the context no longer names a container that is
        // being destroyed.
        context->SetContainer(nullptr);
        g_FlexPanelContainerHooks.destroy(container);
    }
    delete context;
}

int32_t FLEXPANEL_Get_Index(const YGNode* node) {
    VXContext* context = FLEXPANEL_Context(node);
    Check(context != nullptr, "node without a context");
    return context->Index();
}

kv::uilayer::UILayerContainer* FLEXPANEL_Get_UILayer_Container(const YGNode* node) {
    VXContext* context = FLEXPANEL_Context(node);
    Check(context != nullptr, "node without a context");
    return context->Container();
}

void FLEXPANEL_Set_Name(YGNode* node, const char* name) {
    if (VXContext* context = FLEXPANEL_Context(node)) context->SetName(name);
}

// Gives null for a negative index, one past the count and one whose node was deleted. The 64-bit
// parameter lets large values be rejected before any narrowing.
YGNode* FLEXPANEL_Node_At(int64_t index) {
    return index >= 0 && index < g_flexpanelCount ? g_flexpanelArray[index] : nullptr;
}

const RValue* FLEXPANEL_MeasureFunction(const YGNode* node) {
    const VXContext* context = FLEXPANEL_Context(node);
    return context ? MeasureCell(context->Index()) : nullptr;
}

bool FLEXPANEL_NodeHasMeasureFunc(const YGNode* node) {
    const RValue* cell = FLEXPANEL_MeasureFunction(node);
    return cell && KindOf(cell) != VALUE_UNDEFINED && KindOf(cell) != VALUE_UNSET;
}

YGSize FLEXPANEL_NodeMeasureFunc(const YGNode* node, float width, YGMeasureMode widthMode, float height,
                                 YGMeasureMode heightMode) {
    // The offered size is the answer if there is no function, the call fails or the result is not
    // a struct.
    YGSize size{width, height};
    const RValue* stored = FLEXPANEL_MeasureFunction(node);
    if (!stored || !FLEXPANEL_NodeHasMeasureFunc(node)) return size;
    // A copy: the script may replace the entry while it runs.
    RValue method[1];
    SetUndefined(&method[0]);
    COPY_RValue(&method[0], stored);
    RValue* callable = method;
    // A value that is not an object is resolved to a callable method first; if that yields null,
    // the call below is skipped and counts as failed.
    if (KindOf(&method[0]) != VALUE_OBJECT) callable = VXGetMethod(method, 0, nullptr, nullptr);
    RValue args[4];
    args[0].val = double(width);
    args[1].val = double(widthMode);
    args[2].val = double(height);
    args[3].val = double(heightMode);
    for (RValue& a : args) {
        a.flags = 0;
        a.kind = VALUE_REAL;
    }
    RValue result;
    SetUndefined(&result);
    const int code = callable ? CALL_RValue(g_pGlobal, g_pGlobal, &result, callable, 4, args) : 1;
    if (code == 0 && KindOf(&result) == VALUE_OBJECT && result.pObj && result.pObj->m_kind == OBJECT_KIND_STRUCT) {
        // Each side is taken separately. With an offered 100 by 50, a result holding only width 80
        // gives 80 by 50.
        if (const RValue* w = result.pObj->FindValue("width"); w && KindOf(w) != VALUE_UNSET)
            size.width = float(REAL_RValue_Ex(w));
        if (const RValue* h = result.pObj->FindValue("height"); h && KindOf(h) != VALUE_UNSET)
            size.height = float(REAL_RValue_Ex(h));
    }
    FREE_RValue(&result);
    FREE_RValue(&method[0]);
    return size;
}

YGNode* FLEXPANEL_Find_Child(YGNode* node, const char* name, int32_t slot) {
    const VXContext* context = FLEXPANEL_Context(node);
    if (context) {
        // Searches depth first with the node itself before its children, so the first match in
        // that order wins. A given name is compared as text; with a null name the slot decides.
        if (name ? (context->Name() && std::strcmp(context->Name(), name) == 0) : context->NameSlot() == slot)
            return node;
    }
    const uint32_t n = YGNodeGetChildCount(node);
    for (uint32_t i = 0; i < n; ++i)
        if (YGNode* found = FLEXPANEL_Find_Child(YGNodeGetChild(node, i), name, slot)) return found;
    return nullptr;
}

void FLEXPANEL_ForgetHashes();

void FreeAllFlexPanels() {
    // Every node goes with the run, before their data and measure functions
    // are freed with the game's objects.
    for (int32_t i = 0; i < g_flexpanelCount; ++i) {
        YGNode* node = g_flexpanelArray[i];
        if (!node) continue;
        // Walks the table, not the tree, so roots and detached nodes are reached as well. Freeing
        // a parent only detaches its children, and their own entries release them later.
        g_flexpanelArray[i] = nullptr;
        VXContext* context = FLEXPANEL_Context(node);
        // The flex panels go with their nodes; a UI layer's root box belongs
        // to its layer list.
        if (kv::uilayer::UILayerContainer* c = context ? context->Container() : nullptr) {
            context->SetContainer(nullptr);
            if (!g_FlexPanelContainerHooks.isUILayer(c)) g_FlexPanelContainerHooks.destroy(c);
        }
        YGNodeFree(node);
        delete context;
    }
    std::free(g_flexpanelArray);
    g_flexpanelArray = nullptr;
    g_flexpanelCount = g_flexpanelCapacity = 0;
    if (g_flexpanelMeasureFuncsArray) {
        // Without this registration the array and the functions in it can be collected. The next
        // FLEXPANEL_InitMeasureArray call makes a new one.
        RemoveGlobalObject(ArrayProxyObject(g_flexpanelMeasureFuncsArray->m_pProxy));
        g_flexpanelMeasureFuncsArray = nullptr;
        SetUndefined(&g_varFlexPanelMeasureFuncsArray);
    }
    FLEXPANEL_ForgetHashes();
    g_FLEXPANEL_InitError.clear();
    ++g_flexpanelTablesFreed;
}

void FINALIZE_Yoga() {
    YGConfigFree(g_flexpanelConfig);
    // Null tells FLEXPANEL_Create_Node to make a new configuration.
    g_flexpanelConfig = nullptr;
}
