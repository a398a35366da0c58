#pragma once
// The base of every collected object of sequences and animation curves, and
// the change counter by which an object tells whether anything below it
// changed since a moment without walking the whole graph each time.
//
//  B1. g_CurrSeqObjChangeIndex starts at 1 and only grows: each construction
//      takes its value and advances it, and so does each SignalChange.
//  B2. An object's change index is the counter value of its last change;
//      IsDirty(since) answers whether it is above `since`, pulling its parts'
//      indices up (UpdateDirtiness) at most once per counter value.
//  B3. Owners never delete collected objects they hold: the collector does.
//      What an object holds for the collector is what ForEachChild visits;
//      Mark4GC and the diagnostic marking both walk it.
#include <cstdint>

#include "runtime/script/object/object.h"

namespace sequences {

extern int32_t g_CurrSeqObjChangeIndex;
inline int32_t GetCurrSeqObjChangeIndex() { return g_CurrSeqObjChangeIndex; }
inline int32_t GetNextSeqObjChangeIndex() { return g_CurrSeqObjChangeIndex++; }

class CSequenceBaseClass : public VXObjectBase {
public:
    // Takes a collector slot and a change index (B1); kind 0 until the class
    // sets its own.
    CSequenceBaseClass();
    ~CSequenceBaseClass() override = default;

    bool Mark4GC(uint32_t* bits, int count) override;
    void MarkOnlyChildren4GC(uint32_t* bits, int count) override;
    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* batch) override;

    // Pulls the change indices of the object's parts into its own (B2).
    virtual void UpdateDirtiness() {}
    bool IsDirty(int32_t since);
    void SignalChange() { m_changeIndex = GetNextSeqObjChangeIndex(); }

    // Calls fn(child, ctx) for every collected object this one holds (B3).
    using ChildFn = void (*)(VXObjectBase* child, void* ctx);
    virtual void ForEachChild(ChildFn, void*) {}

    int32_t m_changeIndex;
    int32_t m_lastCheckIndex;
};

// The collector's write barrier from holder to stored (nothing for null).
void SeqStore(VXObjectBase* holder, VXObjectBase* stored);

}  // namespace sequences
