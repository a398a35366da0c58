#pragma once
// The collector world of the sequence tests: GCWorld with the shared
// prototypes of curves, channels, points, sequences, every track and key
// class and keyframes made before the baseline (they
// live for the whole program, as in a game), and the tables emptied at the
// end so that everything a test made is freed.
#include "runtime/sequence/sequence.h"
#include "runtime/sequence/sequence_instance.h"
#include "runtime/sequence/track_eval.h"
#include "tests/support/gc_test_support.h"

class SequenceWorld : public GCWorld {
public:
    void SetUp() override {
        GCWorld::SetUp();
        delete new sequences::CAnimCurve();
        delete new sequences::CAnimCurveChannel();
        delete new sequences::CCurvePoint();
        MakePrototypes();
        DoFullGC();
        m_baseline = LiveCount();
    }
    // Keeps an object alive until the end of the test (a global root).
    template <class T>
    T* Keep(T* o) {
        AddGlobalObject(o);
        m_kept.push_back(o);
        return o;
    }
    std::vector<VXObjectBase*> m_kept;

    // Objects of every class, left to the collector.
    static void MakePrototypes() {
        using namespace sequences;
        new CSequence();
        for (int32_t type = 1; type <= 19; ++type) NewTrackOfType(type);
        new Keyframe<CGraphicTrackKey>();
        new CGraphicTrackKey(), new CInstanceTrackKey(), new CParticleTrackKey(), new CSequenceTrackKey();
        new CAudioTrackKey(), new CTextTrackKey(), new CSpriteFramesTrackKey(), new CBoolTrackKey();
        new CStringTrackKey(), new CColorTrackKey(), new CRealTrackKey(), new CAudioEffectTrackKey();
        new CMessageEventKey(), new CMomentEventKey();
        new TrackEvalNode(), new CSequenceInstance();
    }
    void TearDown() override {
        for (VXObjectBase* o : m_kept) RemoveGlobalObject(o);
        sequences::FINALIZE_Sequence_Main();
        GCWorld::TearDown();
    }
};
