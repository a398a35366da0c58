// Churn for the thread sanitizer: frames of structs holding strings, arrays
// and nested structs made and dropped while the free thread frees the swept
// objects of earlier steps. Built as an ordinary test too; scripts/test.sh
// also runs it in a ThreadSanitizer build (label "tsan").
#include "tests/support/gc_test_support.h"
#include "tests/support/loaded_game.h"

namespace {

using GCChurn = GCWorld;

VXObjectBase* MakeFrameObject(int i, VXObjectBase* previous) {
    VXObjectBase* s = GCWorld::NewStruct();
    RValue text;
    SetUndefined(&text);
    VXCreateString(&text, (i & 1) ? "odd" : "even");
    s->Add("text", text, 0);
    FREE_RValue(&text);
    RValue array;
    SetUndefined(&array);
    PushContextStack(s);
    for (int k = 0; k < 4; ++k) {
        RValue* e = ARRAY_LVAL_RValue(&array, k);
        VXCreateString(e, "element");
    }
    PopContextStack(1);
    s->Add("array", array, 0);
    FREE_RValue(&array);
    if (previous != nullptr) GCWorld::Set(s, "previous", previous);
    return s;
}

}  // namespace

TEST_F(GCChurn, FramesOfGarbage_FreedOnTheFreeThread) {
    ASSERT_TRUE(GCThreadRunning());
    g_GC_opt_targetframeexectime = 200;
    int handedOver = 0;
    for (int frame = 0; frame < 300; ++frame) {
        VXObjectBase* previous = nullptr;
        for (int i = 0; i < 200; ++i) previous = MakeFrameObject(i, (i % 10) ? previous : nullptr);
        if (frame % 7 == 0) Set(g_pGlobal, "keep", previous);  // some survive a while
        DoGenerationalGC(-1);
        handedOver += g_ObjectsToGCSizeSnapshot;
    }
    EXPECT_GT(handedOver, 0) << "the free thread got batches";
    VXObjectBase* kept = Get(g_pGlobal, "keep");
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(IsLive(kept));
}
