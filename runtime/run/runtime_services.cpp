#include "runtime/run/runtime_services.h"

#include "runtime/async/async_request.h"
#include "runtime/buffer/buffer_graphics.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/core/console.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/scene/frame_draw.h"
#include "runtime/draw/scene/scene_services.h"
#include "runtime/draw/scene/surface_functions.h"
#include "runtime/draw/scene/texture_group_add.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/core/error_report.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/threads.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ext/extension_main.h"
#include "runtime/game/builtin_game_state.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_options.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/game_standin.h"
#include "runtime/game/game_startup.h"
#include "runtime/game/os_functions.h"
#include "runtime/game/running_room.h"
#include "runtime/game/variable_access.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/texture_groups.h"
#include "runtime/gfx/surfaces.h"
#include "runtime/gfx/vertex_buffers.h"
#include "runtime/io/filesystem.h"
#include "runtime/json/ds_secure.h"
#include "runtime/json/json.h"
#include "runtime/net/http_request.h"
#include "runtime/room/collision_upkeep.h"
#include "runtime/room/debug_event.h"
#include "runtime/draw/sprite/sprite_add.h"
#include "runtime/room/live_room.h"
#include "runtime/room/room_standins.h"
#include "runtime/room/room_table.h"
#include "runtime/run/async_events.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/command_line.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/gamepad/gamepad.h"
#include "runtime/run/dialogs/hiscore.h"
#include "runtime/run/input/input_recording.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/input/pointer_functions.h"
#include "runtime/run/room_change.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/startup.h"
#include "runtime/run/time/time_source.h"
#include "runtime/run/time/time_source_functions.h"
#include "runtime/run/input/virtual_keys.h"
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
#include "runtime/stdlib/method_functions.h"
#include "runtime/stdlib/video_functions.h"
#include "runtime/stdlib/window_functions.h"
#include "runtime/vm/vm.h"

namespace {

void ReportCoreError(const char* text) { VXErrorC(text); }
int BufferCount() { return g_BufferCount; }
int64_t GameDeltaTime() { return g_KVL_DeltaTime; }

}  // namespace

void InstallRuntimeServices() {
    // buffer <- gfx: the buffer built-ins read script vertex buffers.
    InstallVertexBufferServices();
    // gfx <- draw: the texture load manager's sprite requests and placeholder.
    SpriteAdd_InstallServices();
    TextureGroupAdd_InstallServices();
    // core <- script: faults found by core code are runtime errors.
    g_pCoreErrorReport = ReportCoreError;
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
    // script <- stdlib: method(undefined, index).
    InstallMethodServices();
    // script <- game: scripts, instances, with-iteration.
    InstallGameServices();
    // game <- room: the data file's rooms and room order.
    rooms::InstallRoomServices();
    // game <- room: the instances' collision-tree upkeep.
    InstallCollisionServices();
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
    // game <- run: the game's globals reset while the game is prepared.
    gamedata::g_GameStartupServices.gamePrepare = Game_Prepare;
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
    // script, game <- vm: bytecode of code blocks and methods, the try
    // protocol, static structs and the error place; "-trace" from the command line.
    InstallVMServices();
    g_pVMTraceSwitch = &g_fVMTrace;
    // run <- gamelib: the game built-ins.
    InstallGameLibServices();
    // draw: sprite fonts over the sprite table; gfx <- draw: a deleted
    // script texture group gives back or deletes its fonts.
    Font_InstallServices();
    // gfx <- game: and its tilesets.
    g_TextureGroupTilesetHooks.originalCount = gamedata::Tileset_Original_Number;
    g_TextureGroupTilesetHooks.resetToOriginal = gamedata::Tileset_Reset_to_Original;
    g_TextureGroupTilesetHooks.remove = [](int index) { gamedata::Tileset_Delete(index); };
}

std::vector<std::string> RuntimeServicesMissing() {
    struct Check {
        const char* name;
        bool set;
    };
    const Check checks[] = {
        {"g_pCoreErrorReport", g_pCoreErrorReport != nullptr},
        {"g_ConversionServices.instanceId", g_ConversionServices.instanceId != nullptr},
        {"g_ArgumentServices.makeMethod", g_ArgumentServices.makeMethod != nullptr},
        {"g_ErrorServices.jsonEncode", g_ErrorServices.jsonEncode != nullptr},
        {"g_FunctionServices.scriptFind", g_FunctionServices.scriptFind != nullptr},
        {"g_HandleServices.dsExists", g_HandleServices.dsExists != nullptr},
        {"g_HandleServices.highestInstanceId", g_HandleServices.highestInstanceId != nullptr},
        {"g_HandleServices.bufferCount", g_HandleServices.bufferCount != nullptr},
        {"g_HandleServices.timeSourceExists", g_HandleServices.timeSourceExists != nullptr},
        {"g_HandleServices.resourceTypeIndex", g_HandleServices.resourceTypeIndex != nullptr},
        {"g_NameServices.resourceGetTypeIndex", g_NameServices.resourceGetTypeIndex != nullptr},
        {"g_ConversionServices.resourceName", g_ConversionServices.resourceName != nullptr},
        {"g_BuiltinFamilyHooks.resource", g_BuiltinFamilyHooks.resource != nullptr},
        {"g_FileGridServices.create", g_FileGridServices.create != nullptr},
        {"g_FileGridServices.setString", g_FileGridServices.setString != nullptr},
        {"g_FileGridServices.destroy", g_FileGridServices.destroy != nullptr},
        {"g_pGCMarkDataStructureChildren", g_pGCMarkDataStructureChildren != nullptr},
        {"g_pEncodeValue", g_pEncodeValue != nullptr},
        {"g_GameServices.scriptData", g_GameServices.scriptData != nullptr},
        {"g_GameServices.scriptCount", g_GameServices.scriptCount != nullptr},
        {"g_GameServices.scriptFindCallVXC", g_GameServices.scriptFindCallVXC != nullptr},
        {"g_GameServices.instanceFlags", g_GameServices.instanceFlags != nullptr},
        {"g_GameServices.instanceObjectName", g_GameServices.instanceObjectName != nullptr},
        {"g_GameServices.forEachActiveInstance", g_GameServices.forEachActiveInstance != nullptr},
        {"g_GameServices.withBegin", g_GameServices.withBegin != nullptr},
        {"g_GameServices.withNext", g_GameServices.withNext != nullptr},
        {"g_GameServices.withEnd", g_GameServices.withEnd != nullptr},
        {"gamedata::g_RoomDataServices.load", gamedata::g_RoomDataServices.load != nullptr},
        {"gamedata::g_ExtensionServices.prepareInclude", gamedata::g_ExtensionServices.prepareInclude != nullptr},
        {"gamedata::g_ExtensionServices.preGraphicsInit", gamedata::g_ExtensionServices.preGraphicsInit != nullptr},
        {"g_FunctionServices.extensionFunctionGetId", g_FunctionServices.extensionFunctionGetId != nullptr},
        {"g_ObjectModelServices.callExtension", g_ObjectModelServices.callExtension != nullptr},
        {"g_CollisionServices.markDirty", g_CollisionServices.markDirty != nullptr},
        {"g_CollisionServices.remove", g_CollisionServices.remove != nullptr},
        {"g_CollisionServices.update", g_CollisionServices.update != nullptr},
        {"g_RunningRoomServices.removeFromActiveLists", g_RunningRoomServices.removeFromActiveLists != nullptr},
        {"g_GraphicsPlatform.mouseX", g_GraphicsPlatform.mouseX != nullptr},
        {"g_GraphicsPlatform.mouseY", g_GraphicsPlatform.mouseY != nullptr},
        {"g_pRunRoomSize", g_pRunRoomSize != nullptr},
        {"g_BufferGraphics.surfaceGet", g_BufferGraphics.surfaceGet != nullptr},
        {"g_BufferGraphics.grabRect", g_BufferGraphics.grabRect != nullptr},
        {"g_VideoSurfaces.create", g_VideoSurfaces.create != nullptr},
        {"g_SurfaceFunctionHooks.requestApplicationSize", g_SurfaceFunctionHooks.requestApplicationSize != nullptr},
        {"gamedata::g_pSetWindowColour", gamedata::g_pSetWindowColour != nullptr},
        {"g_SurfaceCameraHooks.update", g_SurfaceCameraHooks.update != nullptr},
        {"g_GameServices.variableGetDirect", g_GameServices.variableGetDirect != nullptr},
        {"g_GameServices.variableSetDirect", g_GameServices.variableSetDirect != nullptr},
        {"g_GameServices.globalSetVar", g_GameServices.globalSetVar != nullptr},
        {"g_NameServices.builtinVariableFind", g_NameServices.builtinVariableFind != nullptr},
        {"g_NameServices.builtinVariableName", g_NameServices.builtinVariableName != nullptr},
        {"g_ObjectModelServices.builtinGet", g_ObjectModelServices.builtinGet != nullptr},
        {"g_ObjectModelServices.builtinSet", g_ObjectModelServices.builtinSet != nullptr},
        {"g_pHttpRequestHandler", g_pHttpRequestHandler != nullptr},
        {"g_pAsyncPumpHook", g_pAsyncPumpHook != nullptr},
        {"g_pAsyncEventHook", g_pAsyncEventHook != nullptr},
        {"g_ErrorServices.clearInput", g_ErrorServices.clearInput != nullptr},
        {"g_ErrorServices.endGame", g_ErrorServices.endGame != nullptr},
        {"g_ErrorServices.quit", g_ErrorServices.quit != nullptr},
        {"g_BuiltinFamilyHooks.game", g_BuiltinFamilyHooks.game != nullptr},
        {"g_BuiltinOwnerHooks.gotoRoom", g_BuiltinOwnerHooks.gotoRoom != nullptr},
        {"g_BuiltinOwnerHooks.mouseGuiX", g_BuiltinOwnerHooks.mouseGuiX != nullptr},
        {"rooms::g_pCommandDestroy", rooms::g_pCommandDestroy != nullptr},
        {"gamedata::g_GameStartupServices.gamepadInit", gamedata::g_GameStartupServices.gamepadInit != nullptr},
        {"gamedata::g_GameStartupServices.gamePrepare", gamedata::g_GameStartupServices.gamePrepare != nullptr},
        {"g_GamepadBackend.init", g_GamepadBackend.init != nullptr},
        {"g_InputStepServices.recorderStep", g_InputStepServices.recorderStep != nullptr},
        {"g_pTimeSourceGameDelta", g_pTimeSourceGameDelta != nullptr},
        {"g_OsServices.openURL", g_OsServices.openURL != nullptr},
        {"g_OsServices.deviceId", g_OsServices.deviceId != nullptr},
        {"g_OsServices.networkState", g_OsServices.networkState != nullptr},
        {"g_VideoPlayer.open", g_VideoPlayer.open != nullptr},
        {"g_BuiltinPlatformHooks.osVersion", g_BuiltinPlatformHooks.osVersion != nullptr},
        {"g_BuiltinPlatformHooks.displayWidth", g_BuiltinPlatformHooks.displayWidth != nullptr},
        {"g_OsServices.hasFocus", g_OsServices.hasFocus != nullptr},
        {"g_WindowServices.windowHandle", g_WindowServices.windowHandle != nullptr},
        {"g_InputStepServices.windowSize", g_InputStepServices.windowSize != nullptr},
        {"g_pCreateDesktopWindow", g_pCreateDesktopWindow != nullptr},
        {"g_pDeviceIdentifier", g_pDeviceIdentifier != nullptr},
        {"g_FontSpriteServices.draw", g_FontSpriteServices.draw != nullptr},
        {"g_TextureGroupFontHooks.remove", g_TextureGroupFontHooks.remove != nullptr},
        {"g_TextureGroupTilesetHooks.remove", g_TextureGroupTilesetHooks.remove != nullptr},
        {"g_VirtualKeyServices.drawTriangles", g_VirtualKeyServices.drawTriangles != nullptr},
    };
    std::vector<std::string> missing;
    for (const Check& c : checks)
        if (!c.set) missing.emplace_back(c.name);
    return missing;
}

bool StartRuntime(void (*installPlatform)(), const char* commandLine) {
    SetMainThread();
    // Errors shown by an earlier game of this process (before a follow-on
    // game) do not fail this start-up.
    Display_Error_Occurred = false;
    MemoryManager::Init();
    InstallRuntimeServices();
    if (installPlatform) installPlatform();
    for (const std::string& name : RuntimeServicesMissing())
        dbg_csol->Output("Runtime service not installed: %s\n", name.c_str());
    ProcessCommandLine(commandLine);
    if (!Init()) return false;
    // The built-ins are registered in phase one, once the data file's header
    // is read (RegisterBuiltins).
    return !Display_Error_Occurred;
}
