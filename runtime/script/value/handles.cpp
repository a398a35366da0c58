// Liveness of typed references (rule H1 in handles.h).
#include "runtime/script/value/handles.h"

#include "runtime/core/seams.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/value/conversion.h"

// Decides whether an index is acceptable for a typed reference by sorting the tag into ranges and
// asking the layer that owns the thing. ValidateHandle sends asset tags to the conversions' name
// lookup, data-structure tags to an existence hook, and the other tags it knows to a range, count
// or existence test. The hooks sit in one global table, so an answer depends on what has been
// installed by then.
SVXHandleServices g_HandleServices;
KV_SEAM(g_HandleServices, resourceTypeIndex, dsExists, highestInstanceId, bufferCount, debugRefCapacity,
        particleSystemCount, particleTypeCount, vertexBufferCount, vertexFormatCount, surfaceIdCount, timeSourceExists);

namespace {

constexpr int kInstanceTag = 0x4000001;
constexpr int kNoInstance = -4;

int CountOf(int (*hook)()) { return hook != nullptr ? hook() : 0; }

// ds_exists kind number of a data-structure tag.
int DataStructureKind(int tag) {
    // Tag bits and kind numbers run in different orders, so each pair is spelled out; 0 marks a
    // tag without a kind.
    switch (tag) {
    case 0x2000001:
        return 2;  // list
    case 0x2000002:
        return 1;  // map
    case 0x2000004:
        return 5;  // grid
    case 0x2000008:
        return 4;  // queue
    case 0x2000010:
        return 3;  // stack
    case 0x2000020:
        return 6;  // priority
    default:
        return 0;
    }
}

}  // namespace

bool ValidateHandle(int tag, int index) {
    if (tag < 0x1000000 || tag >= 0x9000000) return true;
    // The low 24 bits are the asset type: tag 0x1000003 with index 5 looks up asset 5 of type 3.
    if (tag <= 0x1FFFFFF)
        return g_ConversionServices.resourceName != nullptr &&
               g_ConversionServices.resourceName(tag & 0xFFFFFF, index) != nullptr;
    if (tag <= 0x2FFFFFF)
        return g_HandleServices.dsExists != nullptr && g_HandleServices.dsExists(index, DataStructureKind(tag));
    switch (tag) {
    case kInstanceTag: {
        const int highest = g_HandleServices.highestInstanceId != nullptr ? g_HandleServices.highestInstanceId()
                                                                          : VX_SCRIPT_INDEX_BASE - 1;
        // This tests the range only, so the id of an instance that has since been destroyed still
        // passes.
        return index == kNoInstance || (index >= 100000 && index <= highest);
    }
    case 0x4000002:
        return index < CountOf(g_HandleServices.debugRefCapacity);
    case 0x4000004:
        return index < CountOf(g_HandleServices.particleSystemCount);
    case 0x4000010:
        return index < CountOf(g_HandleServices.particleTypeCount);
    case 0x8000001:
        return index < CountOf(g_HandleServices.bufferCount);
    case 0x8000002:
        return index < CountOf(g_HandleServices.vertexBufferCount);
    case 0x8000003:
        return index < CountOf(g_HandleServices.vertexFormatCount);
    case 0x8000004:
        return index < CountOf(g_HandleServices.surfaceIdCount);
    case 0x8000005:
        return g_HandleServices.timeSourceExists != nullptr && g_HandleServices.timeSourceExists(index);
    // Tags without a test of their own are accepted, for example 0x4000008 and 0x8000006.
    default:
        return true;
    }
}
