#pragma once
// The matrix and light built-ins: the back end's view, projection and world
// matrices as 16-element script arrays, matrix builders, a script matrix
// stack of 51 entries, and the eight lights, ambient colour and lighting
// switch that user shaders receive. Main thread only.
#include <cstdint>

#include "runtime/core/matrix.h"

struct RValue;

extern float g_Light_Direction[8][4];  // towards a directional light, w 1; zeros for a point light
extern float g_Light_Point[8][4];      // position and range; zeros for a directional light
extern float g_Light_Colours[8][4];    // rgb bytes / 255, alpha 1
extern float g_Light_Enable[8];        // 1 or 0
extern int g_Light_Type[8];            // 0 directional, 1 point
extern uint32_t g_AmbientColour;       // 0xAABBGGRR
extern bool g_LightingEnabled;

inline constexpr int kMatrixStackTop = 50;
extern vxMatrix g_matstack[kMatrixStackTop + 1];
extern int g_matstacktop;

// Replaces the matrix by its inverse; false (unchanged) when the
// determinant is exactly 0.
bool MatrixInvert(vxMatrix& matrix);
// The script's matrix_set: kind 0 view, 1 projection, 2 world.
void VXKVL_SetMatrix(int kind, const RValue* value);
// The 127 built-ins of the 3D group (matrix, gpu_ state, lights), in order.
void Init3DFunctions();
