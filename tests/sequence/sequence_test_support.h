#pragma once
// The collector world of the sequence tests: GCWorld with the shared
// prototypes of curves, channels and points made before the baseline (they
// live for the whole program, as in a game), and the tables emptied at the
// end so that everything a test made is freed.
#include "runtime/sequence/sequence.h"
#include "tests/support/gc_test_support.h"

class SequenceWorld : public GCWorld {
public:
    void SetUp() override {
        GCWorld::SetUp();
        delete new sequences::CAnimCurve();
        delete new sequences::CAnimCurveChannel();
        delete new sequences::CCurvePoint();
        DoFullGC();
        m_baseline = LiveCount();
    }
    void TearDown() override {
        sequences::FINALIZE_Sequence_Main();
        GCWorld::TearDown();
    }
};
