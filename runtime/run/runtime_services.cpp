#include "runtime/run/runtime_services.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "runtime/async/async_request.h"
#include "runtime/audio/audio_bus_struct.h"
#include "runtime/audio/runner_audio.h"
#include "runtime/buffer/buffer_graphics.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/core/error_report.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/core/threads.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/draw/scene/scene_services.h"
#include "runtime/draw/scene/surface_functions.h"
#include "runtime/draw/scene/texture_group_add.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/draw/sprite/sprite_add.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/draw/vector/vector_cache.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/effects/effects_manager.h"
#include "runtime/ext/extension_main.h"
#include "runtime/ext/runner_table.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_bytecode.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_events.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_options.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/game_startup.h"
#include "runtime/game/instance_skeleton.h"
#include "runtime/game/os_functions.h"
#include "runtime/game/running_room.h"
#include "runtime/game/variable_access.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/texture_page_draw.h"
#include "runtime/gfx/vertex_buffers.h"
#include "runtime/gfx/vertex_formats.h"
#include "runtime/io/filesystem.h"
#include "runtime/json/ds_secure.h"
#include "runtime/json/json.h"
#include "runtime/net/http_request.h"
#include "runtime/particles/particles.h"
#include "runtime/physics/physics_world.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/room/debug_event.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_services.h"
#include "runtime/room/room_table.h"
#include "runtime/run/async_events.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/command_line.h"
#include "runtime/run/dialogs/dialogs.h"
#include "runtime/run/dialogs/hiscore.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/gamepad/gamepad.h"
#include "runtime/run/input/input_recording.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/input/pointer_functions.h"
#include "runtime/run/input/virtual_keys.h"
#include "runtime/run/motion/motion_grid.h"
#include "runtime/run/room_change.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/startup.h"
#include "runtime/run/time/time_source.h"
#include "runtime/run/time/time_source_functions.h"
#include "runtime/run/wallpaper/wallpaper.h"
#include "runtime/script/call/call.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/game_services.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/object/object_model_services.h"
#include "runtime/script/object/object_ops.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/conversion.h"
#include "runtime/script/value/handles.h"
#include "runtime/sequence/play/playback.h"
#include "runtime/sequence/sequence_instance.h"
#include "runtime/stdlib/method_functions.h"
#include "runtime/stdlib/platform_stubs.h"
#include "runtime/stdlib/video_functions.h"
#include "runtime/stdlib/window_functions.h"
#include "runtime/uilayer/uilayer.h"
#include "runtime/uilayer/uilayer_services.h"
#include "runtime/vm/vm.h"

namespace {

// An instance of a sequence's instance track: on the element's layer, or
// at depth 0 without one.
int32_t CreateSequenceInstance(int32_t object, int32_t layer, sequences::CSequenceInstance* owner) {
    CInstance* inst =
        layer == -1 ? Command_Create_Depth(object, 0, 0, 0, owner) : Command_Create_Layer(object, 0, 0, layer, owner);
    return inst != nullptr ? inst->i_id : -1;
}

void ReportCoreError(const char* text) { VXErrorC(text); }

// The error place's event type outside every event (no special header).
constexpr int kNoEvent = -3;
int BufferCount() { return g_BufferCount; }

// The object whose event is running, for the allocator's block headers.
const char* RunningObjectName() {
    const int index = gamedata::Current_Object;
    return index >= 0 && gamedata::Object_Exists(index) ? gamedata::Object_Name(index) : nullptr;
}

// The operand bytes the interpreter steps by for an instruction type.
int InterpreterOperandSize(int type) { return g_paramSize[type & 0xF]; }
int64_t GameDeltaTime() { return g_KVL_DeltaTime; }

}  // namespace

void InstallRuntimeServices() {
    // rooms, room drawing, flex panels, game data <- uilayer: the UI layers;
    // uilayer <- run: instance variables from structs.
    kv::uilayer::UILayers_InstallServices();
    kv::uilayer::g_UILayerServices.shallowCopyVars = ShallowCopyVars;
    // buffer <- gfx: the buffer built-ins read script vertex buffers.
    InstallVertexBufferServices();
    // gfx <- draw: the texture load manager's sprite requests and placeholder.
    SpriteAdd_InstallServices();
    TextureGroupAdd_InstallServices();
    // core <- script: faults found by core code are runtime errors.
    g_pCoreErrorReport = ReportCoreError;
    // core <- game: allocations carry the name of the object whose event runs.
    g_pRunningObjectName = RunningObjectName;
    // io <- ds: load_csv makes grids.
    InstallGridFileServices();
    // script <- ds: the collector marks the structures' values.
    DS_InstallCollectorServices();
    // script <- ds, buffer: liveness of typed references.
    g_HandleServices.dsExists = DS_Exists;
    g_HandleServices.bufferCount = BufferCount;
    // script <- run: liveness of time-source handles.
    g_HandleServices.timeSourceExists = TimeSource_Exists;
    // run: the game time source advances by the frame's delta time.
    g_pTimeSourceGameDelta = GameDeltaTime;
    // script <- json: struct members as JSON, the -jsonErrors encoder.
    InstallJsonServices();
    // script <- stdlib: method(undefined, index); the platform's constants.
    InstallMethodServices();
    g_NameServices.initFunctionConstants = InitVexoFunctionConstants;
    // script <- game: scripts, instances, with-iteration.
    InstallGameServices();
    // game <- room: the data file's rooms and room order.
    rooms::InstallRoomServices();
    gamedata::g_RoomDataServices.free = FINALIZE_Room_Main;
    // game <- effects: the data file's filter and effect descriptions.
    InstallEffectDataServices();
    // game <- room: the built-in variables' room settings, views, caption,
    // room order and instance layers.
    rooms::InstallRoomOwnerHooks();
    // game <- room: the instances' collision-tree upkeep.
    InstallCollisionServices();
    // game, room <- physics: instance bodies, the phy_ variables, room worlds.
    InstallPhysicsServices();
    // script, room, game <- particles: handles, statistics, room elements, chunks.
    InstallParticleServices();
    // skeleton <- game: instance events, frames, sprites and the game timer.
    InstallSkeletonServices();
    // sequence <- seqplay, run: the instances, particle systems and layer
    // elements sequences drive, and the instances they create.
    sequences::InstallSequencePlayServices();
    sequences::g_SequenceWorldServices.createInstance = CreateSequenceInstance;
    // game <- run: the running room forgets destroyed instances.
    g_RunningRoomServices.removeFromActiveLists = RemoveFromActiveLists;
    // script <- room: instance ids given out so far.
    g_HandleServices.highestInstanceId = rooms::Room_Get_maxid;
    // script <- game: built-in variables by name and by id.
    InstallBuiltinVariableServices();
    // script, stdlib <- game: variables by id on objects, global variables.
    InstallVariableAccessServices();
    // async <- run: finished requests raise their events on the instances.
    g_pAsyncEventHook = AsyncEvents_RaiseHook;
    // game, room <- run: the room variable's goto, the rollback removal's destroy.
    InstallRunCommandServices();
    // game <- run: the live-wallpaper variables read the wallpaper module.
    g_BuiltinPlatformHooks.wallpaperConfig = Wallpaper::CurrentConfigStruct;
    g_BuiltinPlatformHooks.wallpaperSubscriptionData = Wallpaper::CurrentSubscriptionDataStruct;
    // game <- run: the game's globals reset while the game is prepared.
    gamedata::g_GameStartupServices.gamePrepare = Game_Prepare;
    // game <- run: the input options of options.ini.
    gamedata::g_GameStartupServices.ioSetup = IO_Setup;
    // game, run <- run: gamepads at game preparation and in the input step.
    InstallGamepadServices();
    // run: the input step's raw step dump and input recorder.
    InstallInputRecording();
    // game <- run: the built-in variables' mouse, buttons, keys and typed text.
    InstallInputOwnerHooks();
    // script <- run: an aborting runtime error clears the input and quits the game.
    g_ErrorServices.clearInput = IO_Clear;
    g_ErrorServices.endGame = [] { New_Room = -400; };
    // script <- run: the game's data is freed before a fatal error exits.
    g_ErrorServices.quit = Quit;
    // script <- game, room: the error header's event, object, time line and
    // room, from the running event.
    g_ErrorServices.eventName = gamedata::Get_Event_Name;
    g_ErrorServices.objectName = gamedata::Object_Name;
    g_ErrorServices.timeLineName = gamedata::TimeLine_Name;
    g_ErrorServices.roomName = rooms::Room_Name;
    g_ErrorServices.place = [](SVXErrorPlace* out) {
        // Outside every event the type is -1, which is not a shader's.
        const int type = gamedata::Current_Event_Type;
        out->eventType = type == VX_EVENT_SHADER ? kNoEvent : type;
        out->eventNumber = gamedata::Current_Event_Number;
        out->objectIndex = gamedata::Current_Object;
        out->roomIndex = Current_Room;
        out->actionIndex = 0;  // one action a compiled event
    };
    // room <- run: debug_event's count of time sources.
    g_DebugEventCounts.timeSources = [] { return int(TimeSource_MapCount()); };
    // room <- gfx: and of script vertex buffers.
    g_DebugEventCounts.vertexBuffers = [](int& highest, int& allocated) {
        return CountVertexBuffers(&highest, &allocated);
    };
    // gfx <- run: the mouse as the input layer recorded it.
    g_GraphicsPlatform.mouseX = [] { return int(g_MouseX); };
    g_GraphicsPlatform.mouseY = [] { return int(g_MouseY); };
    // gfx <- room: a perspective view's extents cover the current room.
    g_pRunRoomSize = [](float* width, float* height) {
        if (rooms::Run_Room == nullptr) return false;
        *width = float(rooms::Run_Room->m_width);
        *height = float(rooms::Run_Room->m_height);
        return true;
    };
    // buffer, stdlib <- gfx: surface pixels for buffers, video frame surfaces.
    InstallSurfaceServices();
    // draw <- scene: the cameras' rooms, follow targets and scripts; core <-
    // scene: the letterboxed application surface.
    InstallSceneServices();
    // scene <- run: the frame loop's automatic drawing and timing method.
    g_WindowInput.drawAutomatic = &Draw_Automatic;
    g_WindowInput.timingMethod = &g_FrameTimingMethod;
    // scene <- run: surface_resize of the application surface waits for the frame's end.
    g_SurfaceFunctionHooks.requestApplicationSize = [](int width, int height) {
        g_NewApplicationWidth = width;
        g_NewApplicationHeight = height;
        g_NewApplicationSize = true;
    };
    // scene <- run: the frame's active-list updates, the pending application
    // surface size and the cursor's frame.
    g_FrameDrawHooks.updateActiveLists = UpdateActiveLists;
    g_FrameDrawHooks.takeNewApplicationSize = [](int* width, int* height) {
        if (!g_NewApplicationSize) return false;
        g_NewApplicationSize = false;
        *width = g_NewApplicationWidth;
        *height = g_NewApplicationHeight;
        return true;
    };
    g_FrameDrawHooks.cursorSubimage = &Cursor_Subimage;
    // run <- gfx, core: the virtual keys' GUI transform, sizes and drawing.
    InstallVirtualKeyServices();
    // game <- scene: the options' window colour.
    gamedata::g_pSetWindowColour = GR_Window_Set_Color;
    // room <- gfx: debug_event's count of surfaces.
    g_DebugEventCounts.surfaces = GR_Surface_Count;
    // game, script <- ext: native includes bound while the data file is read,
    // PreGraphicsInitFile, extension names and calls by id.
    InstallExtensionServices();
    // ext <- run: the runner interface's message box is the dialogs' one.
    g_pRunnerShowMessage = ShowMessage;
    // script, game <- vm: bytecode of code blocks and methods, the try
    // protocol, static structs and the error place; "-trace" from the command line.
    InstallVMServices();
    g_pVMTraceSwitch = &g_fVMTrace;
    // game <- vm: the operand sizes old-format bytecode is stepped by at load.
    gamedata::g_pBytecodeParamSize = InterpreterOperandSize;
    // run <- gamelib: the game built-ins; room <- gamelib: the destroy of a
    // layer's instances.
    InstallGameLibServices();
    // gfx, run <- overlay: the overlay's frame, input and text hooks.
    InstallOverlayServices();
    // run, game <- rollback: the rollback_* built-ins and variables.
    InstallRollbackServices();
    // vm, net-sockets, run, script, core <- debugger: the interpreter's break, step
    // and tick hooks, the server's packets, start-up and quit, the error window,
    // tags and console forwarding.
    InstallDebuggerServices();
    // draw: sprite fonts over the sprite table; gfx <- draw: a deleted
    // script texture group gives back or deletes its fonts.
    Font_InstallServices();
    // gfx <- game: and its tilesets.
    g_TextureGroupTilesetHooks.originalCount = gamedata::Tileset_Original_Number;
    g_TextureGroupTilesetHooks.resetToOriginal = gamedata::Tileset_Reset_to_Original;
    g_TextureGroupTilesetHooks.remove = [](int index) { gamedata::Tileset_Delete(index); };
    // draw: a vector sprite's cached vertex groups are freed with it.
    g_pVectorShapeCacheGroupFree = VectorShapeCacheGroupFree;
    // ds <- run: ds_grid_to_mp_grid fills a motion grid.
    g_pMotionGridFromDsGrid = Motion_Grid_from_dsGrid;
    // room <- draw, run, gfx: debug_event's counts of sprites, fonts and
    // motion grids, and its GL error check.
    g_DebugEventCounts.sprites = [] { return int(Sprite_Number()); };
    g_DebugEventCounts.fonts = Font_Number;
    g_DebugEventCounts.mpGrids = CountMpGridEntries;
    g_DebugEventCounts.glError = [] { return g_GL.glGetError != nullptr ? unsigned(g_GL.glGetError()) : 0u; };
    // room, game <- audio: the live emitters (highest id, table size) and
    // audio_bus_main, the main bus struct (none with -noaudio).
    g_DebugEventCounts.audioEmitters = [](int& highest, int& allocated) {
        return Audio_EngineGetNumEmitters(&highest, &allocated);
    };
    g_BuiltinOwnerHooks.mainAudioBus = [] {
        return static_cast<VXObjectBase*>(AudioBusStructManager::GetMainBusStruct());
    };
    // script <- gfx: liveness of vertex buffer, vertex format and surface
    // references (ids below the count given out).
    g_HandleServices.vertexBufferCount = [] {
        int highest = -1, allocated = 0;
        CountVertexBuffers(&highest, &allocated);
        return allocated;
    };
    g_HandleServices.vertexFormatCount = [] { return g_currVertexFormatID; };
    g_HandleServices.surfaceIdCount = [] { return int(g_currSurfID); };
    // gfx <- draw: a perspective camera turns off texture-page tiling.
    g_ActiveCameraIs3D = [] {
        const CCamera* camera = g_CM.GetActiveCamera();
        return camera != nullptr && !camera->Is2D();
    };
    // game <- gfx: display_aa, the multisample levels the GL offers (2, 4, 8).
    g_BuiltinOwnerHooks.multisampleLevels = [] {
        GLint most = 0;
        if (g_GL.glGetIntegerv != nullptr) g_GL.glGetIntegerv(GL_MAX_SAMPLES, &most);
        return (most >= 2 ? 2 : 0) | (most >= 4 ? 4 : 0) | (most >= 8 ? 8 : 0);
    };
    // script <- scene: a fatal error's message window is shown out of full screen.
    g_ErrorServices.leaveFullScreen = [] {
        if (g_WindowPlatform.setFullScreen != nullptr) g_WindowPlatform.setFullScreen(false, false);
    };
}

namespace {

// The seams left unset on purpose, list by list (made on first use: no heap
// memory before main).
struct SeamLists {
    std::vector<SeamWait> waiting, glContext, notWired, optional;
};

const SeamLists& Lists() {
    static const SeamLists lists = {
        // The seams that stay unset because the subject that fills them is not built
        // yet, each with that subject (the folder it will have below runtime/).
        .waiting =
            {
                // The debug views: their dummy instance (the collector's room roots:
                // the layer and camera instances are global objects already) and
                // their references.
                {"g_pGCAddRoomRoots", "debug/views"},
            },
        // Seams that the platform layer fills while the window's GL context exists
        // (a headless run has none); the readers fall back to the one context.
        .glContext =
            {
                {"g_GLUploadContextHooks.create", "the window's GL context"},
                {"g_GLUploadContextHooks.makeCurrent", "the window's GL context"},
                {"g_GLUploadContextHooks.destroy", "the window's GL context"},
            },
        // Seams left unset with no subject to wait for, each with the reason; each
        // is open for a decision (wire it, or take the seam out).
        .notWired =
            {
                {"g_OsServices.cloudStringSave", "no cloud store on the Linux desktop"},
                {"g_OsServices.cloudSynchronise", "no cloud store on the Linux desktop"},
                {"g_TextureGroupSpriteHooks.resetToOriginal",
                 "the sprite table keeps no original sprites (the font table does)"},
                {"g_ErrorServices.terminate", "no platform fatal exit: endGame ends the run"},
                {"g_ErrorServices.valueToString", "null: the error layer's own value text"},
            },
        // Overrides and listeners, set or not: null is the runtime's own behaviour.
        .optional =
            {
                {"g_TimingClock.time", "an override: the virtual clock of --kv-virtual-clock"},
                {"g_TimingClock.wait", "an override: the virtual clock of --kv-virtual-clock"},
                {"g_pOutputFunc", "a listener: an extra receiver of console text"},
                {"g_pSetLLVMVar", "a listener: compiled code reads the runtime's settings in place"},
            },
    };
    return lists;
}

const SeamWait* FindWait(const std::string& name) {
    for (const std::vector<SeamWait>* list :
         {&Lists().waiting, &Lists().glContext, &Lists().notWired, &Lists().optional})
        for (const SeamWait& w : *list)
            if (name == w.seam) return &w;
    return nullptr;
}

}  // namespace

std::vector<std::string> RuntimeServicesMissing() {
    std::vector<std::string> missing;
    for (const seams::Member& m : seams::All())
        if (!m.isSet() && FindWait(m.name) == nullptr) missing.push_back(m.name);
    return missing;
}

std::vector<SeamWait> RuntimeServicesWaiting() { return Lists().waiting; }

std::vector<SeamWait> RuntimeServicesOfTheGLContext() { return Lists().glContext; }

std::vector<SeamWait> RuntimeServicesNotWired() { return Lists().notWired; }

std::vector<SeamWait> RuntimeServicesOptional() { return Lists().optional; }

bool StartRuntime(void (*installPlatform)(), const char* commandLine) {
    SetMainThread();
    // Errors shown by an earlier game of this process (before a follow-on
    // game) do not fail this start-up.
    Display_Error_Occurred = false;
    MemoryManager::Init();
    // Bytes in tracked blocks so far (static construction and the command
    // line); %d as the start-up line has always printed it.
    const int64_t allocated = MemoryManager::m_Total.load();
    dbg_csol->Output("MemoryManager allocated: %d\n", int(std::min<int64_t>(allocated, INT32_MAX)));
    InstallRuntimeServices();
    if (installPlatform) installPlatform();
    for (const std::string& name : RuntimeServicesMissing())
        dbg_csol->Output("Runtime service not installed: %s\n", name.c_str());
    ProcessCommandLine(commandLine);
    // Under -debug, once a process: what still waits for a subject.
    static bool s_waitingShown = false;
    if (g_DebugMode && !s_waitingShown) {
        s_waitingShown = true;
        dbg_csol->Output("Runtime services waiting for a subject not built yet:\n");
        for (const SeamWait& w : Lists().waiting) dbg_csol->Output("  %s (%s)\n", w.seam, w.subject);
    }
    if (!Init()) return false;
    // The built-ins are registered in phase one, once the data file's header
    // is read (RegisterBuiltins).
    return !Display_Error_Occurred;
}
