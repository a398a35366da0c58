#pragma once
// World transforms and projections: the depth of two-dimensional drawing,
// projections from an eye or a view rectangle, the world matrix with "set"
// and "add" operations, a stack of saved world matrices, and a point through
// the world matrix. Matrices reach the back end through Graphics::SetMatrix
// and are read with Graphics::GetMatrix. Main thread only.

extern float GR_Depth;        // z of every two-dimensional vertex
extern bool g_ProjIsOrtho;    // last projection orthographic
extern float g_ProjNear;
extern float g_ProjFar;

inline constexpr int MAXMSTACK = 50;  // the stack holds MAXMSTACK + 1 entries

// Limited to -16000..16000.
float ClampDepth(float depth);
void GR_3D_Set_Depth(float depth);

void GR_3D_Projection_LookAt(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup,
                             float yup, float zup);
// angle: vertical field of view in degrees.
void GR_3D_Projection_LookAt_Ext(float xfrom, float yfrom, float zfrom, float xto, float yto, float zto, float xup,
                                 float yup, float zup, float angle, float aspect, float znear, float zfar);
// The two-dimensional view of the rectangle, turned by `angle` degrees.
void GR_3D_Projection_Ortho(float x, float y, float w, float h, float angle);
// The same rectangle seen in perspective from a distance w; width or height
// 0 gives the identity projection.
void GR_3D_Projection_Perspective(float x, float y, float w, float h, float angle);

void GR_3D_Transform_Set_Identity();
void GR_3D_Transform_Set_Translation(float x, float y, float z);
void GR_3D_Transform_Set_Scaling(float x, float y, float z);
void GR_3D_Transform_Set_Rotation_X(float angle);
void GR_3D_Transform_Set_Rotation_Y(float angle);
void GR_3D_Transform_Set_Rotation_Z(float angle);
void GR_3D_Transform_Set_Rotation_Axis(float x, float y, float z, float angle);
// world = world x the elementary matrix: applies after the existing transform.
void GR_3D_Transform_Add_Translation(float x, float y, float z);
void GR_3D_Transform_Add_Scaling(float x, float y, float z);
void GR_3D_Transform_Add_Rotation_X(float angle);
void GR_3D_Transform_Add_Rotation_Y(float angle);
void GR_3D_Transform_Add_Rotation_Z(float angle);
void GR_3D_Transform_Add_Rotation_Axis(float x, float y, float z, float angle);

bool GR_3D_Transform_Stack_Clear();
bool GR_3D_Transform_Stack_Empty();
bool GR_3D_Transform_Stack_Push();
bool GR_3D_Transform_Stack_Pop();
bool GR_3D_Transform_Stack_Top();
bool GR_3D_Transform_Stack_Discard();

// The point through the current world matrix (translation included, no w).
void GR_3D_TransformVertex(float& x, float& y, float& z);
