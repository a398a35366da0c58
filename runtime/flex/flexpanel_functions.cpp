// The flexpanel_* built-ins: thin wrappers that read and check their
// arguments, call the node table, the struct form or the flexbox layer, and
// write the result. The registration table is at the bottom.
#include <cmath>
#include <cstring>

#include "runtime/core/console.h"
#include "runtime/flex/flexpanel.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/object/object.h"
#include "runtime/script/object/struct_model.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"

namespace {

using TArgs = RValue*;

// The count is tested first, so args[i] is not read when the caller passed fewer arguments. An
// omitted argument and an explicit undefined therefore mean the same thing to the callers.
bool IsUndefinedArg(int argc, const RValue* args, int i) { return i >= argc || KindOf(&args[i]) == VALUE_UNDEFINED; }

// The node of argument i, or null after the error (the common argument rule).
YGNode* VXGetNodeRef(const RValue* args, int i) {
    // VXGetRef only yields a table index. The slot is looked up again through FLEXPANEL_Node_At,
    // which gives null for an index out of range and for a deleted node, so both cases end in the
    // one error below. Callers test for null and return without raising a second error.
    const int index = VXGetRef(args, i, kFlexPanelRefTag, g_flexpanelCount, reinterpret_cast<void**>(g_flexpanelArray));
    YGNode* node = FLEXPANEL_Node_At(index);
    if (!node) VXError("invalid flexpanel node at argument %d", i);
    return node;
}

// Null is a normal input here: a root's parent or a failed child search reaches the script as
// undefined. Otherwise the script gets the table index under the flexpanel tag, not a pointer, so
// a reference kept after the node's deletion finds an empty slot.
void SetNodeRef(RValue* result, const YGNode* node) {
    if (node)
        VXSetRef(result, kFlexPanelRefTag, FLEXPANEL_Get_Index(node));
    else
        VXSetUndefined(result);
}

// Refuses a tree edit while a layout runs (flexpanel.h N4).
bool TreeEditAllowed() {
    // The depth is above zero only while F_FlexboxCalculateLayout or another holder of the counter
    // is running, which is when a script measure function can call back into these built-ins.
    // Changing a child list then would pull it from under the layout that is walking it.
    if (g_flexpanelLayoutDepth == 0) return true;
    VXError("flexpanel nodes cannot be changed while their tree is being laid out");
    return false;
}

// A counter rather than a flag, because a measure function may itself start a layout: the depth
// goes 0, 1, 2, then back to 1 when the inner one ends, and edits stay refused until the outer one
// ends too. The destructor lowers it on each way out of the scope.
struct LayoutScope {
    LayoutScope() { ++g_flexpanelLayoutDepth; }
    ~LayoutScope() { --g_flexpanelLayoutDepth; }
};

// A new struct in *result with `value` and `unit` members.
void SetValueStruct(RValue* result, YGValue v) {
    // The old content of the result is released before the slot is turned into an instance;
    // overwriting it directly would drop whatever it still held. The unit goes out as its YGUnit
    // number, the same numbering the setters take, so a script can hand both members back to a
    // setter.
    FREE_RValue(result);
    VXSetInstance(result);
    JS_GenericObjectConstructor(*result, nullptr, nullptr, 0, nullptr);
    result->pObj->Add("value", double(v.value), 0);
    result->pObj->Add("unit", double(v.unit), 0);
}

// Argument i as an edge (0-8) or gutter (0-2); -1 after the error.
int ReadRange(const RValue* args, int i, int max, const char* function, const char* what) {
    // Valid values start at 0, so -1 is free to mean that the error was already raised. With max
    // 8, 0 and 8 pass while 9 and -3 raise the error. Callers cast the value to an enum only after
    // this check.
    const int32_t v = VXGetInt32(args, i);
    if (v >= 0 && v <= max) return v;
    VXError("%s() - invalid %s parameter value", function, what);
    return -1;
}

// ---- nodes and trees ----
void F_FlexboxCreateNode(RValue& result, CInstance*, CInstance*, int argc, TArgs args) {
    // A node made by a script starts without a UI container, hence the null.
    // FLEXPANEL_Get_UILayer_Container may therefore give null for a node, and users of it such as
    // SetDisplay and the delete function test for that.
    YGNode* node = FLEXPANEL_Create_Node(nullptr);
    if (!node) {
        VXSetUndefined(&result);
        return;
    }
    // The reference is written before the struct is applied, so the result already names the new
    // node if the struct raises an error for bad text or an unknown key.
    SetNodeRef(&result, node);
    if (argc > 0 && KindOf(&args[0]) != VALUE_UNDEFINED) FLEXPANEL_Handle_Struct(node, &args[0]);
}

// Registered with a free argument count, so it checks argc itself. A missing argument, a bad
// reference and a node already deleted all give the same message.
void F_FlexboxDeleteNode(RValue&, CInstance*, CInstance*, int argc, TArgs args) {
    if (argc < 1) {
        VXError("Flexpanel node has already been deleted");
        return;
    }
    // VXGetNodeRef is not used because this function has its own wording for a dead node. Since
    // table indices are not reused, a stale reference meets a null slot here and cannot hit a
    // newer node by accident.
    const int index = VXGetRef(args, 0, kFlexPanelRefTag, g_flexpanelCount, nullptr, true);
    YGNode* node = FLEXPANEL_Node_At(index);
    if (!node) {
        VXError("Flexpanel node has already been deleted");
        return;
    }
    if (!TreeEditAllowed()) return;
    // The root box belongs to its UI layer, so it may not be removed through the script. The
    // container is tested for null first, as nodes made by flexpanel_create_node have none and
    // skip the hook.
    if (kv::uilayer::UILayerContainer* c = FLEXPANEL_Get_UILayer_Container(node);
        c && g_FlexPanelContainerHooks.isUILayer(c)) {
        VXError("The root node of a UI layer cannot be deleted");
        return;
    }
    // Without a second argument the delete is not recursive: the children survive in the table
    // without a parent, and the script can still use their references.
    const bool recursive = argc > 1 && VXGetBool(args, 1);
    FLEXPANEL_Delete_Node(node, recursive);
}

// Every check runs before the first change, so a refused insertion leaves the parent, its measure
// callback and the child as they were.
void F_FlexboxNodeInsertChild(RValue&, CInstance*, CInstance*, int, TArgs args) {
    YGNode* parent = VXGetNodeRef(args, 0);
    if (!parent) return;
    YGNode* child = VXGetNodeRef(args, 1);
    if (!child) return;
    const int32_t index = VXGetInt32(args, 2);
    if (!TreeEditAllowed()) return;
    // A node has at most one parent. To move a child, a script must first take it out with
    // flexpanel_node_remove_child; there is no implicit move.
    if (YGNodeGetParent(child)) {
        VXError("cannot insert child that is already added to another flexpanel node");
        return;
    }
    // An index equal to the count is allowed and appends. With 3 children, 0 to 3 are accepted and
    // 4 is refused. Negative values are caught here, before the cast to unsigned at the insertion.
    const int32_t count = int32_t(YGNodeGetChildCount(parent));
    if (index < 0 || index > count) {
        VXError("cannot insert child at index %d, only %d children in this node", index, count);
        return;
    }
    // Walks from the parent up to its root, beginning with the parent itself, so inserting a node
    // into itself is caught on the first step. A cycle would make upward walks like this one, and
    // recursive ones like MarkDirtyRecursive, run without end.
    for (YGNode* up = parent; up; up = YGNodeGetParent(up)) {
        if (up == child) {
            VXError("cannot insert a flexpanel node into itself or one of its own descendants");
            return;
        }
    }
    // A node is either sized by a measure function or by its children, not both.
    // F_FlexboxNodeSetMeasureFunction holds the other side of this rule by refusing nodes with
    // children; here the child wins and the loss is only logged. The name may be null for an
    // unnamed node, so it is replaced before it reaches the %s.
    if (FLEXPANEL_NodeHasMeasureFunc(parent)) {
        const char* name = FLEXPANEL_Context(parent)->Name();
        dbg_csol->Output("flexpanel_node_insert_child :: removing measure function from node %s\n",
                         name ? name : "(null)");
    }
    // The callback goes before the child is added, so the parent is at no moment both measured and
    // a container. For a parent without a callback this sets null over null.
    YGNodeSetMeasureFunc(parent, nullptr);
    YGNodeInsertChild(parent, child, uint32_t(index));
    // Runs last because the hook works on the finished tree: the child already has its parent and
    // its place among the siblings when creation orders and UI elements are brought in line.
    g_FlexPanelContainerHooks.childInserted(parent, child);
}

void F_FlexboxNodeRemoveChild(RValue&, CInstance*, CInstance*, int, TArgs args) {
    YGNode* parent = VXGetNodeRef(args, 0);
    if (!parent) return;
    YGNode* child = VXGetNodeRef(args, 1);
    if (!child) return;
    if (!TreeEditAllowed()) return;
    // Only a direct child is accepted. A grandchild, a node of another tree and a node without a
    // parent all fail this one comparison.
    if (YGNodeGetParent(child) != parent) {
        VXError("flexpanel_node_remove_child() called with child which is not a direct child of root");
        return;
    }
    // This unlinks the child but does not delete it. It keeps its table slot, name and data and
    // can be inserted elsewhere, or deleted with flexpanel_node_delete's counterpart in the table.
    YGNodeRemoveChild(parent, child);
}

void F_FlexboxNodeRemoveAllChildren(RValue&, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    // The node is tested first, so a bad reference raises its own error and does not also raise
    // the one about a running layout.
    if (!node || !TreeEditAllowed()) return;
    YGNodeRemoveAllChildren(node);
}

void F_FlexboxNodeGetNumChildren(RValue& result, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    // With a bad node the result is left as it came in; the error has already been raised by
    // VXGetNodeRef.
    if (node) VXSetReal(&result, double(YGNodeGetChildCount(node)));
}

// The type of the second argument picks between two different searches. A string looks through the
// whole subtree, the node itself included, so it may return a deep descendant or the node; a
// number looks only at the direct children.
void F_FlexboxNodeGetChild(RValue& result, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    if (KindOf(&args[1]) == VALUE_STRING) {
        // The slot argument has no effect when a name is given, so 0 is only a filler.
        SetNodeRef(&result, FLEXPANEL_Find_Child(node, VXGetString(args, 1), 0));
        return;
    }
    const int32_t index = VXGetInt32(args, 1);
    // The sign is tested before the cast because -1 would become 4294967295 as an unsigned index.
    // A negative index gives undefined, without an error.
    SetNodeRef(&result, index >= 0 ? YGNodeGetChild(node, uint32_t(index)) : nullptr);
}

// Differs from F_FlexboxNodeGetChild only for numbers: here a number is a name's variable slot and
// is searched for in the whole subtree, not a position among the children. Passing 2 to the one
// asks for the third child, to the other for a node whose name has slot 2.
void F_FlexboxNodeGetChildHash(RValue& result, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    if (KindOf(&args[1]) == VALUE_STRING)
        SetNodeRef(&result, FLEXPANEL_Find_Child(node, VXGetString(args, 1), 0));
    else
        SetNodeRef(&result, FLEXPANEL_Find_Child(node, nullptr, VXGetInt32(args, 1)));
}

void F_FlexboxNodeGetStruct(RValue& result, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    // FLEXPANEL_GetStruct requires a result that holds nothing, so the old content must be
    // released before the call.
    FREE_RValue(&result);
    FLEXPANEL_GetStruct(node, &result);
}

void F_FlexboxNodeGetParent(RValue& result, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    // A node without a parent gives undefined, through the null case of SetNodeRef.
    if (node) SetNodeRef(&result, YGNodeGetParent(node));
}

void F_FlexboxNodeGetName(RValue& result, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    // Null means that no name was ever set, which is kept apart from a name that is empty: the
    // first reads as undefined, the second as a string.
    const char* name = FLEXPANEL_Context(node)->Name();
    if (name)
        VXCreateString(&result, name);
    else
        VXSetUndefined(&result);
}

void F_FlexboxNodeSetName(RValue&, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    if (node) FLEXPANEL_Set_Name(node, VXGetString(args, 1));
}

// The data struct is made on the first read, so a script can write members straight into what it
// gets. The struct is stored in the context, so later calls return the same object and not a new
// one each time.
void F_FlexboxNodeGetData(RValue& result, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    VXContext* context = FLEXPANEL_Context(node);
    if (!context->Data()) {
        // The local value gets a defined kind before VXSetInstance touches it.
        RValue fresh;
        SetUndefined(&fresh);
        VXSetInstance(&fresh);
        JS_GenericObjectConstructor(fresh, nullptr, nullptr, 0, nullptr);
        // Attaching makes the struct a collector root. This comes right after construction because
        // until then only the local value refers to it.
        context->SetData(fresh.pObj);
    }
    VXSetObject(&result, context->Data());
}

void F_FlexboxNodeSetData(RValue&, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    // Anything but a struct is ignored without an error, and the old data stays. The kind is
    // checked before pObj is read, and pObj before m_kind, since each test makes the next read
    // valid. Passing undefined does not detach the data.
    if (KindOf(&args[1]) == VALUE_OBJECT && args[1].pObj && args[1].pObj->m_kind == OBJECT_KIND_STRUCT)
        FLEXPANEL_Context(node)->SetData(args[1].pObj);
}

void F_FlexboxNodeGetMeasureFunction(RValue& result, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    // The result is released and set to undefined first, so a node without a measure function
    // needs no branch of its own and COPY_RValue writes over a value that owns nothing.
    FREE_RValue(&result);
    SetUndefined(&result);
    if (FLEXPANEL_NodeHasMeasureFunc(node)) COPY_RValue(&result, FLEXPANEL_MeasureFunction(node));
}

// The one native callback behind every script-measured node, with the signature the flexbox layer
// expects. It carries no script function itself: the node passed in leads to its entry in the
// measure-function array.
YGSize MeasureCallback(YGNodeConstRef node, float width, YGMeasureMode wMode, float height, YGMeasureMode hMode) {
    return FLEXPANEL_NodeMeasureFunc(node, width, wMode, height, hMode);
}

void F_FlexboxNodeSetMeasureFunction(RValue&, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    const bool undefined = KindOf(&args[1]) == VALUE_UNDEFINED;
    // Nodes with children are refused even when the argument is undefined. RValue_IsCallable is
    // asked only for other values, because undefined is the accepted way to remove a function.
    if (YGNodeGetChildCount(node) > 0 || (!undefined && !RValue_IsCallable(&args[1]))) {
        VXError("Unable to set measure function on flexpanel node");
        return;
    }
    // The script entry is stored before the native callback is installed, so the callback has a
    // function to run as soon as the flexbox layer can call it. For undefined this clears the
    // entry.
    FLEXPANEL_Context(node)->SetMeasureFunction(args[1]);
    if (undefined) {
        YGNodeSetMeasureFunc(node, nullptr);
    } else {
        YGNodeSetMeasureFunc(node, MeasureCallback);
        // MeasureCallback is the same pointer for every script function, so replacing one script
        // function by another changes nothing the flexbox layer could notice. The explicit mark
        // makes the next layout measure again.
        YGNodeMarkDirty(node);
    }
}

// Marks the measured leaves below `node` dirty, so that their script
// functions run again.
void MarkDirtyRecursive(YGNode* node) {
    // Only leaves can carry a measure function, so a node with children is just passed through.
    // The recursion goes as deep as the tree.
    const uint32_t n = YGNodeGetChildCount(node);
    if (n == 0) {
        // Both halves are needed: the flexbox layer must have a callback installed, and the node
        // must have a script function for that callback to run. Leaves with a fixed style are left
        // alone and can reuse their remembered layout.
        if (YGNodeGetParent(node) && YGNodeHasMeasureFunc(node) && FLEXPANEL_NodeHasMeasureFunc(node))
            YGNodeMarkDirty(node);
        return;
    }
    for (uint32_t i = 0; i < n; ++i) MarkDirtyRecursive(YGNodeGetChild(node, i));
}

void F_FlexboxCalculateLayout(RValue&, CInstance*, CInstance*, int argc, TArgs args) {
    if (argc < 1) {
        VXError("flexpanel_calculate_layout:: Insufficient arguments, requires at least a node to be passed in \n");
        return;
    }
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    // NaN is how the flexbox layer writes an undefined size, so an omitted or undefined width or
    // height leaves that axis without a given extent. Zero would be a real size.
    const float width = IsUndefinedArg(argc, args, 1) ? NAN : VXGetFloat(args, 1);
    const float height = IsUndefinedArg(argc, args, 2) ? NAN : VXGetFloat(args, 2);
    YGDirection direction = YGDirectionInherit;
    if (argc > 3) {
        // Checked before the cast to YGDirection. Without this argument the direction stays
        // inherit. A bad value returns before any node is marked dirty or laid out.
        const int32_t d = VXGetInt32(args, 3);
        if (d < 0 || d > kYGDirectionMax) {
            VXError("flexpanel_calculate_layout() - invalid direction parameter value");
            return;
        }
        direction = YGDirection(d);
    }
    // Nodes remember earlier sizing results for the constraints they were given. A script function
    // may depend on game state that the flexbox layer cannot see, so its old size could be reused
    // wrongly if the leaf were not marked before the layout.
    if (!(argc > 4 && !VXGetBool(args, 4))) MarkDirtyRecursive(node);
    // Opened only now, after the arguments are checked, and held until the function returns.
    // Measure functions run inside the next call and find the depth raised.
    LayoutScope scope;
    YGNodeCalculateLayout(node, width, height, direction);
}

void F_FlexboxNodeLayoutGetPosition(RValue& result, CInstance*, CInstance*, int argc, TArgs args) {
    if (argc < 1) {
        VXError("invalid flexpanel node at argument %d", 0);
        return;
    }
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    // The width stays NaN until a first layout, so this detects a node that has none. The hook
    // must come before the ancestor walk below, as that walk reads the positions a layout
    // produces.
    if (std::isnan(YGNodeLayoutGetWidth(node))) g_FlexPanelContainerHooks.layoutForRead(node);
    double dx = 0, dy = 0;
    // Positions are relative to the parent unless the second argument is given and false. Then the
    // offsets of all ancestors are summed: a node at left 10, in a parent at 20, in a root at 5,
    // gets dx 25 and reports left 35. Widths, heights, padding and margins do not depend on this
    // choice.
    if (argc > 1 && KindOf(&args[1]) != VALUE_UNDEFINED && !VXGetBool(args, 1)) {
        for (YGNode* up = YGNodeGetParent(node); up; up = YGNodeGetParent(up)) {
            dx += YGNodeLayoutGetLeft(up);
            dy += YGNodeLayoutGetTop(up);
        }
    }
    // The result is released only after the arguments have been read and the offsets summed; from
    // here on nothing returns early, so the script gets the complete struct.
    FREE_RValue(&result);
    VXSetInstance(&result);
    JS_GenericObjectConstructor(result, nullptr, nullptr, 0, nullptr);
    VXObjectBase* box = result.pObj;
    box->Add("left", double(YGNodeLayoutGetLeft(node)) + dx, 0);
    box->Add("top", double(YGNodeLayoutGetTop(node)) + dy, 0);
    box->Add("width", double(YGNodeLayoutGetWidth(node)), 0);
    box->Add("height", double(YGNodeLayoutGetHeight(node)), 0);
    box->Add("bottom", double(YGNodeLayoutGetBottom(node)) + dy, 0);
    box->Add("right", double(YGNodeLayoutGetRight(node)) + dx, 0);
    // Added as a boolean, while the direction after it is a number in the YGDirection numbering.
    box->Add("hadOverflow", YGNodeLayoutGetHadOverflow(node), 0);
    box->Add("direction", double(YGNodeLayoutGetDirection(node)), 0);
    box->Add("paddingLeft", double(YGNodeLayoutGetPadding(node, YGEdgeLeft)), 0);
    box->Add("paddingRight", double(YGNodeLayoutGetPadding(node, YGEdgeRight)), 0);
    box->Add("paddingTop", double(YGNodeLayoutGetPadding(node, YGEdgeTop)), 0);
    box->Add("paddingBottom", double(YGNodeLayoutGetPadding(node, YGEdgeBottom)), 0);
    box->Add("marginLeft", double(YGNodeLayoutGetMargin(node, YGEdgeLeft)), 0);
    box->Add("marginRight", double(YGNodeLayoutGetMargin(node, YGEdgeRight)), 0);
    box->Add("marginTop", double(YGNodeLayoutGetMargin(node, YGEdgeTop)), 0);
    box->Add("marginBottom", double(YGNodeLayoutGetMargin(node, YGEdgeBottom)), 0);
}

void F_FlexboxSetRoundingScale(RValue&, CInstance*, CInstance*, int, TArgs args) {
    const float scale = VXGetFloat(args, 0);
    // Written as a negated comparison so that NaN fails it along with negative numbers; infinity
    // is caught by isfinite. Zero is accepted.
    if (!(scale >= 0) || !std::isfinite(scale)) {
        VXError("rounding scale factor must be a finite non-negative number");
        return;
    }
    // The configuration is shared by the flexpanel nodes, so the scale is a global setting and not
    // one of a single node or tree. It is made here if none exists, since the setter needs one to
    // write to.
    if (!g_flexpanelConfig) g_flexpanelConfig = YGConfigNew();
    YGConfigSetPointScaleFactor(g_flexpanelConfig, scale);
}

void F_FlexboxGetRoundingScale(RValue& result, CInstance*, CInstance*, int, TArgs) {
    VXSetReal(&result, double(YGConfigGetPointScaleFactor(g_flexpanelConfig)));
}

// ---- style getters ----
#define FLEX_GET_NUMBER(fn, expr)                                      \
    void fn(RValue& result, CInstance*, CInstance*, int, TArgs args) { \
        YGNode* node = VXGetNodeRef(args, 0);                          \
        if (node) VXSetReal(&result, double(expr));                    \
    }
// Takes the name of a getter, not an expression, because the returned YGValue goes whole into
// SetValueStruct: a number alone would not tell 50 points from 50 percent.
#define FLEX_GET_VALUE(fn, getter)                                     \
    void fn(RValue& result, CInstance*, CInstance*, int, TArgs args) { \
        YGNode* node = VXGetNodeRef(args, 0);                          \
        if (node) SetValueStruct(&result, getter(node));               \
    }
// The expression is pasted into the body and relies on the names result, node and e there. It runs
// only once e is within range, which makes its cast to YGEdge or YGGutter valid. After an error
// the result is left untouched.
#define FLEX_GET_EDGE(fn, name, what, max, expr)                       \
    void fn(RValue& result, CInstance*, CInstance*, int, TArgs args) { \
        YGNode* node = VXGetNodeRef(args, 0);                          \
        if (!node) return;                                             \
        const int e = ReadRange(args, 1, max, name, what);             \
        if (e < 0) return;                                             \
        expr;                                                          \
    }

// Enum styles are returned as plain numbers, the same ones the matching setters accept.
FLEX_GET_NUMBER(F_FlexboxGetAlignContent, YGNodeStyleGetAlignContent(node))
FLEX_GET_NUMBER(F_FlexboxGetAlignItems, YGNodeStyleGetAlignItems(node))
FLEX_GET_NUMBER(F_FlexboxGetAlignSelf, YGNodeStyleGetAlignSelf(node))
FLEX_GET_NUMBER(F_FlexboxGetAspectRatio, YGNodeStyleGetAspectRatio(node))
FLEX_GET_NUMBER(F_FlexboxGetDisplay, YGNodeStyleGetDisplay(node))
FLEX_GET_NUMBER(F_FlexboxGetFlex, YGNodeStyleGetFlex(node))
FLEX_GET_NUMBER(F_FlexboxGetFlexGrow, YGNodeStyleGetFlexGrow(node))
FLEX_GET_NUMBER(F_FlexboxGetFlexShrink, YGNodeStyleGetFlexShrink(node))
FLEX_GET_VALUE(F_FlexboxGetFlexBasis, YGNodeStyleGetFlexBasis)
FLEX_GET_NUMBER(F_FlexboxGetFlexDirection, YGNodeStyleGetFlexDirection(node))
FLEX_GET_NUMBER(F_FlexboxGetFlexWrap, YGNodeStyleGetFlexWrap(node))
FLEX_GET_EDGE(F_FlexboxGetGap, "flexpanel_node_style_get_gap", "gutter", kYGGutterMax,
              VXSetReal(&result, double(YGNodeStyleGetGap(node, YGGutter(e)))))
FLEX_GET_EDGE(F_FlexboxGetPosition, "flexpanel_node_style_get_position", "edge", kYGEdgeMax,
              SetValueStruct(&result, YGNodeStyleGetPosition(node, YGEdge(e))))
FLEX_GET_NUMBER(F_FlexboxGetJustifyContent, YGNodeStyleGetJustifyContent(node))
FLEX_GET_NUMBER(F_FlexboxGetDirection, YGNodeStyleGetDirection(node))
FLEX_GET_EDGE(F_FlexboxGetMargin, "flexpanel_node_style_get_margin", "edge", kYGEdgeMax,
              SetValueStruct(&result, YGNodeStyleGetMargin(node, YGEdge(e))))
FLEX_GET_EDGE(F_FlexboxGetPadding, "flexpanel_node_style_get_padding", "edge", kYGEdgeMax,
              SetValueStruct(&result, YGNodeStyleGetPadding(node, YGEdge(e))))
FLEX_GET_EDGE(F_FlexboxGetBorder, "flexpanel_node_style_get_border", "edge", kYGEdgeMax,
              VXSetReal(&result, double(YGNodeStyleGetBorder(node, YGEdge(e)))))
FLEX_GET_NUMBER(F_FlexboxGetPositionType, YGNodeStyleGetPositionType(node))
FLEX_GET_VALUE(F_FlexboxGetMinWidth, YGNodeStyleGetMinWidth)
FLEX_GET_VALUE(F_FlexboxGetMaxWidth, YGNodeStyleGetMaxWidth)
FLEX_GET_VALUE(F_FlexboxGetMinHeight, YGNodeStyleGetMinHeight)
FLEX_GET_VALUE(F_FlexboxGetMaxHeight, YGNodeStyleGetMaxHeight)
FLEX_GET_VALUE(F_FlexboxGetWidth, YGNodeStyleGetWidth)
FLEX_GET_VALUE(F_FlexboxGetHeight, YGNodeStyleGetHeight)

// ---- style setters ----
#define FLEX_SET_ENUM(fn, name, what, max, setter, type)        \
    void fn(RValue&, CInstance*, CInstance*, int, TArgs args) { \
        YGNode* node = VXGetNodeRef(args, 0);                   \
        if (!node) return;                                      \
        const int v = ReadRange(args, 1, max, name, what);      \
        if (v >= 0) setter(node, type(v));                      \
    }
#define FLEX_SET_FLOAT(fn, setter)                              \
    void fn(RValue&, CInstance*, CInstance*, int, TArgs args) { \
        YGNode* node = VXGetNodeRef(args, 0);                   \
        if (node) setter(node, VXGetFloat(args, 1));            \
    }

FLEX_SET_ENUM(F_FlexboxSetAlignContent, "flexpanel_node_style_set_align_content", "align", kYGAlignMax,
              YGNodeStyleSetAlignContent, YGAlign)
FLEX_SET_ENUM(F_FlexboxSetAlignItems, "flexpanel_node_style_set_align_items", "align", kYGAlignMax,
              YGNodeStyleSetAlignItems, YGAlign)
FLEX_SET_ENUM(F_FlexboxSetAlignSelf, "flexpanel_node_style_set_align_self", "align", kYGAlignMax,
              YGNodeStyleSetAlignSelf, YGAlign)
FLEX_SET_FLOAT(F_FlexboxSetAspectRatio, YGNodeStyleSetAspectRatio)
// Display also shows the node's UI container exactly when it is not none.
void SetDisplay(YGNode* node, YGDisplay display) {
    // The style is written for every node, with or without a container; only the visibility step
    // needs one. Any display value other than none counts as visible. The signature matches the
    // YGNodeStyleSet functions, so FLEX_SET_ENUM can use it like one of them.
    YGNodeStyleSetDisplay(node, display);
    if (kv::uilayer::UILayerContainer* c = FLEXPANEL_Get_UILayer_Container(node))
        g_FlexPanelContainerHooks.setVisibility(c, display != YGDisplayNone);
}
// Passes the local SetDisplay where the other enum setters name the flexbox function directly;
// calling that directly would change the layout but leave the UI elements shown or hidden as
// before.
FLEX_SET_ENUM(F_FlexboxSetDisplay, "flexpanel_node_style_set_display", "display", kYGDisplayMax, SetDisplay, YGDisplay)
FLEX_SET_FLOAT(F_FlexboxSetFlex, YGNodeStyleSetFlex)
FLEX_SET_FLOAT(F_FlexboxSetFlexGrow, YGNodeStyleSetFlexGrow)
FLEX_SET_FLOAT(F_FlexboxSetFlexShrink, YGNodeStyleSetFlexShrink)

void F_FlexboxSetFlexBasis(RValue&, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    // Read before the unit is known, so the value argument is converted even for auto, which does
    // not use it.
    const float value = VXGetFloat(args, 1);
    switch (VXGetInt32(args, 2)) {
    case YGUnitPoint:
        YGNodeStyleSetFlexBasis(node, value);
        break;
    case YGUnitPercent:
        YGNodeStyleSetFlexBasisPercent(node, value);
        break;
    case YGUnitAuto:
        YGNodeStyleSetFlexBasisAuto(node);
        break;
    // An unknown unit, undefined included, leaves the basis as it was and raises no error.
    default:
        break;
    }
}

FLEX_SET_ENUM(F_FlexboxSetFlexDirection, "flexpanel_node_style_set_flex_direction", "flex direction",
              kYGFlexDirectionMax, YGNodeStyleSetFlexDirection, YGFlexDirection)
FLEX_SET_ENUM(F_FlexboxSetFlexWrap, "flexpanel_node_style_set_flex_wrap", "wrap", kYGWrapMax, YGNodeStyleSetFlexWrap,
              YGWrap)

void F_FlexboxSetGap(RValue&, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    const int g = ReadRange(args, 1, kYGGutterMax, "flexpanel_node_style_set_gap", "gutter");
    // A gap is a plain number without a unit. The value is read only after the gutter index has
    // passed.
    if (g >= 0) YGNodeStyleSetGap(node, YGGutter(g), VXGetFloat(args, 2));
}

void F_FlexboxSetPosition(RValue&, CInstance*, CInstance*, int argc, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    const int e = ReadRange(args, 1, kYGEdgeMax, "flexpanel_node_style_set_position", "edge");
    if (e < 0) return;
    // A missing unit means undefined here, not points: giving just an edge and a value clears that
    // edge. SetEdgeLength differs, as it falls back to points.
    const int unit = IsUndefinedArg(argc, args, 3) ? YGUnitUndefined : VXGetInt32(args, 3);
    switch (unit) {
    case YGUnitUndefined:
        YGNodeStyleSetPositionUndefined(node, YGEdge(e));
        break;
    case YGUnitPoint:
        YGNodeStyleSetPosition(node, YGEdge(e), VXGetFloat(args, 2));
        break;
    case YGUnitPercent:
        YGNodeStyleSetPositionPercent(node, YGEdge(e), VXGetFloat(args, 2));
        break;
    // Auto ends up here too, as a position has no auto form. The edge keeps its old value and no
    // error is raised.
    default:
        break;
    }
}

FLEX_SET_ENUM(F_FlexboxSetJustifyContent, "flexpanel_node_style_set_justify_content", "justify", kYGJustifyMax,
              YGNodeStyleSetJustifyContent, YGJustify)
FLEX_SET_ENUM(F_FlexboxSetDirection, "flexpanel_node_style_set_direction", "direction", kYGDirectionMax,
              YGNodeStyleSetDirection, YGDirection)

// Margin and padding: edge (checked first), value and, with four
// arguments, a unit (1 points, 2 percent, 3 auto where `autoSet` is given).
void SetEdgeLength(int argc, TArgs args, const char* function, void (*points)(YGNodeRef, YGEdge, float),
                   void (*percent)(YGNodeRef, YGEdge, float), void (*autoSet)(YGNodeRef, YGEdge)) {
    // The setters come in as function pointers so that margin and padding share one reading of the
    // arguments. The function name is passed only for the error messages.
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    const int e = ReadRange(args, 1, kYGEdgeMax, function, "edge");
    if (e < 0) return;
    const int unit = argc == 4 ? VXGetInt32(args, 3) : YGUnitPoint;
    if (unit == YGUnitPoint) {
        points(node, YGEdge(e), VXGetFloat(args, 2));
    } else if (unit == YGUnitPercent) {
        // Percent and points both take the number as the script gave it: 50 with the percent unit
        // means 50 percent, not 0.5, as Length::Resolve divides by 100.
        percent(node, YGEdge(e), VXGetFloat(args, 2));
    } else if (unit == YGUnitAuto && autoSet) {
        // Reached only when the caller supplied an auto setter. For padding the pointer is null,
        // so auto falls through to the error below and the null is not called.
        autoSet(node, YGEdge(e));
    } else {
        // Unlike flex basis, position and the size limits, an unusable unit is reported here. The
        // style is unchanged.
        VXError("%s() - invalid unit parameter value", function);
    }
}
void F_FlexboxSetMargin(RValue&, CInstance*, CInstance*, int argc, TArgs args) {
    SetEdgeLength(argc, args, "flexpanel_node_style_set_margin", YGNodeStyleSetMargin, YGNodeStyleSetMarginPercent,
                  YGNodeStyleSetMarginAuto);
}
void F_FlexboxSetPadding(RValue&, CInstance*, CInstance*, int argc, TArgs args) {
    // The null in the last place is what makes auto an invalid unit for padding.
    SetEdgeLength(argc, args, "flexpanel_node_style_set_padding", YGNodeStyleSetPadding, YGNodeStyleSetPaddingPercent,
                  nullptr);
}

void F_FlexboxSetBorder(RValue&, CInstance*, CInstance*, int, TArgs args) {
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    const int e = ReadRange(args, 1, kYGEdgeMax, "flexpanel_node_style_set_border", "edge");
    // A border has no unit argument: the number is stored as it is, without a percent or auto
    // form.
    if (e >= 0) YGNodeStyleSetBorder(node, YGEdge(e), VXGetFloat(args, 2));
}

FLEX_SET_ENUM(F_FlexboxSetPositionType, "flexpanel_node_style_set_position_type", "position type", kYGPositionTypeMax,
              YGNodeStyleSetPositionType, YGPositionType)

using LimitSetter = void (*)(YGNodeRef, float);
using LimitClear = void (*)(YGNodeRef);
// A minimum or maximum: unit undefined or 0 clears it, 1 points, 2 percent,
// any other unit changes nothing.
void SetLimit(int argc, TArgs args, LimitSetter points, LimitSetter percent, LimitClear clear) {
    // Shared by the four limit built-ins, which differ only in the three functions they pass.
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    const int unit = IsUndefinedArg(argc, args, 2) ? YGUnitUndefined : VXGetInt32(args, 2);
    switch (unit) {
    // Clearing does not read the value argument, so a script may pass anything there. A cleared
    // limit is not the same as a limit of 0, which would be a real bound.
    case YGUnitUndefined:
        clear(node);
        break;
    case YGUnitPoint:
        points(node, VXGetFloat(args, 1));
        break;
    case YGUnitPercent:
        percent(node, VXGetFloat(args, 1));
        break;
    default:
        break;
    }
}
void F_FlexboxSetMinWidth(RValue&, CInstance*, CInstance*, int argc, TArgs args) {
    SetLimit(argc, args, YGNodeStyleSetMinWidth, YGNodeStyleSetMinWidthPercent, YGNodeStyleSetMinWidthUndefined);
}
void F_FlexboxSetMaxWidth(RValue&, CInstance*, CInstance*, int argc, TArgs args) {
    SetLimit(argc, args, YGNodeStyleSetMaxWidth, YGNodeStyleSetMaxWidthPercent, YGNodeStyleSetMaxWidthUndefined);
}
void F_FlexboxSetMinHeight(RValue&, CInstance*, CInstance*, int argc, TArgs args) {
    SetLimit(argc, args, YGNodeStyleSetMinHeight, YGNodeStyleSetMinHeightPercent, YGNodeStyleSetMinHeightUndefined);
}
void F_FlexboxSetMaxHeight(RValue&, CInstance*, CInstance*, int argc, TArgs args) {
    SetLimit(argc, args, YGNodeStyleSetMaxHeight, YGNodeStyleSetMaxHeightPercent, YGNodeStyleSetMaxHeightUndefined);
}

// Width and height: 1 points, 2 percent, any other unit auto.
void SetSize(TArgs args, LimitSetter points, LimitSetter percent, LimitClear autoSet) {
    YGNode* node = VXGetNodeRef(args, 0);
    if (!node) return;
    switch (VXGetInt32(args, 2)) {
    case YGUnitPoint:
        points(node, VXGetFloat(args, 1));
        break;
    case YGUnitPercent:
        percent(node, VXGetFloat(args, 1));
        break;
    // Undefined, auto and unknown units all land here. Auto is also the size a new node starts
    // with, so this puts the axis back to its default.
    default:
        autoSet(node);
        break;
    }
}
void F_FlexboxSetWidth(RValue&, CInstance*, CInstance*, int, TArgs args) {
    SetSize(args, YGNodeStyleSetWidth, YGNodeStyleSetWidthPercent, YGNodeStyleSetWidthAuto);
}
void F_FlexboxSetHeight(RValue&, CInstance*, CInstance*, int, TArgs args) {
    SetSize(args, YGNodeStyleSetHeight, YGNodeStyleSetHeightPercent, YGNodeStyleSetHeightAuto);
}

}  // namespace

// The number after each function is its argument count, with -1 for those that look at argc
// themselves. Many functions ignore argc and read args up to their registered count, such as
// args[2] in the insert function registered with 3, so a count and the reads in its function must
// be changed together.
void InitYogaFunctions() {
    Function_Add("flexpanel_create_node", F_FlexboxCreateNode, -1, false);
    Function_Add("flexpanel_delete_node", F_FlexboxDeleteNode, -1, false);
    Function_Add("flexpanel_node_insert_child", F_FlexboxNodeInsertChild, 3, false);
    Function_Add("flexpanel_node_remove_child", F_FlexboxNodeRemoveChild, 2, false);
    Function_Add("flexpanel_node_remove_all_children", F_FlexboxNodeRemoveAllChildren, 1, false);
    Function_Add("flexpanel_node_get_num_children", F_FlexboxNodeGetNumChildren, 1, false);
    Function_Add("flexpanel_node_get_child", F_FlexboxNodeGetChild, 2, false);
    Function_Add("flexpanel_node_get_child_hash", F_FlexboxNodeGetChildHash, 2, false);
    Function_Add("flexpanel_node_get_struct", F_FlexboxNodeGetStruct, 1, false);
    Function_Add("flexpanel_node_get_parent", F_FlexboxNodeGetParent, 1, false);
    Function_Add("flexpanel_node_get_name", F_FlexboxNodeGetName, 1, false);
    Function_Add("flexpanel_node_set_name", F_FlexboxNodeSetName, 2, false);
    Function_Add("flexpanel_node_get_data", F_FlexboxNodeGetData, 1, false);
    Function_Add("flexpanel_node_set_data", F_FlexboxNodeSetData, 2, false);
    Function_Add("flexpanel_node_get_measure_function", F_FlexboxNodeGetMeasureFunction, 1, false);
    Function_Add("flexpanel_node_set_measure_function", F_FlexboxNodeSetMeasureFunction, 2, false);
    Function_Add("flexpanel_calculate_layout", F_FlexboxCalculateLayout, 4, false);
    Function_Add("flexpanel_node_layout_get_position", F_FlexboxNodeLayoutGetPosition, -1, false);
    Function_Add("flexpanel_set_rounding_scale", F_FlexboxSetRoundingScale, 1, false);
    Function_Add("flexpanel_get_rounding_scale", F_FlexboxGetRoundingScale, 0, false);

    // The getters take the node alone, except those registered with 2, which also need an edge or
    // a gutter index.
    Function_Add("flexpanel_node_style_get_align_content", F_FlexboxGetAlignContent, 1, false);
    Function_Add("flexpanel_node_style_get_align_items", F_FlexboxGetAlignItems, 1, false);
    Function_Add("flexpanel_node_style_get_align_self", F_FlexboxGetAlignSelf, 1, false);
    Function_Add("flexpanel_node_style_get_aspect_ratio", F_FlexboxGetAspectRatio, 1, false);
    Function_Add("flexpanel_node_style_get_display", F_FlexboxGetDisplay, 1, false);
    Function_Add("flexpanel_node_style_get_flex", F_FlexboxGetFlex, 1, false);
    Function_Add("flexpanel_node_style_get_flex_grow", F_FlexboxGetFlexGrow, 1, false);
    Function_Add("flexpanel_node_style_get_flex_shrink", F_FlexboxGetFlexShrink, 1, false);
    Function_Add("flexpanel_node_style_get_flex_basis", F_FlexboxGetFlexBasis, 1, false);
    Function_Add("flexpanel_node_style_get_flex_direction", F_FlexboxGetFlexDirection, 1, false);
    Function_Add("flexpanel_node_style_get_flex_wrap", F_FlexboxGetFlexWrap, 1, false);
    Function_Add("flexpanel_node_style_get_gap", F_FlexboxGetGap, 2, false);
    Function_Add("flexpanel_node_style_get_position", F_FlexboxGetPosition, 2, false);
    Function_Add("flexpanel_node_style_get_justify_content", F_FlexboxGetJustifyContent, 1, false);
    Function_Add("flexpanel_node_style_get_direction", F_FlexboxGetDirection, 1, false);
    Function_Add("flexpanel_node_style_get_margin", F_FlexboxGetMargin, 2, false);
    Function_Add("flexpanel_node_style_get_padding", F_FlexboxGetPadding, 2, false);
    Function_Add("flexpanel_node_style_get_border", F_FlexboxGetBorder, 2, false);
    Function_Add("flexpanel_node_style_get_position_type", F_FlexboxGetPositionType, 1, false);
    Function_Add("flexpanel_node_style_get_min_width", F_FlexboxGetMinWidth, 1, false);
    Function_Add("flexpanel_node_style_get_max_width", F_FlexboxGetMaxWidth, 1, false);
    Function_Add("flexpanel_node_style_get_min_height", F_FlexboxGetMinHeight, 1, false);
    Function_Add("flexpanel_node_style_get_max_height", F_FlexboxGetMaxHeight, 1, false);
    Function_Add("flexpanel_node_style_get_width", F_FlexboxGetWidth, 1, false);
    Function_Add("flexpanel_node_style_get_height", F_FlexboxGetHeight, 1, false);

    // Two arguments are the node and one value. Three add either a unit, as for the sizes and
    // limits, or an edge or gutter before the value. The names here are repeated as text in the
    // range errors above, so renaming one means changing both places.
    Function_Add("flexpanel_node_style_set_align_content", F_FlexboxSetAlignContent, 2, false);
    Function_Add("flexpanel_node_style_set_align_items", F_FlexboxSetAlignItems, 2, false);
    Function_Add("flexpanel_node_style_set_align_self", F_FlexboxSetAlignSelf, 2, false);
    Function_Add("flexpanel_node_style_set_aspect_ratio", F_FlexboxSetAspectRatio, 2, false);
    Function_Add("flexpanel_node_style_set_display", F_FlexboxSetDisplay, 2, false);
    Function_Add("flexpanel_node_style_set_flex", F_FlexboxSetFlex, 2, false);
    Function_Add("flexpanel_node_style_set_flex_grow", F_FlexboxSetFlexGrow, 2, false);
    Function_Add("flexpanel_node_style_set_flex_shrink", F_FlexboxSetFlexShrink, 2, false);
    Function_Add("flexpanel_node_style_set_flex_basis", F_FlexboxSetFlexBasis, 3, false);
    Function_Add("flexpanel_node_style_set_flex_direction", F_FlexboxSetFlexDirection, 2, false);
    Function_Add("flexpanel_node_style_set_flex_wrap", F_FlexboxSetFlexWrap, 2, false);
    Function_Add("flexpanel_node_style_set_gap", F_FlexboxSetGap, 3, false);
    Function_Add("flexpanel_node_style_set_position", F_FlexboxSetPosition, 4, false);
    Function_Add("flexpanel_node_style_set_justify_content", F_FlexboxSetJustifyContent, 2, false);
    Function_Add("flexpanel_node_style_set_direction", F_FlexboxSetDirection, 2, false);
    Function_Add("flexpanel_node_style_set_margin", F_FlexboxSetMargin, 3, false);
    Function_Add("flexpanel_node_style_set_padding", F_FlexboxSetPadding, 3, false);
    Function_Add("flexpanel_node_style_set_border", F_FlexboxSetBorder, 3, false);
    Function_Add("flexpanel_node_style_set_position_type", F_FlexboxSetPositionType, 2, false);
    Function_Add("flexpanel_node_style_set_min_width", F_FlexboxSetMinWidth, 3, false);
    Function_Add("flexpanel_node_style_set_max_width", F_FlexboxSetMaxWidth, 3, false);
    Function_Add("flexpanel_node_style_set_min_height", F_FlexboxSetMinHeight, 3, false);
    Function_Add("flexpanel_node_style_set_max_height", F_FlexboxSetMaxHeight, 3, false);
    Function_Add("flexpanel_node_style_set_width", F_FlexboxSetWidth, 3, false);
    Function_Add("flexpanel_node_style_set_height", F_FlexboxSetHeight, 3, false);
}
