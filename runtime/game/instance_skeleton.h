#pragma once
// What the skeleton layer needs of instances, sprites and the game timer
// (g_SkeletonServices), filled at start-up.
void InstallSkeletonServices();
