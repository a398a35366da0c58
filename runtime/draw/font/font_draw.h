#pragma once
// The SDF side of text: the three distance-field shaders of the game data,
// the uniforms set before a pass of SDF text, and the drop-shadow rule.
// Main thread only.
#include "runtime/draw/font/font.h"

// Finds "__vx_sdf_shader", "__vx_sdf_effect_shader" and "__vx_sdf_blur_shader"
// among the game's shaders and their uniform handles (after a load).
void Font_Setup_SDF_Shader();
// Brackets one pass of SDF lines of `font`; `params` null: the font's own.
void Font_Start_Rendering_SDF(CFontKV* font, bool shadowPass, const FontEffectParams* params);
void Font_End_Rendering_SDF();
bool Font_Should_Render_Drop_Shadow(CFontKV* font, const FontEffectParams* params);
// The SDF mode in force: -1 none, 0 plain, 1 effects, 2 blur (shadow pass).
int Font_SDF_Mode();
