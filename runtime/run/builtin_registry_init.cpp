// The registration order of the built-in families. The groups and their
// families, in order (families not written yet are absent and their places
// noted, so that adding one means adding its call at its place):
//
//   Game..         InitGameFunctions                                  (later)
//   Math..         InitMathFunctions
//   Graphic..      InitGraphicFunctions                               (later)
//   File..         InitFileFunctions
//   Resource..     InitResourceFunctions                              (later)
//   Interaction..  InitInteractionFunctions                           (later)
//   3D..           Init3DFunctions                                    (later)
//   Particle..     InitParticlesFunctions                             (later)
//   Misc..         InitMiscFunctions
//   Time..         InitTimeFunctions                                  (later)
//   DS..           InitDataStructuresFunctions
//   Sound..        InitSoundFunctions                                 (later)
//   Physics..      InitPhysicsFunctions                               (later)
//   Gamepad..      InitGamepadFunctions                               (later)
//   Buffers..      InitBufferFunctions, InitBufferVertexFunctions     (later)
//   Networking..   InitNetworkingFunctions                            (later)
//   Shaders..      InitShaderFunctions, InitVertexFormats             (later)
//   Vexo..         InitVexoFunctions, InitMetroFunctions (later),
//                  CLayerManager::InitLayerFunctions                  (later)
//   Multiplayer..  Rollback::InitMultiplayerFunctions,
//                  Wallpaper::InitWallpaperFunctions                  (later)
#include "runtime/run/builtin_registry_init.h"

#include "runtime/core/console.h"
#include "runtime/buffer/buffer_functions.h"
#include "runtime/ds/ds_handles.h"
#include "runtime/io/file_functions.h"
#include "runtime/io/file_layer.h"
#include "runtime/net/http_request.h"
#include "runtime/json/json.h"
#include "runtime/zip/zip_functions.h"
#include "runtime/stdlib/math_functions.h"
#include "runtime/stdlib/misc_functions.h"
#include "runtime/stdlib/vexo_functions.h"

namespace {

// The engines that register rows inside InitFileFunctions, at their places
// between the INI rows and load_csv.
void InstallFileAreaRegistrars()
{
    InstallHttpFunctions();
    InstallJsonFunctions();
    InitZipFunctionHook();
}

}  // namespace

void InitKVLFunctions()
{
    InstallFileAreaRegistrars();

    init_csol->Output("Game..");
    init_csol->Output("Math..");
    InitMathFunctions();
    init_csol->Output("Graphic..");
    init_csol->Output("File..");
    LoadSave::SetUp(nullptr);
    InitFileFunctions();
    init_csol->Output("Resource..");
    init_csol->Output("Interaction..");
    init_csol->Output("3D..");
    init_csol->Output("Particle..");
    init_csol->Output("Misc..");
    InitMiscFunctions();
    init_csol->Output("Time..");
    init_csol->Output("DS..");
    InitDataStructuresFunctions();
    init_csol->Output("Sound..");
    init_csol->Output("Physics..");
    init_csol->Output("Gamepad..");
    init_csol->Output("Buffers..");
    InitBufferFunctions();
    init_csol->Output("Networking..");
    init_csol->Output("Shaders..");
    init_csol->Output("Vexo..");
    InitVexoFunctions();
    init_csol->Output("Multiplayer..");
    init_csol->Output("Fini\n");
}
