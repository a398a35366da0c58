#pragma once
// Sequences made for tests on the sequence layer's own tables, and native
// event methods that log each call as "<method>:<sequence instance id>".
#include <string>
#include <vector>

#include "runtime/script/object/method.h"
#include "runtime/script/value/arguments.h"
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_instance.h"

namespace seqtest {

inline std::vector<std::string>& MethodLog() {
    static std::vector<std::string> log;
    return log;
}

// A sequence of the game's data (an asset) in the table; its index.
inline int32_t AddSequence(const char* name, float length) {
    sequences::CSequence* s = sequences::g_SequenceManager.GetNewSequence();
    s->m_name = name;
    s->m_length = length;
    s->m_isAsset = true;
    return s->m_index;
}
// Every sequence instance and sequence released.
inline void ClearSequences() {
    sequences::Sequence_FreeAllInstances();
    sequences::g_SequenceManager.Clean();
    MethodLog().clear();
}

template <int N>
void LogMethod(RValue&, CInstance* self, CInstance*, int, RValue*) {
    auto* o = reinterpret_cast<VXObjectBase*>(self);
    const int id = o && o->m_kind == OBJECT_KIND_SEQUENCE_INSTANCE ? static_cast<sequences::CSequenceInstance*>(o)->m_id : -9;
    MethodLog().push_back(std::string(sequences::kSequenceEventNames[N]) + ":" + std::to_string(id));
}

// Gives the sequence all eight event methods, each logging its call.
inline void LogEventMethods(sequences::CSequence* s) {
    static constexpr TRoutine kFns[8] = {LogMethod<0>, LogMethod<1>, LogMethod<2>, LogMethod<3>,
                                         LogMethod<4>, LogMethod<5>, LogMethod<6>, LogMethod<7>};
    for (int i = 0; i < 8; ++i) {
        RValue method;
        method.kind = VALUE_UNDEFINED;
        VXSetScriptRef(&method);
        static_cast<CScriptRef*>(method.pObj)->m_pNativeFunc = kFns[i];
        s->Add(sequences::kSequenceEventNames[i], method, 0);
        FREE_RValue(&method);
    }
}

}  // namespace seqtest
