/*
 * Turns a PNG into a GL texture and draws it over the view, through a small shader program or with
 * fixed-function calls. A prefetch decodes the file on a worker thread into g_prefetch; the next
 * file load takes that result, or decodes by itself when the names differ, and makes the texture
 * on the calling thread. The shader path builds g_program on first use and keeps it for later
 * frames. Loading, drawing and releasing need the GL context current, and the release must come
 * before that context goes.
 */
#include "platform/splash.h"

#include <sys/stat.h>

#include <future>
#include <string>
#include <utility>

#include "platform/gl.h"
#include "platform/gl_view.h"
#include "platform/png_file.h"
#include "runtime/core/file_support.h"

namespace kvplatform {

namespace {

// The program of the shader path, built once per context; all zero until it
// linked.
struct SSplashProgram {
    // A compiled shader is kept even when the other one or the link fails, so a retry compiles
    // only what is still 0.
    GLuint vertex = 0, fragment = 0, program = 0;
    GLint linked = 0;
    GLint position = -1, texcoord = -1, sampler = -1;
};
SSplashProgram g_program;

constexpr const char* kVertexShader =
    "#version 120\n"
    "attribute vec2 i_vPosition;\n"
    "attribute vec2 i_vTexcoord;\n"
    "varying vec2 o_vTexcoord;\n"
    "void main() {\n"
    "    gl_Position = vec4(i_vPosition, 0.0, 1.0);\n"
    "    o_vTexcoord = i_vTexcoord;\n"
    "}\n";
constexpr const char* kFragmentShader =
    "#version 120\n"
    "varying vec2 o_vTexcoord;\n"
    "uniform sampler2D s_TexSampler;\n"
    "void main() {\n"
    "    gl_FragColor = texture2D(s_TexSampler, o_vTexcoord);\n"
    "}\n";

// Gives 0 on failure, after deleting the shader object, so a failed attempt leaves nothing behind
// and 0 can stand for not built.
GLuint CompileShader(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    if (shader == 0) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// False when the program could not be built; the next call tries again.
bool BuildProgram() {
    if (g_program.vertex != 0 && g_program.fragment != 0 && g_program.program != 0 && g_program.linked != 0) {
        return true;
    }
    if (g_program.vertex == 0) g_program.vertex = CompileShader(GL_VERTEX_SHADER, kVertexShader);
    if (g_program.fragment == 0) g_program.fragment = CompileShader(GL_FRAGMENT_SHADER, kFragmentShader);
    if (g_program.vertex == 0 || g_program.fragment == 0) return false;
    // Held in a local until it has linked: g_program.program stays 0 after a failure, which makes
    // the next call link again.
    GLuint program = glCreateProgram();
    if (program == 0) return false;
    glAttachShader(program, g_program.vertex);
    glAttachShader(program, g_program.fragment);
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(program);
        return false;
    }
    g_program.program = program;
    g_program.linked = linked;
    g_program.position = glGetAttribLocation(program, "i_vPosition");
    g_program.texcoord = glGetAttribLocation(program, "i_vTexcoord");
    g_program.sampler = glGetUniformLocation(program, "s_TexSampler");
    return true;
}

// The picture over [-sx, sx] x [-sy, sy] of clip space.
void DrawWithProgram(const standin::STexture& texture, float sx, float sy) {
    if (!BuildProgram()) return;
    glUseProgram(g_program.program);
    GLView_CheckError("RenderSplash 3");
    glBindTexture(GL_TEXTURE_2D, texture.id);
    // Position (x, y) then texture coordinate (u, v); the first image row
    // is v = 0, at the top.
    const float strip[16] = {-sx, sy, 0, 0, sx, sy, 1, 0, -sx, -sy, 0, 1, sx, -sy, 1, 1};
    // With a buffer bound, GL would read the pointers below as offsets into it instead of as
    // addresses in strip.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glVertexAttribPointer(GLuint(g_program.position), 2, GL_FLOAT, GL_FALSE, 16, strip);
    glVertexAttribPointer(GLuint(g_program.texcoord), 2, GL_FLOAT, GL_FALSE, 16, strip + 2);
    glEnableVertexAttribArray(GLuint(g_program.position));
    glEnableVertexAttribArray(GLuint(g_program.texcoord));
    GLView_CheckError("RenderSplash 4");
    glUniform1i(g_program.sampler, 0);
    // The order is top left, top right, bottom left, bottom right: the strip makes two triangles
    // that share a diagonal and cover the rectangle.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    // The arrays point into this frame's stack: nothing may draw from them later.
    glDisableVertexAttribArray(GLuint(g_program.position));
    glDisableVertexAttribArray(GLuint(g_program.texcoord));
    glUseProgram(0);
}

void DrawFixed(const standin::STexture& texture, int viewWidth, int viewHeight, const SSplashRect& rect) {
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture.id);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Bottom is viewHeight and top is 0, so y grows downwards in view pixels and v = 0, the first
    // image row, lands at the top.
    glOrtho(0, viewWidth, viewHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(rect.x1, rect.y1);
    glTexCoord2f(1, 0);
    glVertex2f(rect.x2, rect.y1);
    glTexCoord2f(1, 1);
    glVertex2f(rect.x2, rect.y2);
    glTexCoord2f(0, 1);
    glVertex2f(rect.x1, rect.y2);
    glEnd();
    // glPopMatrix acts on the selected stack, so each one is selected before its pop; modelview is
    // left as the current mode.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The file a splash path names: the path itself, else its last component
// beside the executable; empty when neither can be named.
std::string SplashFile(const char* path) {
    if (path == nullptr || *path == '\0') return "";
    std::string found = path;
    if (FileExists(found)) return found;
    const std::string exe = GetExeName();
    const size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return "";
    // With /opt/game/run as the executable, art/logo.png becomes /opt/game/logo.png. For a path
    // without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name. The
    // result is not checked for existence here.
    return exe.substr(0, slash + 1) + found.substr(found.rfind('/') + 1);
}

// A picture being decoded on a thread of its own, for the file it reads.
struct SPrefetch {
    std::string file;
    // A future from std::async waits in its destructor, so overwriting or dropping this one blocks
    // until the decoding ends.
    std::future<std::pair<bool, SRgbaImage>> image;
};
SPrefetch g_prefetch;

}  // namespace

void Splash_Prefetch(const char* path) {
    std::string file = SplashFile(path);
    g_prefetch = {};  // one still decoding is waited for
    if (file.empty()) return;
    // The worker gets its own copy of the name, taken before the move below, and only decodes:
    // making the texture is left to Splash_LoadFile.
    g_prefetch.image = std::async(std::launch::async, [file] {
        std::pair<bool, SRgbaImage> result;
        result.first = ReadPngFile(file.c_str(), &result.second);
        return result;
    });
    g_prefetch.file = std::move(file);
}

bool Splash_LoadFile(const char* path, standin::STexture* out) {
    *out = {};
    const std::string file = SplashFile(path);
    // Taken out before any return, so a prefetch serves one load at most; one for another file is
    // waited for when this local is destroyed.
    SPrefetch prefetch = std::move(g_prefetch);
    g_prefetch = {};
    if (file.empty()) return false;
    if (!prefetch.image.valid() || prefetch.file != file) return standin::LoadPng(file.c_str(), out);
    const std::pair<bool, SRgbaImage> read = prefetch.image.get();
    return read.first && standin::LoadRgba(read.second.pixels.data(), read.second.width, read.second.height, out);
}

bool Splash_LoadData(const void* data, size_t size, standin::STexture* out) {
    *out = {};
    SRgbaImage image;
    return ReadPng(data, size, &image) && standin::LoadRgba(image.pixels.data(), image.width, image.height, out);
}

// Both heights must be non-zero, which Splash_DrawProportional checks first.
SSplashRect Splash_ProportionalRect(int textureWidth, int textureHeight, int viewWidth, int viewHeight) {
    const float textureAspect = float(textureWidth) / float(textureHeight);
    const float viewAspect = float(viewWidth) / float(viewHeight);
    const float w = float(viewWidth), h = float(viewHeight);
    if (textureAspect > viewAspect) {
        // A 200 x 100 texture in a 100 x 101 view is 50 high; the margin (101 - 50) / 2 = 25.5 is
        // cut to 25 and used at both ends, so the quad runs from y 25 to 76 and the odd pixel goes
        // to the picture.
        const float y0 = float(int((h - float(int(w / textureAspect))) * 0.5f));
        return {0, y0, w, h - y0};
    }
    if (viewAspect > textureAspect) {
        const float x0 = float(int((w - float(int(h * textureAspect))) * 0.5f));
        return {x0, 0, w - x0, h};
    }
    return {0, 0, w, h};
}

bool Splash_FillsView(const standin::STexture& texture, int viewWidth, int viewHeight) {
    if (texture.id == 0 || texture.width <= 0 || texture.height <= 0 || viewWidth <= 0 || viewHeight <= 0) return false;
    // Exact comparison works because equal ratios round to the same float, as 640 / 480 and 1024 /
    // 768 do; Splash_DrawProportional compares the same quotients.
    return float(texture.width) / float(texture.height) == float(viewWidth) / float(viewHeight);
}

void Splash_DrawProportional(const standin::STexture& texture, int viewWidth, int viewHeight) {
    if (texture.id == 0 || texture.width <= 0 || texture.height <= 0 || viewWidth <= 0 || viewHeight <= 0) return;
    if (standin::g_UsingGL2 == 1) {
        const float textureAspect = float(texture.width) / float(texture.height);
        const float viewAspect = float(viewWidth) / float(viewHeight);
        float sx = 1, sy = 1;
        if (textureAspect > viewAspect) {
            // A texture of aspect 2 in a square view gives sy = 0.5: the full width and the middle
            // half of the height.
            sy = viewAspect / textureAspect;
        } else if (viewAspect > textureAspect) {
            sx = textureAspect / viewAspect;
        }
        DrawWithProgram(texture, sx, sy);
    } else if (standin::g_UsingGL2 == 0) {
        DrawFixed(texture, viewWidth, viewHeight,
                  Splash_ProportionalRect(texture.width, texture.height, viewWidth, viewHeight));
    }
}

void Splash_DrawStretched(const standin::STexture& texture, int viewWidth, int viewHeight) {
    if (texture.id == 0 || viewWidth <= 0 || viewHeight <= 0) return;
    // Fixed function whatever the graphics mode: depth test off and
    // texturing on are left as set.
    DrawFixed(texture, viewWidth, viewHeight, {0, 0, float(viewWidth), float(viewHeight)});
}

void Splash_DrawImage(unsigned textureName, float x, float y, float w, float h) {
    glDisable(GL_DEPTH_TEST);
    standin::DrawTexture({textureName, int(w), int(h)}, x, y, x + w, y + h);
}

void Splash_ReleaseContextResources() {
    if (g_program.program != 0) glDeleteProgram(g_program.program);
    if (g_program.vertex != 0) glDeleteShader(g_program.vertex);
    if (g_program.fragment != 0) glDeleteShader(g_program.fragment);
    // Zeroed so that the next shader draw builds a program in the new context instead of using
    // names that belonged to the old one.
    g_program = {};
}

}  // namespace kvplatform
