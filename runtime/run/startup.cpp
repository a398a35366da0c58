#include "runtime/run/startup.h"
#include "runtime/audio/runner_audio.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "runtime/async/async_request.h"
#include "runtime/async/buffer_async.h"
#include "runtime/buffer/buffer_table.h"
#include "runtime/buffer/gif_writer.h"
#include "runtime/core/console.h"
#include "runtime/core/crc32.h"
#include "runtime/core/gui_space.h"
#include "runtime/core/image_store.h"
#include "runtime/core/job_manager.h"
#include "runtime/core/memory_manager.h"
#include "runtime/core/seams.h"
#include "runtime/core/timing.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text.h"
#include "runtime/draw/scene/window_region.h"
#include "runtime/draw/sprite/sprite_table.h"
#include "runtime/draw/vector/vector_cache.h"
#include "runtime/ds/ds_grid.h"
#include "runtime/ds/ds_value.h"
#include "runtime/effects/effects_manager.h"
#include "runtime/ext/dll.h"
#include "runtime/flex/flexpanel.h"
#include "runtime/game/builtin_variables.h"
#include "runtime/game/game_assets.h"
#include "runtime/game/game_data.h"
#include "runtime/game/game_image.h"
#include "runtime/game/game_objects.h"
#include "runtime/game/game_scripts.h"
#include "runtime/game/game_startup.h"
#include "runtime/game/global_variables.h"
#include "runtime/game/instance.h"
#include "runtime/game/os_functions.h"
#include "runtime/gfx/device.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/texture_load.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/vertex_buffers.h"
#include "runtime/gfx/vertex_formats.h"
#include "runtime/io/file_handles.h"
#include "runtime/io/file_layer.h"
#include "runtime/net-sockets/socket_table.h"
#include "runtime/particles/particles.h"
#include "runtime/physics/physics_world.h"
#include "runtime/run/builtin_registry_init.h"
#include "runtime/run/command_line.h"
#include "runtime/run/dialogs/hiscore.h"
#include "runtime/run/frame_loop.h"
#include "runtime/run/input/gestures.h"
#include "runtime/run/input/input_state.h"
#include "runtime/run/motion/motion_grid.h"
#include "runtime/run/room_change.h"
#include "runtime/run/run_commands.h"
#include "runtime/run/saves/saved_state.h"
#include "runtime/run/time/time_source.h"
#include "runtime/run/wallpaper/wallpaper.h"
#include "runtime/script/call/code.h"
#include "runtime/script/call/error.h"
#include "runtime/script/call/name_tables.h"
#include "runtime/script/call/registry.h"
#include "runtime/script/gc/gc.h"
#include "runtime/script/gc/gc_hooks.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/string.h"
#include "runtime/sequence/sequence.h"
#include "runtime/stdlib/video_functions.h"
#include "runtime/uilayer/uilayer.h"
#include "runtime/vm/vm.h"

bool g_bGetResolution = true;
int32_t g_InitialScreenSizeX = 0, g_InitialScreenSizeY = 0;
uint32_t g_InitialScreenFlags = 0;
double g_StartTime = 0;
bool g_DebugMode = false;
bool g_ReStart = false;
void (*g_pProcessMessages)() = nullptr;
KV_SEAM_POINTER(g_pProcessMessages);
void (*g_pCreateDesktopWindow)(int width, int height) = nullptr;
KV_SEAM_POINTER(g_pCreateDesktopWindow);

namespace {

// Runs a start-up or shutdown step inside the error boundary (S3).
template <typename F>
bool Guarded(F step) {
    return RuntimeEntry(step);
}

// A decimal environment variable, removed after reading; false when unset.
bool TakeEnvironmentInt(const char* name, int* out) {
    const char* text = std::getenv(name);
    if (!text) return false;
    *out = std::atoi(text);
    unsetenv(name);
    return true;
}

void ReadWindowEnvironment() {
    int width = 0, height = 0, value = 0;
    const bool hasWidth = TakeEnvironmentInt("KELVANE_INITIAL_WINDOW_WIDTH", &width);
    const bool hasHeight = TakeEnvironmentInt("KELVANE_INITIAL_WINDOW_HEIGHT", &height);
    if (hasWidth && hasHeight) {
        g_InitialScreenSizeX = width;
        g_InitialScreenSizeY = height;
    }
    if (TakeEnvironmentInt("KELVANE_INITIAL_WINDOW_FS_BORDERLESS", &value))
        GR_Window_Enable_Borderless_Fullscreen(value != 0);
    if (TakeEnvironmentInt("KELVANE_INITIAL_WINDOW_FS", &value)) {
        if (value != 0) {
            if (!GR_Window_Get_Borderless_Fullscreen())
                dbg_csol->Output(
                    "WARNING: Attempting to restore non-borderless fullscreen after game_change(), this probably "
                    "won't work.\n");
            g_InitialScreenFlags |= 1u;
        } else {
            g_InitialScreenFlags &= ~1u;
        }
    }
}

bool PhaseOne() {
    SetMainThread();
    init_csol->Output("Create Error Form\n");  // the platform's message box (g_ErrorServices.showMessage)
    if (!g_pJobMan) {
        g_pJobMan = new JobManager();
        g_pJobMan->Init();
        g_pJobMan->Start();
    }
    TextureLoadManager_Create();
    bucketsShouldInit = true;
    init_csol = dbg_csol;
    CREATE_RVALUE_MUTEX();
    // And the buffers' locks, which the frame holds.
    if (!g_pBufferMutex) InitBufferLocks();
    gamedata::SRunnerState& runner = gamedata::g_Runner;
    runner.steps.clear();
    if (!gamedata::RunnerLoadGame(g_pGameName ? g_pGameName : "")) return false;
    // options.ini's debug flag, as -debug.
    if (runner.debugMode) {
        SetDebugMode(true);
        g_PerfDisplayFlags = 0x40000002u;
        g_fVerboseConsole = true;
    }
    // And its trace flag, as -trace.
    if (runner.trace) g_fVMTrace = true;
    // Not even the container's header and a chunk's tag: no game at all.
    if (runner.length < 9) {
        dbg_csol->Output("Failed to load the game\n%s: %u bytes, shorter than its header\n", runner.gameName.c_str(),
                         runner.length);
        return false;
    }
    g_StartTime = double(std::time(nullptr));
    init_csol->Output("Get Resolution\n");
    runner.steps.emplace_back("GetResolution");
    if (!gamedata::GetResolution(runner.image.data(), runner.length)) return false;
    // The header's flags decide built-in families: they are registered now,
    // before any of the game's code is linked; each game of the process
    // registers its own. A failed registration (a name given twice) has been
    // reported.
    const bool shownBefore = Display_Error_Occurred;
    RegisterBuiltins();
    if (Display_Error_Occurred && !shownBefore) return false;
    // The table has the checked grid forms; the debug mode decided so far
    // (the command line, options.ini) chooses them or the unchecked ones.
    Setup_SetupDataStructureFunctions(g_DebugMode);
    g_InitialScreenSizeX = int32_t(gamedata::g_GameData.initialWidth);
    g_InitialScreenSizeY = int32_t(gamedata::g_GameData.initialHeight);
    g_InitialScreenFlags = gamedata::g_GameData.screenFlags;
    ReadWindowEnvironment();
    // The display is the initial window until the window reports its size.
    GuiSpace_Reset(g_InitialScreenSizeX, g_InitialScreenSizeY);
    init_csol->Output("Create Window\n");
    if (g_pCreateDesktopWindow) g_pCreateDesktopWindow(g_InitialScreenSizeX, g_InitialScreenSizeY);
    g_bGetResolution = false;
    return true;
}

bool PhaseTwo() {
    init_csol->Output("Init Graphics\n");
    if (!gamedata::InitGraphics()) return false;
    init_csol->Output("IO Init\n");
    IO_Init();
    init_csol->Output("Process Messages\n");
    ProcessMessages();
    init_csol->Output("Splash!\n");
    DrawSplash();
    init_csol->Output("Start Frame\n");
    GR_D3D_Start_Frame();
    init_csol->Output("Part Create Textures\n");
    Part_CreateTextures();
    init_csol->Output("Debug Init Remote Interface\n");
    init_csol->Output("VM Init\n");
    VM::Init();
    if (g_fDoWallpaper) {
        init_csol->Output("Wallpaper Network\n");
        Wallpaper::InitNetworkManager();
    }
    init_csol->Output("Create Load Form\n");
    init_csol->Output("Do The Work\n");
    const bool loaded = DoTheWork();
    // The debugger's listener and ping, and its wait, once the code exists.
    if (loaded && g_RunDebuggerHooks.startUp) g_RunDebuggerHooks.startUp();
    if (g_SpineErrorCount > 0)
        VXError("Spine Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
                g_SpineErrorCount, g_LastSpineError);
    return loaded;
}

}  // namespace

bool RuntimeEntry_Caught() {
    try {
        throw;
    } catch (const VXKVLException& e) {
        VXCatchKVLException(e);
    } catch (const gamedata::GameDataError& e) {
        dbg_csol->Output("Failed to load the game\n%s\n", e.what());
    } catch (const std::exception& e) {
        rel_csol->Output("Unhandled C++ exception\nKVL Callstack is :-\n%s\n%s\n", vmGetCallStack(), e.what());
    } catch (...) {
        rel_csol->Output("Unhandled C++ exception\nKVL Callstack is :-\n%s\n", vmGetCallStack());
    }
    return false;
}

void ProcessMessages() {
    if (g_pProcessMessages) g_pProcessMessages();
}

void INITIALIZE_Locale() {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "C");
}

bool Init() {
    return Guarded([] {
        dbg_csol->Create("Debug output window", false);
        RomDisk::Init(g_RomDisk);
        Timing_Init();
        g_flagBitPattern = uint32_t(Timing_Time());
        InitFastCRC();
        // (This platform has no start-up step of its own here, nor a shutdown
        // one in Quit: the window and its services are the platform layer's.)
        INITIALIZE_Support_File();
        INITIALIZE_Graphics_Draw();
        INITIALIZE_Code_Constant();
        INITIALIZE_Locale();
        INITIALIZE_Graphics_Window();
        INITIALIZE_Particle_Main();
        INITIALIZE_Run_Global();
        INITIALIZE_Time_Main();
        INITIALIZE_Variable_BuiltIn();
        gamedata::INITIALIZE_Path();
        INITIALIZE_Score();
        INITIALIZE_Main();
        // (The camera built-ins are registered with the others, in phase one.)
        ProcessMessages();
        return true;
    });
}

bool BeginToEnd() {
    if (g_bGetResolution) return Guarded(PhaseOne);
    return Guarded(PhaseTwo);
}

bool DoTheWork() {
    std::srand(unsigned(std::time(nullptr)));
    InitFastCRC();
    if (!gamedata::RunnerLoadWad()) {
        dbg_csol->Output("Failed to load the game\n");
        return false;
    }
    rel_csol->Output("Variable_Global_Init()\n");
    Variable_Global_Init();
    rel_csol->Output("PrepareGame()\n");
    if (!gamedata::PrepareGame()) return false;
    rel_csol->Output("Run_Start\n");
    Run_Start();
    Audio_EngineReportStatus();
    return true;
}

void DrawSplash() {
    // The platform shows its own splash image between the two phases
    // (platform/splash.h) and has no logo frames for the runtime to draw:
    // nothing to draw here, with a window or without.
}

void SetDebugMode(bool on) {
    g_DebugMode = on;
    Setup_SetupDataStructureFunctions(on);
    Setup_VertexBufferFunctions(on);
}

void MMErrorHandler(const char* text, bool) { VXError("%s", text); }

void EndOfGame() {
    Guarded([] {
        IO_Quit();
        g_Profiler.ProfileDump();
        return true;
    });
}

void Quit() {
    Guarded([] {
        CleanGestures();
        // The system built-ins' pause state (a pause the window raised as
        // this game ended is not the next game's).
        QuitVexoFunctions();
        QuitNetworkingFunctions();
        Wallpaper::ResetWallpaper();
        SavedGame_Reset();
        // The sequences and curves of the tables.
        sequences::FINALIZE_Sequence_Main();
        FINALIZE_Score();
        FINALIZE_Code_Constant();
        // The built-in table (the next game registers its own in phase one).
        FINALIZE_Code_Function();
        FINALIZE_Code_Main();
        FINALIZE_Code_Variable();
        FINALIZE_Motion_Grid();
        // The UI layers (their boxes are the containers of flex-panel
        // nodes), then the nodes with their measure functions, and the layer
        // effects with their pooled surfaces (when the game did not end
        // through Run_EndGame) go before the rooms, instances and objects
        // they live in.
        kv::uilayer::UILayers_Free();
        FreeAllFlexPanels();
        g_EffectsManager.Clean();
        FINALIZE_Room_Main();
        FINALIZE_Instance_Class();
        FINALIZE_Run_Main();
        gamedata::FINALIZE_Object_Lists();
        FINALIZE_Particle_Main();
        // Physics fixture descriptions scripts left registered.
        CPhysicsFixtureFactory::DestroyAll();
        FINALIZE_Sprite_Class();
        FINALIZE_Sprite_Main();
        FINALIZE_Support_File();
        FINALIZE_AsyncRequests();
        // Asynchronous buffer saves and loads not yet started, and an open
        // buffer group: the next game starts outside any group.
        BufferAsync_Reset();
        // The video's frame surface and buffer, while surfaces and buffers
        // still exist (their ids would name the next game's own).
        VideoFunctions_Reset();
        FINALIZATION_Support_DLL();
        // Script vertex data, then the formats it uses; the vector shape
        // cache's buffers, detached or not.
        FreeAllBufferVertex();
        FINALIZE_VertexFormats();
        ClearVectorShapeLRU();
        // Queued loads go before the textures they would fill.
        TextureLoadManager_Destroy();
        if (g_GraphicsInitialised) FINALIZE_Graphics_Display();
        gamedata::FINALIZE_Tileset();
        FINALIZE_Graphics_Texture();
        gamedata::FINALIZE_Script_Main();
        FINALIZE_Variable_Main();
        FINALIZE_Font_Main();
        FINALIZE_Graphics_Text();
        FINALIZE_Function_File();
        gamedata::FINALIZE_Timeline_Main();
        FINALIZE_Time_Main();
        // The game's data, objects, scripts, code and variable tables.
        gamedata::FINALIZE_Runner_Form();
        FINALIZE_Yoga();
        g_Profiler.Clean();
        if (g_RunDebuggerHooks.shutDown) g_RunDebuggerHooks.shutDown();
        Audio_Quit();
        // The device ends and the back end's GL objects go while the
        // context is still current; a follow-on game makes its own. The
        // window goes in the platform's host once the run is over (before a
        // follow-on game makes its own, which is then shown as the first).
        if (g_GraphicsInitialised) {
            GR_D3D_End();
            g_GraphicsInitialised = false;
        }
        VM::Quit();
        // GIF writers never saved, before the buffers they write into.
        gif::CloseAll();
        FreeAllBuffers();
        FreeAllDataStructures();
        FreeAllObjects();
        DoFullGC();
        gamedata::FINALIZE_Object_Main();
        DoFullGC();
        ResetGC();
        return true;
    });
}

void RunGame() {
    if (!g_pExitGame_CMD) return;
    char line[COMMAND_LINE_MAX];
    std::snprintf(line, sizeof line, "-game \"%s\"", g_pExitGame_CMD);
    SetCommandLineText(line);
    aborterror = false;
    // The previous game's folders went with its data (Quit): the follow-on
    // game takes its own.
    g_ReStart = true;
    KV_FREE(g_pExitGame_CMD);
    g_pExitGame_CMD = nullptr;
}

void Shutdown() {
    if (!Run_Running) Run_EndGame();
    EndOfGame();
    Audio_Quit();
    Quit();
    RunGame();
    FINALIZE_Run_Global();
    // The run is over however it ended (a closed window leaves it marked),
    // so that a follow-on game starts its own.
    Run_Running = false;
}
