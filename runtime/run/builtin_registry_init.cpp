// The built-in families and their order. The groups and their families
// (families not written yet are absent and their places noted, so that
// adding one means adding its call at its place):
//
//   Game..         InitGameFunctions (runtime/gamelib: g_BuiltinFamilyHooks.game)
//   Math..         InitMathFunctions
//   Graphic..      InitGraphicFunctions
//   File..         InitFileFunctions
//   Resource..     InitResourceFunctions (runtime/gamelib: g_BuiltinFamilyHooks.resource)
//   Interaction..  InitInteractionFunctions
//   3D..           Init3DFunctions
//   Particle..     InitParticlesFunctions
//   Misc..         InitMiscFunctions
//   Time..         InitTimeFunctions
//   DS..           InitDataStructuresFunctions
//   Sound..        InitSoundFunctions
//   Physics..      InitPhysicsFunctions
//   Gamepad..      InitGamepadFunctions
//   Buffers..      InitBufferFunctions, InitBufferVertexFunctions
//   Networking..   InitNetworkingFunctions
//   Shaders..      InitShaderFunctions, InitVertexFormats
//   Vexo..         InitVexoFunctions, InitMetroFunctions,
//                  CLayerManager::InitLayerFunctions
//   Multiplayer..  Rollback::InitMultiplayerFunctions (runtime/rollback: g_BuiltinFamilyHooks.multiplayer),
//                  Wallpaper::InitWallpaperFunctions
//
// Rows whose handlers are not written yet are absent, so until then the rows
// after them sit at lower numbers.
#include "runtime/run/builtin_registry_init.h"

#include "runtime/async/buffer_async.h"
#include "runtime/buffer/buffer_functions.h"
#include "runtime/buffer/gif_functions.h"
#include "runtime/core/console.h"
#include "runtime/core/seams.h"
#include "runtime/draw/camera.h"
#include "runtime/draw/scene/graphic_functions.h"
#include "runtime/ds/ds_functions.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/ext/external_functions.h"
#include "runtime/flex/flexpanel.h"
#include "runtime/game/event_functions.h"
#include "runtime/game/extension_functions.h"
#include "runtime/game/game_data.h"
#include "runtime/game/os_functions.h"
#include "runtime/gfx/matrix_functions.h"
#include "runtime/gfx/user_shaders.h"
#include "runtime/gfx/vertex_buffers.h"
#include "runtime/gfx/vertex_formats.h"
#include "runtime/io/file_functions.h"
#include "runtime/io/file_layer.h"
#include "runtime/json/ds_secure.h"
#include "runtime/json/json.h"
#include "runtime/net-sockets/socket_table.h"
#include "runtime/net/http_request.h"
#include "runtime/particles/particles.h"
#include "runtime/physics/physics_functions.h"
#include "runtime/room/debug_event.h"
#include "runtime/room/layers.h"
#include "runtime/run/dialogs/interaction_functions.h"
#include "runtime/run/gamepad/gamepad_functions.h"
#include "runtime/run/input/pointer_functions.h"
#include "runtime/run/sound_functions.h"
#include "runtime/run/startup.h"
#include "runtime/run/time/time_source_functions.h"
#include "runtime/run/wallpaper/wallpaper.h"
#include "runtime/script/call/internal_functions.h"
#include "runtime/script/call/registry.h"
#include "runtime/stdlib/array_functions.h"
#include "runtime/stdlib/date_functions.h"
#include "runtime/stdlib/debug_output_functions.h"
#include "runtime/stdlib/gc_functions.h"
#include "runtime/stdlib/gui_size_functions.h"
#include "runtime/stdlib/hash_functions.h"
#include "runtime/stdlib/math_functions.h"
#include "runtime/stdlib/method_functions.h"
#include "runtime/stdlib/platform_stubs.h"
#include "runtime/stdlib/random_functions.h"
#include "runtime/stdlib/string_functions.h"
#include "runtime/stdlib/type_functions.h"
#include "runtime/stdlib/variable_functions.h"
#include "runtime/stdlib/video_functions.h"
#include "runtime/stdlib/window_functions.h"
#include "runtime/zip/zip_functions.h"

// The general built-ins.
void InitMathFunctions() {
    InitTypeTestFunctions();          // is_real .. is_infinity, real, bool
    InitStringConversionFunctions();  // string, @@string@@
    InitTypeConversionFunctions();    // int64 .. weak_ref_any_alive
    InitMethodFunctions();            // method .. method_call
    InitArrayFunctions();             // @@array_get@@ .. array_height_2d
    InitArrayIterationFunctions();    // array_find_index .. array_intersection
    InitArrayEditFunctions();         // array_equals .. array_create_ext
    InitRandomFunctions();            // random .. randomise
    InitMathScalarFunctions();        // abs .. lerp
    InitStringFunctions();            // string_format .. string_foreach
    InitMathGeometryFunctions();      // angle_difference .. dot_product_3d_normalized
}

// Files, INI, HTTP, JSON, zip and CSV.
void InitFileFunctions() {
    InitFileAndIniFunctions();  // file_bin_open .. ini_section_delete
    InitHttpFunctions();        // http_post_string .. http_set_connect_timeout
    InitJsonFunctions();        // json_encode .. json_parse
    InitZipFunctions();         // zip_unzip .. zip_save
    Function_Add("load_csv", F_LoadCsv, 1, false);
}

// The miscellaneous family; the flex-panel built-ins go first.
void InitMiscFunctions() {
    InitYogaFunctions();                                               // the 70 flexpanel_* rows
    InitEventFunctions();                                              // event_inherited .. event_perform_object
    if (!gamedata::g_GameData.steamWorkshop) InitExternalFunctions();  // external_define .. external_free
    InitWindowFunctions();       // window_handle, window_device, window_post_message
    InitDebugOutputFunctions();  // show_debug_message .. show_debug_log
    InitDebugEventFunction();    // debug_event
    InitCallStackFunction();     // debug_get_callstack
    InitGifFunctions();          // gif_add_surface, gif_save, gif_save_buffer, gif_open
    InitAlarmFunctions();        // alarm_set, alarm_get
    InitVariableFunctions();     // variable_global_exists .. static_set
    InitGCFunctions();           // gc_collect .. gc_get_target_frame_time
    InitClipboardFunctions();    // clipboard_has_text, clipboard_set_text, clipboard_get_text
    InitDateFunctions();         // date_current_datetime .. date_get_timezone
    InitGameSpeedFunctions();    // game_set_speed, game_get_speed
    InitExtensionFunctions();    // extension_exists .. extension_get_option_value
}

void InitDataStructuresFunctions() {
    InitDsFunctions();           // ds_set_precision, ds_exists, stacks, queues, lists
    InitDsMapFunctions();        // ds_map_create .. ds_map_read
    InitDsMapSecureFunctions();  // ds_map_secure_save .. ds_map_secure_save_buffer
    InitDsPriorityFunctions();   // ds_priority_create .. ds_priority_read
    InitDsGridFunctions();       // ds_grid_create .. ds_grid_to_mp_grid
}

void InitBufferFunctions() {
    InitBufferFileFunctions();   // buffer_create .. buffer_load_partial
    InitBufferAsyncFunctions();  // buffer_save_async .. buffer_async_group_option
    InitBufferDataFunctions();   // buffer_copy .. buffer_decompress
}

// The platform family: 79 rows of this platform's own built-ins, 56 rows
// bound to the real-0 stub, 410 rows bound to the not-supported stub, and
// last the script runtime's internal built-ins. The keyboard and
// mouse-button rows are the interaction family's.
void InitVexoFunctions() {
    InitVirtualKeyFunctions();          // virtual_key_add .. virtual_key_hide
    InitCloudUrlOsFunctions();          // cloud_file_save .. display_get_dpi_y
    InitGUISizeFunctions();             // display_set_gui_size .. display_set_gui_maximize
    InitKeypadOpenFunction();           // Vexo_IsKeypadOpen
    InitDeviceMouseFunctions();         // device_mouse_check_button .. _released
    InitDevicePointerFunctions();       // device_mouse_x .. device_mouse_y_to_gui
    InitDeviceStateFunctions();         // device_get_tilt_x .. window_has_focus
    InitHashFunctions();                // base64_encode .. sha1_file
    InitOsPowerFunctions();             // os_is_network_connected .. os_set_orientation_lock
    InitReleaseModeFunction();          // kvl_release_mode
    InitApplicationSurfaceFunctions();  // application_surface_draw_enable .. application_surface_is_enabled
    InitStubStringFunction();           // extension_stubfunc_string
    InitInputRecordingFunctions();      // debug_input_record .. debug_input_playback
    InitVideoFunctions();               // video_open .. video_get_volume
    InitStubRealFunctions();            // push_local_notification .. qz_share
    InitNotSupportedFunctions();        // ps4_share_screenshot_enable .. switch_mask_profanity
    InitJavaScriptFunctions();          // @@NewKVLObject@@ .. @@SetStatic@@
}

BuiltinFamilyHooks g_BuiltinFamilyHooks;
KV_SEAM(g_BuiltinFamilyHooks, game, resource, multiplayer);

void InitKVLFunctions() {
    init_csol->Output("Game..");
    if (g_BuiltinFamilyHooks.game) g_BuiltinFamilyHooks.game();
    init_csol->Output("Math..");
    InitMathFunctions();
    init_csol->Output("Graphic..");
    InitGraphicFunctions();  // display_get_width .. is_keyboard_used_debug_overlay
    init_csol->Output("File..");
    LoadSave::SetUp(nullptr);
    InitFileFunctions();
    init_csol->Output("Resource..");
    if (g_BuiltinFamilyHooks.resource) g_BuiltinFamilyHooks.resource();
    init_csol->Output("Interaction..");
    InitInteractionFunctions();
    init_csol->Output("3D..");
    Init3DFunctions();  // matrix_get .. draw_get_lighting
    init_csol->Output("Particle..");
    InitParticlesFunctions();  // part_type_create .. effect_clear
    init_csol->Output("Misc..");
    InitMiscFunctions();
    init_csol->Output("Time..");
    InitTimeFunctions();
    init_csol->Output("DS..");
    InitDataStructuresFunctions();
    init_csol->Output("Sound..");
    InitSoundFunctions();
    init_csol->Output("Physics..");
    InitPhysicsFunctions();  // physics_world_create .. physics_debug
    init_csol->Output("Gamepad..");
    InitGamepadFunctions();
    init_csol->Output("Buffers..");
    InitBufferFunctions();
    InitBufferVertexFunctions();  // vertex_create_buffer .. vertex_update_buffer_from_vertex
    Setup_VertexBufferFunctions(g_DebugMode);
    init_csol->Output("Networking..");
    InitNetworkingFunctions();  // network_create_socket .. network_set_config
    init_csol->Output("Shaders..");
    InitShaderFunctions();  // shader_set .. texture_get_texel_height
    InitVertexFormats();    // vertex_format_begin .. vertex_format_exists
    init_csol->Output("Vexo..");
    InitVexoFunctions();
    InitMetroFunctions();                        // win8_livetile_tile_notification .. uwp_device_touchscreen_available
    rooms::CLayerManager::InitLayerFunctions();  // layer_get_id .. layer_text_get_wrapmode
    init_csol->Output("Multiplayer..");
    if (g_BuiltinFamilyHooks.multiplayer) g_BuiltinFamilyHooks.multiplayer();  // rollback_use_manual_start ..
    Wallpaper::InitWallpaperFunctions();  // wallpaper_set_config, wallpaper_set_subscriptions
    init_csol->Output("Fini\n");
}

void RegisterBuiltins() {
    FINALIZE_Code_Function();
    // The camera built-ins come first, as the runtime's Init registers them
    // before any family.
    CCameraManager::SetupKVLFunctions();  // camera_create .. view_set_surface_id
    InitKVLFunctions();
}
