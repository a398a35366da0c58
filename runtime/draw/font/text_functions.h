#pragma once
// The text, font and texture built-ins: argument reading around the text
// layer, the fonts and the texture table, and the fast paths compiled
// application code calls. Registered by the graphics registration table.
#include <cstdint>

struct RValue;
class CInstance;

inline constexpr int kFontRefTag = 0x1000006;

#define TEXT_FN(name)                                                                                               \
    void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// A real limited to the 32-bit range, then truncated toward zero.
int32_t ToInt32Capped(double v);

// Any value as new text (the runtime's value-to-text conversion), built in a
// buffer of `initialSize` bytes that grows as needed and is then cut to the
// text and its terminator. The text is returned and stored in *outText (when
// given); the caller frees it with KV_FREE.
char* GetTextFromArg(const RValue* value, int initialSize, char** outText);

TEXT_FN(F_DrawSetFont);
TEXT_FN(F_DrawGetFont);
TEXT_FN(F_DrawSetHalign);
TEXT_FN(F_DrawSetValign);
TEXT_FN(F_DrawGetHalign);
TEXT_FN(F_DrawGetValign);
TEXT_FN(F_StringWidth);
TEXT_FN(F_StringHeight);
TEXT_FN(F_StringWidthExt);
TEXT_FN(F_StringHeightExt);
TEXT_FN(F_DrawText);
TEXT_FN(F_DrawTextExt);
TEXT_FN(F_DrawTextTransformed);
TEXT_FN(F_DrawTextExtTransformed);
TEXT_FN(F_DrawTextColour);
TEXT_FN(F_DrawTextTransformedColour);
TEXT_FN(F_DrawTextExtColour);
TEXT_FN(F_DrawTextExtTransformedColour);
TEXT_FN(F_FontCacheGlyph);
TEXT_FN(F_FontGetTexture);
TEXT_FN(F_FontEnableSdf);
TEXT_FN(F_FontGetSdfEnabled);
TEXT_FN(F_FontSdfSpread);
TEXT_FN(F_FontGetSdfSpread);
TEXT_FN(F_FontEnableEffects);
TEXT_FN(F_TextureGetWidth);
TEXT_FN(F_TextureGetHeight);
TEXT_FN(F_TexturePreload);
TEXT_FN(F_TextureSetPriority);
TEXT_FN(F_TextureGlobalScale);
TEXT_FN(F_TextureGetUVs);
TEXT_FN(F_ShaderEnableCornerId);

void VXKVL_draw_set_font(int index);
void VXKVL_draw_set_halign(int value);
void VXKVL_draw_set_valign(int value);
void VXKVL_draw_text(float x, float y, const char* text);
void VXKVL_draw_text_transformed(float x, float y, const char* text, float xs, float ys, float angle);
void VXKVL_draw_text_color(float x, float y, const char* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                           float alpha);
void VXKVL_draw_text_transformed_color(float x, float y, const char* text, float xs, float ys, float angle, uint32_t c1,
                                       uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void VXKVL_draw_text_ext_color(float x, float y, const char* text, int sep, int w, uint32_t c1, uint32_t c2,
                               uint32_t c3, uint32_t c4, float alpha);
void VXKVL_draw_text_ext_transformed_color(float x, float y, const char* text, int sep, int w, float xs, float ys,
                                           float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                           float alpha);
