#pragma once
// The collision compatibility switch (a game option): legacy whole-pixel
// precise tests and scaled boxes whose right and bottom are inclusive. The
// option reader sets it; every collision path reads it.
extern bool g_Collision_Compatibility_Mode;
