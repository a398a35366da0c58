// A camera's method scripts and the collector: the proxy keeps them alive
// across collections while the camera lives, and lets them go with it.
#include <gtest/gtest.h>

#include "runtime/draw/camera.h"
#include "runtime/script/call/call.h"
#include "tests/support/gc_test_support.h"
#include "tests/support/loaded_game.h"

namespace {

using CameraGC = GCWorld;

TEST_F(CameraGC, MethodScriptsLiveAsLongAsTheirCamera) {
    CCamera* cam = g_CM.CreateCamera();
    EXPECT_EQ(cam->m_pProxy, nullptr);
    RValue method;
    SetUndefined(&method);
    VXSetScriptRef(&method);
    ASSERT_TRUE(RValue_IsCallable(&method));
    VXObjectBase* obj = method.pObj;
    cam->SetUpdateScript(method);
    cam->SetEndScript(method);
    ASSERT_NE(cam->m_pProxy, nullptr) << "a method value needs the proxy";
    EXPECT_TRUE(g_pGCObjectContainer->Contains(cam->m_pProxy)) << "a collector root";
    Camera_GCProxy* proxy = cam->m_pProxy;
    SetUndefined(&method);  // the test's own cell forgets it
    for (int i = 0; i < 3; ++i) DoFullGC();
    EXPECT_TRUE(IsLive(obj)) << "reachable through the camera's proxy";
    EXPECT_TRUE(IsLive(proxy));
    EXPECT_EQ(cam->GetUpdateScript().pObj, obj);
    // Dropping one of the two scripts keeps the method for the other.
    cam->SetUpdateScript(RealRValue(-1));
    DoFullGC();
    EXPECT_TRUE(IsLive(obj));
    g_CM.DestroyCamera(cam->GetID());
    EXPECT_EQ(proxy->m_pCamera, nullptr) << "detached with its camera";
    EXPECT_FALSE(g_pGCObjectContainer->Contains(proxy));
    // TearDown collects and checks that the proxy and the method are gone.
}

}  // namespace
