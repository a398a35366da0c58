#pragma once
// Run-room tests on a real context: the pixel fixture's surfaceless EGL
// context, the program's services, a kvpack game loaded over logging code
// and its first template room running, with the default camera and a GUI
// space over the whole window, cleared to black.
#include <string>
#include <vector>

#include "runtime/core/gui_space.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/run/runtime_services.h"
#include "tests/support/game_data_fixture.h"  // links the data-file writer
#include "tests/support/gl_pixel_fixture.h"
#include "tests/support/run_room_fixture.h"

namespace runtest {

class RunRoomGL : public RunRoom {
protected:
    using GlContext = kvtest::GLPixelContext;

    // The context, the services, the game of `manifest` and its room 0.
    void StartRoom(const std::string& manifest, const std::vector<std::string>& code) {
        m_gl.Start();
        if (HasFatalFailure()) return;
        InstallRuntimeServices();
        ASSERT_TRUE(LoadGame(manifest, code)) << gamedata::g_GameData.loadError;
        CreateDefaultCamera();
        GuiSpace_Reset(GlContext::kWidth, GlContext::kHeight);
        EnterRoom(0);
        GR_Window_Set_Color(0);
    }
    void TearDown() override {
        while (StackSP > 0) VXKVL_surface_reset_target();
        LeaveRoom();
        g_CM.Clean();
        GR_Surface_FreeAll();
        m_gl.Stop();
        RunRoom::TearDown();
    }

    GlContext m_gl;
};

}  // namespace runtest
