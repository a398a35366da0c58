// The platform windows' 2D drawing. Once the runtime's graphics are up on
// the context, rectangles and textures go through its vertex batch (and its
// render states), before that fixed-function GL; text is the runtime's.
#include "platform/gl_standin.h"

#include <fstream>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "platform/frame_replay.h"
#include "platform/gl.h"
#include "platform/png_file.h"
#include "runtime/core/utf8.h"
#include "runtime/draw/font/font.h"
#include "runtime/draw/font/font_table.h"
#include "runtime/gfx/builtin_shaders.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/shader_manager.h"
#include "runtime/gfx/texture.h"
#include "runtime/gfx/texture_table.h"
#include "runtime/gfx/transforms.h"
#include "runtime/gfx/vertex_batch.h"
#include "runtime/gfx/device.h"

namespace kvplatform::standin {

int g_UsingGL2 = 1;

namespace {

constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The text font, made on first use; null while it cannot be made.
CFontKV* g_font = nullptr;
// Before the runtime's graphics are up: a GL copy of the font's glyph page
// for fixed-function drawing.
GLuint g_glyphPage = 0;

// Runtime texture records over the GL textures drawn through the batch, by GL name.
std::unordered_map<unsigned, Texture*> g_wrapped;

// Whether the runtime's batch can draw on the current context.
bool BatchReady() { return g_GraphicsInitialised && Shader_Get(g_SVSShaders[0]) != nullptr; }

uint32_t BatchColour(uint32_t colour, float alpha) {
    const float clamped = alpha < 0 ? 0 : alpha > 1 ? 1 : alpha;
    return uint32_t(clamped * 255.0f + 0.5f) << 24 | (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
}

Texture* Wrapped(const STexture& texture) {
    Texture*& record = g_wrapped[texture.id];
    if (record == nullptr) record = Graphics::CreateTextureFromGL(texture.id, texture.width, texture.height);
    record->texture = texture.id;  // again after a flush of every texture
    return record;
}

void ForgetWrapped(unsigned id) {
    auto found = g_wrapped.find(id);
    if (found == g_wrapped.end()) return;
    Graphics::FreeTexture(found->second);
    g_wrapped.erase(found);
}

// Two triangles x1..x2, y1..y2 through the batch; uv 0..1 when textured.
void BatchQuad(Texture* texture, float x1, float y1, float x2, float y2, uint32_t colour) {
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    const float xs[6] = {x1, x2, x2, x2, x1, x1}, ys[6] = {y1, y1, y2, y2, y2, y1};
    const float us[6] = {0, 1, 1, 1, 0, 0}, vs[6] = {0, 0, 1, 1, 1, 0};
    auto* v = static_cast<Vertex*>(Graphics::AllocVerts(PT_TRIANGLELIST, texture, 24, 6));
    for (int i = 0; i < 6; ++i) v[i] = {xs[i], ys[i], 0, colour, us[i], vs[i]};
}

CFontKV* TextFont() {
    if (g_font != nullptr) return g_font->m_valid ? g_font : nullptr;
    Font_InitFreeType();
    std::ifstream file(kFontPath, std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // FreeType sizes fonts in points at 96 dpi.
    g_font = new CFontKV(kFontPath, std::move(bytes), float(kTextPixelSize) * 72.0f / 96.0f);
    return g_font->m_valid ? g_font : nullptr;
}

// UTF-8 to the zero-ended characters the runtime's fonts take.
std::vector<uint32_t> Characters(const char* text) {
    std::vector<uint32_t> out;
    while (text != nullptr && *text != '\0') {
        const int code = utf8_extract_char(&text);
        if (code <= 0) break;
        out.push_back(uint32_t(code));
    }
    out.push_back(0);
    return out;
}

void SetColour(uint32_t colour, float alpha) {
    glColor4f(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
              float(colour & 0xFF) / 255.0f, alpha);
}

void TexturedQuad(GLuint texture, float x1, float y1, float x2, float y2) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x1, y1);
    glTexCoord2f(1, 0);
    glVertex2f(x2, y1);
    glTexCoord2f(1, 1);
    glVertex2f(x2, y2);
    glTexCoord2f(0, 1);
    glVertex2f(x1, y2);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

}  // namespace

void BeginDraw(int width, int height) {
    FrameReplay_Disturb();  // drawn or made outside the game's frames
    if (BatchReady()) {
        // The runtime's view over the drawable in pixels, blending as below,
        // linear filtering and clamping as the textures here are made.
        Graphics::Flush();
        GR_D3D_Set_View_Port(0, 0, width, height);
        GR_3D_Projection_Ortho(0, 0, float(width), float(height), 0);
        GR_3D_Transform_Set_Identity();
        g_States.SetRenderState(eRS_ZEnable, 0);
        g_States.SetRenderState(eRS_CullMode, 0);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        g_States.SetRenderState(eRS_SrcBlend, 5);
        g_States.SetRenderState(eRS_DestBlend, 6);
        g_States.SetRenderState(eRS_ColorWriteEnable, 15);
        for (uint32_t state : {eSamp_MagFilter, eSamp_MinFilter, eSamp_AddressU, eSamp_AddressV})
            g_States.SetSamplerState(0, state, 1);
        BindShader(0);
    }
    glUseProgram(0);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

void EndDraw() {
    FrameReplay_Disturb();  // drawn or made outside the game's frames
    if (BatchReady()) Graphics::Flush();
}

void FillRect(float x1, float y1, float x2, float y2, uint32_t colour, float alpha) {
    if (BatchReady()) {
        BatchQuad(nullptr, x1, y1, x2, y2, BatchColour(colour, alpha));
        return;
    }
    glDisable(GL_TEXTURE_2D);
    SetColour(colour, alpha);
    glBegin(GL_QUADS);
    glVertex2f(x1, y1);
    glVertex2f(x2, y1);
    glVertex2f(x2, y2);
    glVertex2f(x1, y2);
    glEnd();
}

void DrawText(float x, float y, const char* text, uint32_t colour, float alpha) {
    CFontKV* font = TextFont();
    if (font == nullptr) return;
    const std::vector<uint32_t> characters = Characters(text);
    if (BatchReady()) {
        // The runtime's colours are 0xBBGGRR.
        const uint32_t bgr = (colour & 0xFF) << 16 | (colour & 0xFF00) | (colour >> 16 & 0xFF);
        font->Draw_String(x, y, characters.data(), bgr, alpha);
        return;
    }
    // Caching glyphs flushes the runtime's batch: not without its GL table.
    if (!GL_EntryPointsLoaded()) return;
    // Fixed function: the glyphs the runtime cached on its page, placed as
    // Draw_String places them (one texel of margin around each).
    std::vector<const VXGlyph2*> glyphs;
    bool fresh = g_glyphPage == 0;
    // A glyph taller or wider than the cache's cells rebuilds the cache,
    // which forgets the glyphs cached before it: a second pass caches them
    // again in the grown cells.
    for (int pass = 0; pass < 2; ++pass) {
        bool missing = false;
        glyphs.clear();
        for (size_t i = 0; i + 1 < characters.size(); ++i) {
            const VXGlyph2* known = font->GetGlyph(int(characters[i]), false);
            fresh = fresh || (known != nullptr && known->x < 0);
            glyphs.push_back(font->GetGlyph(int(characters[i]), true));
        }
        for (const VXGlyph2* g : glyphs) missing = missing || (g != nullptr && g->w * g->h > 0 && g->x < 0);
        if (!missing) break;
    }
    const Texture* page = GR_Texture_Get_Surface(font->m_texture);
    if (page == nullptr || page->pixels.empty() || page->width <= 0 || page->height <= 0) return;
    // The runtime's texture work may have left another unit active.
    GLint unit = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE0);
    if (fresh) {
        if (g_glyphPage == 0) glGenTextures(1, &g_glyphPage);
        glBindTexture(GL_TEXTURE_2D, g_glyphPage);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, page->width, page->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     page->pixels.data());
    }
    const float iw = 1.0f / float(page->width), ih = 1.0f / float(page->height);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, g_glyphPage);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    SetColour(colour, alpha);
    glBegin(GL_QUADS);
    const float top = y - float(font->m_ascenderOffset);
    float pen = x;
    const VXGlyph2* prev = nullptr;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const VXGlyph2* g = glyphs[i];
        if (g == nullptr) {
            prev = nullptr;
            continue;
        }
        if (prev != nullptr) pen += font->GetKerning(int(characters[i - 1]), g);
        if (g->x >= 0 && g->w * g->h > 0) {
            const float x0 = pen + float(g->offset) - 1.0f, y0 = top + float(g->yoffset) - 1.0f;
            const float x1 = x0 + float(g->w + 2), y1 = y0 + float(g->h + 2);
            const float u0 = float(g->x - 1) * iw, v0 = float(g->y - 1) * ih;
            const float u1 = float(g->x + g->w + 1) * iw, v1 = float(g->y + g->h + 1) * ih;
            glTexCoord2f(u0, v0);
            glVertex2f(x0, y0);
            glTexCoord2f(u1, v0);
            glVertex2f(x1, y0);
            glTexCoord2f(u1, v1);
            glVertex2f(x1, y1);
            glTexCoord2f(u0, v1);
            glVertex2f(x0, y1);
        }
        pen += float(g->shift);
        prev = g;
    }
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GLenum(unit));
}

float TextWidth(const char* text) {
    CFontKV* font = TextFont();
    return font == nullptr ? 0.0f : float(font->TextWidth(Characters(text).data(), 0.0f));
}

float LineHeight() {
    CFontKV* font = TextFont();
    return font == nullptr ? float(kTextPixelSize) : float(font->m_lineHeight);
}

bool LoadRgba(const uint8_t* pixels, int width, int height, STexture* out) {
    FrameReplay_Disturb();  // drawn or made outside the game's frames
    if (width <= 0 || height <= 0) return false;
    GLuint id = 0;
    glGenTextures(1, &id);
    if (id == 0) return false;
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    *out = {id, width, height};
    return true;
}

bool LoadPng(const char* path, STexture* out) {
    SRgbaImage image;
    return path != nullptr && ReadPngFile(path, &image) && LoadRgba(image.pixels.data(), image.width, image.height, out);
}

void DrawTexture(const STexture& texture, float x1, float y1, float x2, float y2) {
    if (texture.id == 0) return;
    if (BatchReady()) {
        BatchQuad(Wrapped(texture), x1, y1, x2, y2, 0xFFFFFFFFu);
        return;
    }
    glColor4f(1, 1, 1, 1);
    TexturedQuad(texture.id, x1, y1, x2, y2);
}

void FreeTexture(STexture* texture) {
    FrameReplay_Disturb();  // drawn or made outside the game's frames
    if (texture->id != 0) {
        ForgetWrapped(texture->id);
        GLuint id = texture->id;
        glDeleteTextures(1, &id);
    }
    *texture = {};
}

void ReleaseContextResources() {
    FrameReplay_Disturb();  // drawn or made outside the game's frames
    for (auto& entry : g_wrapped) Graphics::FreeTexture(entry.second);
    g_wrapped.clear();
    // The font's glyph page goes with the context: made again on next use.
    CFontKV::Free(g_font);
    g_font = nullptr;
    if (g_glyphPage != 0) glDeleteTextures(1, &g_glyphPage);
    g_glyphPage = 0;
}

}  // namespace kvplatform::standin
