#pragma once
// The scene layer's start-up: the cameras' hooks into rooms, instances and
// scripts (g_CameraHooks) and the window module's platform hooks' defaults.
void InstallSceneServices();
