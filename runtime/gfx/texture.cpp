// STAND-IN: bodies of the minimal texture until the images work brings the
// OpenGL texture layer and the texture table.
#include "runtime/gfx/texture.h"

#include <cstring>

#include "runtime/core/console.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_context.h"
#include "runtime/gfx/gl_functions.h"
#include "runtime/gfx/gl_state.h"
#include "runtime/gfx/render_states.h"
#include "runtime/gfx/render_targets.h"
#include "runtime/gfx/vertex_batch.h"

Texture* Texture::ms_pFirst = nullptr;
Texture* _pLastTexture[kTextureStages] = {};
int g_CurrActiveTexture = 0;
Texture* g_pBlankTexture = nullptr;
bool g_TextureStageStale[kTextureStages] = {};
int g_numTextureSwaps = 0;

namespace {

constexpr uint32_t kNone = uint32_t(-1);

std::vector<Texture*> g_TextureTable;  // index -> texture (null: freed slot)

bool IsPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

Texture* NewRecord(int width, int height, int mipLevels, int format) {
    Texture* texture = new Texture;
    texture->width = width;
    texture->height = height;
    texture->mipLevels = mipLevels;
    texture->format = format;
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) texture->flags |= kTextureFlagNotPowerOfTwo;
    texture->next = Texture::ms_pFirst;
    Texture::ms_pFirst = texture;
    return texture;
}

void ActivateStage(int stage) {
    if (g_CurrActiveTexture == stage) return;
    g_GL.glActiveTexture(GLenum(GL_TEXTURE0 + stage));
    g_CurrActiveTexture = stage;
}

// Makes and binds a GL texture of the texture's size from its CPU-side
// pixels (null data for a render target).
void Upload(Texture* texture) {
    GLuint name = 0;
    g_GL.glGenTextures(1, &name);
    texture->texture = name;
    g_GL.glBindTexture(GL_TEXTURE_2D, name);
    g_GL.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->width, texture->height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                      texture->pixels.empty() ? nullptr : texture->pixels.data());
    GLErrorCheck("glTexImage2D");
    texture->flags |= kTextureFlagResident;
    texture->samplerCounter = -1;
}

// The stage's filter and addressing states on the bound texture.
void ApplySamplerParameters(Texture* texture, int stage) {
    if (texture->samplerCounter == int(g_SamplerValues.settingsCounter)) return;
    const GLint mag = g_SamplerValues.magFilter[stage] == 1 ? GL_LINEAR : GL_NEAREST;
    const GLint min = g_SamplerValues.minFilter[stage] == 1 ? GL_LINEAR : GL_NEAREST;
    g_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    g_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    g_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S,
                         g_SamplerValues.addressU[stage] == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    g_GL.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T,
                         g_SamplerValues.addressV[stage] == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT);
    texture->samplerCounter = int(g_SamplerValues.settingsCounter);
}

// Forgets a texture whose GL texture goes away on every stage that records it.
void ForgetOnStages(const Texture* texture) {
    for (int stage = 0; stage < kTextureStages; ++stage) {
        if (_pLastTexture[stage] != texture) continue;
        _pLastTexture[stage] = nullptr;
        g_TextureStageStale[stage] = true;
    }
}

void DeleteGLObjects(Texture* texture) {
    if (g_GL.glDeleteTextures == nullptr) return;
    if (texture->texture != kNone) {
        GLuint name = texture->texture;
        if (!texture->borrowed) g_GL.glDeleteTextures(1, &name);
        texture->texture = kNone;
    }
    if (texture->framebuffer != -1) {
        GLuint name = GLuint(texture->framebuffer);
        g_GL.glDeleteFramebuffers(1, &name);
        texture->framebuffer = -1;
    }
    if (texture->depthRenderbuffer != kNone) {
        GLuint name = texture->depthRenderbuffer;
        g_GL.glDeleteRenderbuffers(1, &name);
        texture->depthRenderbuffer = kNone;
    }
    texture->flags &= ~uint32_t(kTextureFlagResident);
    texture->samplerCounter = -1;
}

}  // namespace

namespace Graphics {

Texture* CreateTexture(int width, int height, int mipLevels, uint32_t flags, int format) {
    if (width <= 0 || height <= 0) return NewRecord(0, 0, 0, format);
    Texture* texture = NewRecord(width, height, mipLevels, format);
    if ((flags & kTextureFlagRecordOnly) != 0) return texture;
    if ((flags & kTextureFlagDepth) != 0) {
        texture->flags = kTextureFlagDepthBuffer;
        GLuint name = 0;
        g_GL.glGenTextures(1, &name);
        texture->texture = name;
        ActivateStage(g_CurrActiveTexture);
        g_GL.glBindTexture(GL_TEXTURE_2D, name);
        g_GL.glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH24_STENCIL8, width, height, 0, GL_DEPTH_STENCIL,
                          GL_UNSIGNED_INT_24_8, nullptr);
        g_GL.glBindTexture(GL_TEXTURE_2D, 0);
        SetLastTextureDirty();
        GLErrorCheck("CreateTexture");
        return texture;
    }
    if ((flags & kTextureFlagRenderTarget) != 0) {
        Upload(texture);
        SetLastTextureDirty();
        _SetupRenderTargetFBO(texture, width, height);
        return texture;
    }
    texture->pixels.assign(size_t(width) * size_t(height) * 4, 0);
    return texture;
}

Texture* CreateTextureFromGL(uint32_t glTexture, int width, int height) {
    Texture* texture = NewRecord(width, height, 1, 6);
    texture->texture = glTexture;
    texture->borrowed = true;
    texture->flags |= kTextureFlagResident;
    return texture;
}

Texture* CreateTextureFromData(const void* pixels, int width, int height, int format) {
    Texture* texture = CreateTexture(width, height, 1, 0, format);
    if (pixels != nullptr && !texture->pixels.empty()) memcpy(texture->pixels.data(), pixels, texture->pixels.size());
    return texture;
}

void SetTexture(int stage, Texture* texture, bool force) {
    if (stage < 0 || stage >= kTextureStages) return;
    g_States.SetTexture(stage, texture);
    Texture* bound = texture != nullptr ? texture : g_pBlankTexture;
    if (bound != nullptr && bound->borrowed && bound->texture == kNone) bound = g_pBlankTexture;  // gone with its owner
    if (bound == nullptr) return;  // no context yet
    if (!force && _pLastTexture[stage] == bound && bound->texture != kNone) return;
    if (!g_GraphicsInitialised || g_GL.glBindTexture == nullptr) return;
    ActivateStage(stage);
    if (texture != nullptr && isTextureBoundAsRenderTarget(texture)) {
        dbg_csol->Output("Trying to set texture that is also bound as surface2 - bailing...%p\n",
                         static_cast<void*>(texture));
        return;
    }
    if (bound->texture == kNone) Upload(bound);
    ++g_numTextureSwaps;
    g_GL.glBindTexture(GL_TEXTURE_2D, bound->texture);
    _pLastTexture[stage] = bound;
    ApplySamplerParameters(bound, stage);
}

void FreeTexture(Texture* texture) {
    if (texture == nullptr) return;
    g_States.ClearTexture(texture);
    if (g_pLastTexture == texture) g_pLastTexture = nullptr;
    ForgetOnStages(texture);
    DeleteGLObjects(texture);
    for (Texture** link = &Texture::ms_pFirst; *link != nullptr; link = &(*link)->next) {
        if (*link == texture) {
            *link = texture->next;
            break;
        }
    }
    delete texture;
}

void FlushAllTextures() {
    for (Texture* texture = Texture::ms_pFirst; texture != nullptr; texture = texture->next) {
        ForgetOnStages(texture);
        DeleteGLObjects(texture);
    }
}

}  // namespace Graphics

void SetLastTextureDirty(int stage) {
    if (stage < 0) stage = g_CurrActiveTexture;
    if (stage < kTextureStages) g_TextureStageStale[stage] = true;
}

void ResetCurrentTextures() {
    for (int stage = 0; stage < kTextureStages; ++stage)
        Graphics::SetTexture(stage, _pLastTexture[stage] == g_pBlankTexture ? nullptr : _pLastTexture[stage], true);
}

void InitTextureResources() {
    GLErrorCheck("FreeTextureResources");
    FreeTextureResources();
    // A new context: unit 0 active, nothing bound anywhere.
    for (Texture*& recorded : _pLastTexture) recorded = nullptr;
    if (g_GL.glActiveTexture != nullptr) g_GL.glActiveTexture(GL_TEXTURE0);
    g_CurrActiveTexture = 0;
    g_pBlankTexture = Graphics::CreateTexture(16, 16, 1, 0, 6);
    memset(g_pBlankTexture->pixels.data(), 255, g_pBlankTexture->pixels.size());
}

void FreeTextureResources() {
    GLErrorCheck("FreeTextureResources");
    Texture* blank = g_pBlankTexture;
    g_pBlankTexture = nullptr;
    Graphics::FreeTexture(blank);
}

void GR_Texture_Init() {
    for (Texture* texture : g_TextureTable) Graphics::FreeTexture(texture);
    g_TextureTable.clear();
}

int GR_Texture_Create_And_Fill(int width, int height, const uint8_t* pixels, int stride, int format, uint32_t flags) {
    if (width <= 0 || height <= 0) return -1;
    Texture* texture = Graphics::CreateTexture(width, height, 1, flags, format);
    if (pixels != nullptr && !texture->pixels.empty()) {
        const size_t row = size_t(width) * 4;
        for (int y = 0; y < height; ++y)
            memcpy(texture->pixels.data() + size_t(y) * row, pixels + size_t(y) * size_t(stride), row);
    }
    texture->id = int(g_TextureTable.size());
    g_TextureTable.push_back(texture);
    return texture->id;
}

Texture* GR_Texture_Get(int index) {
    return index >= 0 && index < int(g_TextureTable.size()) ? g_TextureTable[size_t(index)] : nullptr;
}

void GR_Texture_Free(int index) {
    Texture* texture = GR_Texture_Get(index);
    if (texture == nullptr) return;
    g_TextureTable[size_t(index)] = nullptr;
    Graphics::FreeTexture(texture);
}

void GR_Surface_FreeAll() {}
