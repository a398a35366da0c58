/*
 * Script built-ins for drawing and measuring text, for fonts and for textures, followed by direct
 * entry points for compiled code that skip the argument reading. A built-in reads its values from
 * args, calls the text, font or texture layer and puts any answer in result. The text state itself
 * lives in the text layer, so both routes change and use the same current font and alignment.
 */
#include "runtime/draw/font/text_functions.h"

#include <cstring>
#include <string>

#include "runtime/core/console.h"
#include "runtime/core/memory_manager.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/draw/font/text.h"
#include "runtime/gfx/image_decode.h"
#include "runtime/gfx/primitives.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/script/call/error.h"
#include "runtime/script/object/object.h"
#include "runtime/script/value/arguments.h"
#include "runtime/script/value/array.h"
#include "runtime/script/value/conversion.h"

// Casting a double outside the int32 range, or NaN, is undefined in C++, so the limits come first:
// 1e10 becomes 2147483647. NaN fails both comparisons and is caught by v == v, which is false for
// NaN, giving 0.
int32_t ToInt32Capped(double v) {
    if (v > 2147483647.0) return 2147483647;
    if (v < -2147483648.0) return -2147483647 - 1;
    if (!(v == v)) return 0;
    return int32_t(v);
}

// Returns the value as text in a block of exactly length + 1 bytes that the caller owns; *outText,
// when asked for, is the same block, not a second one to free. initialSize is just the first
// allocation: for "hello", 256 is cut down to 6 after the copy, while 2 grows to 6 before it.
char* GetTextFromArg(const RValue* value, int initialSize, char** outText) {
    const VXValueText text(*value);
    const size_t needed = size_t(text.length()) + 1;
    size_t size = initialSize > 0 ? size_t(initialSize) : 1;
    auto* buffer = static_cast<char*>(KV_ALLOC(size));
    if (needed > size) buffer = static_cast<char*>(KV_REALLOC(buffer, size = needed));
    std::memcpy(buffer, text.c_str(), needed);
    if (size > needed) buffer = static_cast<char*>(KV_REALLOC(buffer, needed));
    if (outText != nullptr) *outText = buffer;
    return buffer;
}

namespace {

// The font a built-in names (references outside the table are refused by the getter).
int FontArg(RValue* args, int i) { return VXGetRef(args, i, kFontRefTag, Font_Number(), nullptr); }

// The font of argument 0, or the error `missing` when there is none.
CFontKV* FontOrError(RValue* args, const char* missing) {
    CFontKV* f = Font_Data(FontArg(args, 0));
    // Callers still test for null after this error and leave before using the font.
    if (!f) VXError("%s", missing);
    return f;
}

// The string argument copied (the text layer may outlive the argument's text).
std::string Text(RValue* args, int i) {
    const char* t = VXGetString(args, i);
    return t ? t : "";
}

uint32_t Colour(RValue* args, int i) { return uint32_t(VXGetInt32(args, i)); }

// The table index of a texture value: a page entry gives its page.
int TextureIndex(RValue* args, int i) {
    const int64_t v = VXGetPtrOrInt(args, i);
    if (const VXTPageEntry* e = GR_Texture_PageEntryFromValue(intptr_t(v))) return e->texturePage;
    // A value that is no page entry is taken as the index itself.
    return int(v);
}

}  // namespace

// ---- Text state and measuring --------------------------------------------------------

TEXT_FN(F_DrawSetFont) { GR_Text_Set_Font(VXGetRef(args, 0, kFontRefTag, Font_Number(), nullptr, true)); }
// The answer is a font reference, not a plain number; index -1 is the default font.
TEXT_FN(F_DrawGetFont) { VXSetRef(&result, kFontRefTag, GR_Text_Get_Font()); }
TEXT_FN(F_DrawSetHalign) { GR_Text_Set_HAlign(VXGetInt32(args, 0)); }
TEXT_FN(F_DrawSetValign) { GR_Text_Set_VAlign(VXGetInt32(args, 0)); }
TEXT_FN(F_DrawGetHalign) { VXSetReal(&result, GR_Text_Get_HAlign()); }
TEXT_FN(F_DrawGetValign) { VXSetReal(&result, GR_Text_Get_VAlign()); }

TEXT_FN(F_StringWidth) {
    // Measuring keeps nothing of the text: no copy.
    const char* t = VXGetString(args, 0);
    // A width of -1 means no wrapping, which lets GR_Text_Width measure straight from the UTF-8
    // without building lines.
    VXSetReal(&result, GR_Text_Width(t ? t : "", -1, -1, 0.0f));
}
TEXT_FN(F_StringHeight) { VXSetReal(&result, GR_Text_Height(Text(args, 0).c_str(), -1, -1)); }
TEXT_FN(F_StringWidthExt) {
    const std::string t = Text(args, 0);
    // Both numbers are capped, so a huge width from a script stays huge and does not overflow. sep
    // has no effect on the result here.
    const int sep = ToInt32Capped(VXGetReal(args, 1)), w = ToInt32Capped(VXGetReal(args, 2));
    VXSetReal(&result, GR_Text_Width(t.c_str(), sep, w, 0.0f));
}
TEXT_FN(F_StringHeightExt) {
    const std::string t = Text(args, 0);
    const int sep = ToInt32Capped(VXGetReal(args, 1)), w = ToInt32Capped(VXGetReal(args, 2));
    VXSetReal(&result, GR_Text_Height(t.c_str(), sep, w));
}

// ---- Drawing: the string first, then x and y, then the rest -------------------------

TEXT_FN(F_DrawText) {
    const std::string t = Text(args, 2);
    // The two -1 values ask for the font's text height as line step and for no wrapping, as in the
    // other forms without sep and w.
    GR_Text_Draw(VXGetFloat(args, 0), VXGetFloat(args, 1), t.c_str(), -1, -1);
}
TEXT_FN(F_DrawTextExt) {
    const std::string t = Text(args, 2);
    // C++ leaves the order in which the arguments of one call are evaluated open; the locals make
    // sure x and y are read before the rest.
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    GR_Text_Draw(x, y, t.c_str(), VXGetInt32(args, 3), VXGetInt32(args, 4));
}
TEXT_FN(F_DrawTextTransformed) {
    const std::string t = Text(args, 2);
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    GR_Text_Draw_Transformed(x, y, t.c_str(), -1, -1, VXGetFloat(args, 3), VXGetFloat(args, 4), VXGetFloat(args, 5));
}
TEXT_FN(F_DrawTextExtTransformed) {
    const std::string t = Text(args, 2);
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    const int sep = VXGetInt32(args, 3), w = VXGetInt32(args, 4);
    GR_Text_Draw_Transformed(x, y, t.c_str(), sep, w, VXGetFloat(args, 5), VXGetFloat(args, 6), VXGetFloat(args, 7));
}
// The colour forms take four colours and an alpha from the script, so the current draw colour and
// alpha play no part.
TEXT_FN(F_DrawTextColour) {
    const std::string t = Text(args, 2);
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    GR_Text_Draw_Color(x, y, t.c_str(), -1, -1, Colour(args, 3), Colour(args, 4), Colour(args, 5), Colour(args, 6),
                       VXGetFloat(args, 7));
}
TEXT_FN(F_DrawTextTransformedColour) {
    const std::string t = Text(args, 2);
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    const float xs = VXGetFloat(args, 3), ys = VXGetFloat(args, 4), angle = VXGetFloat(args, 5);
    GR_Text_Draw_Transformed_Color(x, y, t.c_str(), -1, -1, xs, ys, angle, Colour(args, 6), Colour(args, 7),
                                   Colour(args, 8), Colour(args, 9), VXGetFloat(args, 10));
}
TEXT_FN(F_DrawTextExtColour) {
    const std::string t = Text(args, 2);
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    const int sep = VXGetInt32(args, 3), w = VXGetInt32(args, 4);
    GR_Text_Draw_Color(x, y, t.c_str(), sep, w, Colour(args, 5), Colour(args, 6), Colour(args, 7), Colour(args, 8),
                       VXGetFloat(args, 9));
}
// The longest form: x, y, string, sep, w, two scales, angle, four colours and alpha at 0 to 12.
// Shorter forms drop groups and close up the rest, so the same index can mean something else
// there: alpha is at 7, 9, 10 or 12.
TEXT_FN(F_DrawTextExtTransformedColour) {
    const std::string t = Text(args, 2);
    const float x = VXGetFloat(args, 0), y = VXGetFloat(args, 1);
    const int sep = VXGetInt32(args, 3), w = VXGetInt32(args, 4);
    const float xs = VXGetFloat(args, 5), ys = VXGetFloat(args, 6), angle = VXGetFloat(args, 7);
    GR_Text_Draw_Transformed_Color(x, y, t.c_str(), sep, w, xs, ys, angle, Colour(args, 8), Colour(args, 9),
                                   Colour(args, 10), Colour(args, 11), VXGetFloat(args, 12));
}

// ---- Font rendering -------------------------------------------------------------------

TEXT_FN(F_FontCacheGlyph) {
    CFontKV* f = FontOrError(args, "trying to get texture from non-existing font");
    if (!f) return;
    const VXGlyph2* g = f->GetGlyph(VXGetInt32(args, 1), true);
    // A character without a glyph leaves result as it was.
    if (!g) return;
    VXObjectBase* s = VXObjectBase::Alloc(0, int(VALUE_UNSET), OBJECT_KIND_STRUCT);
    // The glyph's position is relative to the font's own image; adding the page entry's corner
    // gives the position on the texture page. A glyph at x 10 in a font placed at 200 gives 210.
    // Without a page entry nothing is added.
    s->Add("x", double(g->x + (f->m_pageEntry ? f->m_pageEntry->x : 0)), 0);
    s->Add("y", double(g->y + (f->m_pageEntry ? f->m_pageEntry->y : 0)), 0);
    VXSetObject(&result, s);
}

TEXT_FN(F_FontGetTexture) {
    CFontKV* f = Font_Data(FontArg(args, 0));
    // An empty font slot raises no error here, unlike in the SDF built-ins; result is left as it
    // was.
    if (f) VXSetPtr(&result, reinterpret_cast<void*>(f->GetTexture()));
}

TEXT_FN(F_FontEnableSdf) {
    CFontKV* f = FontOrError(args, "font_enable_sdf() - font not found");
    if (!f) return;
    const bool on = VXGetBool(args, 1);
    if (!f->IsUsingFreetype())
        return VXError(
            "font_enable_sdf() - SDF rendering mode can only be dynamically enabled\\disabled for freetype "
            "fonts added using font_add()");
    f->EnableSDFRendering(on);
}

TEXT_FN(F_FontGetSdfEnabled) {
    if (CFontKV* f = FontOrError(args, "font_get_sdf_enabled() - font not found"))
        VXSetReal(&result, f->IsSDFRenderingEnabled() ? 1.0 : 0.0);
}

TEXT_FN(F_FontSdfSpread) {
    CFontKV* f = FontOrError(args, "font_sdf_spread() - font not found");
    if (!f) return;
    const int spread = VXGetInt32(args, 1);
    if (!f->IsUsingFreetype())
        return VXError(
            "font_sdf_spread() - SDF spread value can only be changed for freetype fonts added using "
            "font_add()");
    // Both bounds are allowed. A value outside them is reported on the console and dropped, so the
    // font keeps its spread and no script error is raised.
    if (spread < 2 || spread > 32) {
        dbg_csol->Output("font_sdf_spread() - specified spread value %d out of range (must be between %d and %d)\n",
                         spread, 2, 32);
        return;
    }
    f->SetSDFSpread(spread);
}

TEXT_FN(F_FontGetSdfSpread) {
    if (CFontKV* f = FontOrError(args, "font_get_sdf_spread() - font not found")) VXSetReal(&result, f->GetSDFSpread());
}

TEXT_FN(F_FontEnableEffects) {
    const int index = VXGetInt32(args, 0);
    if (!Font_Exists(index)) return VXError("font_enable_effects() - font not found");
    CFontKV* f = Font_Data(index);
    // The flag is set whether or not a struct follows, so a script can switch effects on and off
    // without passing the settings; nothing else in m_effects is touched then.
    f->m_effects.effectsEnabled = VXGetBool(args, 1);
    // argc is tested before args[2] is read, and the object for null before its kind. A third
    // argument that is not a struct is ignored without an error.
    if (argc > 2 && (args[2].kind & KIND_MASK) == VALUE_OBJECT && args[2].pObj &&
        args[2].pObj->m_kind == OBJECT_KIND_STRUCT)
        f->SetEffectParams(args[2].pObj);
}

// ---- Textures ---------------------------------------------------------------------------

TEXT_FN(F_TextureGetWidth) { VXSetReal(&result, GR_Texture_Get_Width(intptr_t(VXGetPtrOrInt(args, 0)))); }
TEXT_FN(F_TextureGetHeight) { VXSetReal(&result, GR_Texture_Get_Height(intptr_t(VXGetPtrOrInt(args, 0)))); }
TEXT_FN(F_TexturePreload) { GR_Texture_Preload(TextureIndex(args, 0)); }
TEXT_FN(F_TextureSetPriority) {
    const int index = TextureIndex(args, 0);
    GR_Texture_Set_Priority(index, VXGetInt32(args, 1));
}

TEXT_FN(F_TextureGlobalScale) {
    const int scale = VXGetInt32(args, 0);
    // A power of two shares no bit with the number below it: 4 & 3 is 0, while 6 & 5 is 4 and is
    // refused. The first test is needed for 0, which would pass the second.
    if (scale <= 0 || (scale & (scale - 1)) != 0)
        return VXError("texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)");
    g_TextureScale = scale;
}

TEXT_FN(F_TextureGetUVs) {
    // These stay the answer when the value names no page entry or its page cannot be had: the
    // whole texture, no offset, nothing cropped.
    double uvs[8] = {0, 0, 1, 1, 0, 0, 1, 1};
    const int64_t value = VXGetPtrOrInt(args, 0);
    if (const VXTPageEntry* e = GR_Texture_PageEntryFromValue(intptr_t(value)))
        if (const RTexture* page = GR_Texture_Get(e->texturePage, false, true, true, false)) {
            // On a page of 1024 x 1024, an entry at (256, 0) of 128 x 64 gives 0.25, 0, 0.375 and
            // 0.0625.
            const float W = float(page->width), H = float(page->height);
            uvs[0] = float(e->x) / W;
            uvs[1] = float(e->y) / H;
            uvs[2] = float(e->x + e->w) / W;
            uvs[3] = float(e->y + e->h) / H;
            // The offsets are not divided by the page size. The last two values are the share of
            // the original size that the crop kept, such as 96 / 128 = 0.75.
            uvs[4] = e->xOffset;
            uvs[5] = e->yOffset;
            uvs[6] = double(e->cropWidth) / double(e->originalWidth);
            uvs[7] = double(e->cropHeight) / double(e->originalHeight);
        }
    // What result held is released before its fields are overwritten; afterwards there would be no
    // way to reach it.
    FREE_RValue(&result);
    result.kind = VALUE_ARRAY;
    result.pRefArray = ARRAY_RefAlloc();
    for (int i = 0; i < 8; ++i) {
        RValue v;
        v.val = uvs[i];
        v.flags = 0;
        v.kind = VALUE_REAL;
        SET_RValue_Array(&result, &v, nullptr, i);
    }
}

TEXT_FN(F_ShaderEnableCornerId) { g_MarkVerts = VXGetBool(args, 0); }

// ---- Fast paths of compiled code --------------------------------------------------------

void VXKVL_draw_set_font(int index) { GR_Text_Set_Font(index); }
void VXKVL_draw_set_halign(int value) { GR_Text_Set_HAlign(value); }
void VXKVL_draw_set_valign(int value) { GR_Text_Set_VAlign(value); }
// The text is passed on uncopied and must stay valid during the call. Null draws nothing, as
// Split_TextBlock then yields no lines.
void VXKVL_draw_text(float x, float y, const char* text) { GR_Text_Draw(x, y, text, -1, -1); }
void VXKVL_draw_text_transformed(float x, float y, const char* text, float xs, float ys, float angle) {
    GR_Text_Draw_Transformed(x, y, text, -1, -1, xs, ys, angle);
}
void VXKVL_draw_text_color(float x, float y, const char* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                           float alpha) {
    GR_Text_Draw_Color(x, y, text, -1, -1, c1, c2, c3, c4, alpha);
}
void VXKVL_draw_text_transformed_color(float x, float y, const char* text, float xs, float ys, float angle, uint32_t c1,
                                       uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    GR_Text_Draw_Transformed_Color(x, y, text, -1, -1, xs, ys, angle, c1, c2, c3, c4, alpha);
}
// sep and w reach the text layer as given: a negative sep takes the font's text height as step, a
// negative w turns wrapping off.
void VXKVL_draw_text_ext_color(float x, float y, const char* text, int sep, int w, uint32_t c1, uint32_t c2,
                               uint32_t c3, uint32_t c4, float alpha) {
    GR_Text_Draw_Color(x, y, text, sep, w, c1, c2, c3, c4, alpha);
}
void VXKVL_draw_text_ext_transformed_color(float x, float y, const char* text, int sep, int w, float xs, float ys,
                                           float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                                           float alpha) {
    GR_Text_Draw_Transformed_Color(x, y, text, sep, w, xs, ys, angle, c1, c2, c3, c4, alpha);
}
