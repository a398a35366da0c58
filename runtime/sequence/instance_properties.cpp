// The accessor properties of sequence instances.
#include <iterator>

#include "runtime/async/async_request.h"
#include "runtime/core/console.h"
#include "runtime/script/object/shared_prototype.h"
#include "runtime/sequence/node_properties.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_instance.h"
#include "runtime/sequence/sequence_properties.h"
#include "runtime/sequence/track_eval.h"

namespace sequences {

namespace {

VXObjectBase* g_pSequenceInstancePrototype = nullptr;

// Null for a null self or another kind of object; each accessor below then does nothing.
CSequenceInstance* Inst(CInstance* self) {
    auto* o = reinterpret_cast<VXObjectBase*>(self);
    return o != nullptr && o->m_kind == OBJECT_KIND_SEQUENCE_INSTANCE ? static_cast<CSequenceInstance*>(o) : nullptr;
}
double RealOf(const RValue* v) { return (v->kind & KIND_MASK) == VALUE_REAL ? v->val : REAL_RValue_Ex(v); }

// The instance keeps its sequence by index and looks it up at each read. When the manager finds no
// sequence for that index, the script gets the bare number instead of an object.
void GetSequence(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceInstance* s = Inst(self);
    if (s == nullptr || !NoIndex(&args[0])) return;
    if (CSequence* seq = g_SequenceManager.GetSequenceFromID(s->m_sequenceIndex))
        VXSetObject(&r, seq);
    else
        VXSetReal(&r, s->m_sequenceIndex);
}
// Accepts a sequence object or a sequence's index. Each refusal prints to the console and returns
// before anything is stored, so the instance keeps its old sequence.
void SetSequence(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceInstance* s = Inst(self);
    if (s == nullptr || !NoIndex(&args[1])) return;
    const RValue& v = args[0];
    CSequence* seq = nullptr;
    if ((v.kind & KIND_MASK) == VALUE_OBJECT) {
        if (v.pObj == nullptr) return dbg_csol->Output("sequence property - invalid sequence specified\n");
        if (v.pObj->m_kind != OBJECT_KIND_SEQUENCE)
            return dbg_csol->Output("sequence property - specified object is not a sequence\n");
        seq = static_cast<CSequence*>(v.pObj);
    } else {
        seq = g_SequenceManager.GetSequenceFromID(INT32_RValue(&v));
        if (seq == nullptr) return dbg_csol->Output("sequence property - specified sequence does not exist\n");
    }
    // Only the reference changes: head position, direction, speed and volume carry over to the new
    // sequence.
    s->m_sequenceIndex = seq->m_index;
    SeqStore(s, seq);
    dbg_csol->Output("setting sequence ID %d!!!\n", seq->m_index);
}

// The field is a template argument, not a parameter, so each instantiation has the plain getter
// signature that the property table needs.
template <float CSequenceInstance::*Field>
void GetF(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceInstance* s = Inst(self);
    if (s == nullptr || !NoIndex(&args[0])) return;
    VXSetReal(&r, double(s->*Field));
}
template <bool CSequenceInstance::*Field>
void GetFlag(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceInstance* s = Inst(self);
    if (s == nullptr || !NoIndex(&args[0])) return;
    VXSetReal(&r, s->*Field ? 1 : 0);
}
void SetHead(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceInstance* s = Inst(self);
    if (s == nullptr || !NoIndex(&args[1])) return;
    float h = float(RealOf(&args[0]));
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0 along
    // with negative positions.
    if (!(h >= 0)) h = 0;
    // The upper limit applies only when the sequence is found: with a length of 60, a head of 75
    // becomes 60.
    if (const CSequence* seq = g_SequenceManager.GetSequenceFromID(s->m_sequenceIndex))
        if (h > seq->m_length) h = seq->m_length;
    // Both positions are set together, so a jump leaves no span between the last head and the
    // current one.
    s->m_headPosition = s->m_lastHeadPosition = h;
}
// Only the sign counts: 0.25 gives 1 and -3 gives -1. Zero and NaN match neither test and leave
// the direction as it was.
void SetDirection(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceInstance* s = Inst(self);
    if (s == nullptr || !NoIndex(&args[1])) return;
    const float d = float(RealOf(&args[0]));
    if (d > 0) s->m_headDirection = 1;
    if (d < 0) s->m_headDirection = -1;
}
void SetSpeedScale(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceInstance* s = Inst(self);
    if (s == nullptr || !NoIndex(&args[1])) return;
    // Stored without a limit, so zero and negative scales are kept as given.
    s->m_speedScale = float(RealOf(&args[0]));
}
void SetVolume(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceInstance* s = Inst(self);
    if (s == nullptr || !NoIndex(&args[1])) return;
    const float v = float(RealOf(&args[0]));
    // Negative values and NaN become 0. There is no upper limit: 1.5 stays 1.5.
    s->m_volume = v > 0 ? v : 0;
}
// The active tracks form a linked list, while GetList works on a vector, so the nodes are gathered
// in list order at each read. The index goes to GetList, which is why NoIndex is not used here.
void GetActiveTracks(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceInstance* s = Inst(self);
    if (s == nullptr) return;
    std::vector<TrackEvalNode*> list;
    for (TrackEvalNode* n = s->m_pActiveTracks; n != nullptr; n = n->m_pNext) list.push_back(n);
    GetList(r, list, &args[0], "trying to access index %d from an array with %d elements");
}
void GetElementID(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    CSequenceInstance* s = Inst(self);
    if (s == nullptr || !NoIndex(&args[0])) return;
    // Reading has a side effect: the stored ID is handed to the lookup and replaced by its answer,
    // or by -1 when no lookup is installed.
    s->m_elementID = g_SequenceWorldServices.findElement ? g_SequenceWorldServices.findElement(s->m_id, s->m_elementID)
                                                         : -1;
    VXSetReal(&r, s->m_elementID);
}
// The value is global; the instance is checked for its kind but does not affect the result.
void GetAsyncLoad(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (Inst(self) == nullptr || !NoIndex(&args[0])) return;
    VXSetReal(&r, g_HTTP_AsyncLoad);
}
void GetEventData(RValue& r, CInstance* self, CInstance*, int, RValue* args) {
    if (Inst(self) == nullptr || !NoIndex(&args[0])) return;
    // The service holds a pointer, so the current value is fetched at each read; -1 stands for no
    // pointer.
    VXSetReal(&r, g_SequenceWorldServices.eventDataMap ? *g_SequenceWorldServices.eventDataMap : -1);
}

using S = CSequenceInstance;
// A null in the third place means the property has no setter here. The order of the rows does not
// tie them to the order of the instance's fields.
const PropListEntry kSequenceInstanceProps[] = {
    {"sequence", GetSequence, SetSequence},
    {"headPosition", GetF<&S::m_headPosition>, SetHead},
    {"headDirection", GetF<&S::m_headDirection>, SetDirection},
    {"speedScale", GetF<&S::m_speedScale>, SetSpeedScale},
    {"volume", GetF<&S::m_volume>, SetVolume},
    {"paused", GetFlag<&S::m_paused>, nullptr},
    {"finished", GetFlag<&S::m_finished>, nullptr},
    {"activeTracks", GetActiveTracks, nullptr},
    {"elementID", GetElementID, nullptr},
    {"async_load", GetAsyncLoad, nullptr},
    {"event_data", GetEventData, nullptr},
};

}  // namespace

// To be called for each instance that scripts should see with these properties; they share the one
// prototype slot above.
void AttachSequenceInstancePrototype(CSequenceInstance* instance) {
    JS_SharedPrototypeObjectConstructor(instance, &g_pSequenceInstancePrototype, "SequenceInstance",
                                        "SequenceInstancePrototype", kSequenceInstanceProps,
                                        int(std::size(kSequenceInstanceProps)));
}

}  // namespace sequences
