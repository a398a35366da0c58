#pragma once
// The layout of text placed in a frame (layer text elements, sequences, UI
// layers): character, line and paragraph spacing, word wrap with optional
// word breaking, alignment with justification, vertical alignment in the
// frame. Main thread only.
#include "runtime/draw/font/text.h"

// Fills `list` with positioned lines, with the font in use (SetFont first).
// align: low byte horizontal (0 left, 1 centre, 2 right, 3 justify), second
// byte vertical (0 top, 1 middle, 2 bottom). wrapMode 1 breaks words wider
// than the frame. outWidth/outHeight may be null.
void Split_TextBlock_IDEstyle(const char* text, TStringList& list, int frameWidth, int frameHeight, int align,
                              bool wrap, int wrapMode, float charSpacing, float lineSpacing, float paraSpacing,
                              float* outWidth, float* outHeight);
// Measure with `font` (the current font is put back afterwards).
void GR_Text_Measure_IDEStyle(const char* text, int font, float charSpacing, float lineSpacing, float paraSpacing,
                              float* outWidth, float* outHeight);
void GR_Text_Measure_IDEStyleW(const char* text, int font, int wrapWidth, bool wrap, int wrapMode,
                               float charSpacing, float lineSpacing, float paraSpacing, float* outWidth,
                               float* outHeight);
// Draws the lines at (x, y) with the draw colour and alpha.
void GR_StringList_Draw_IDEstyle(float x, float y, const TStringList& list, float charSpacing, float unused1,
                                 float unused2, const FontEffectParams* params, bool baseline);
