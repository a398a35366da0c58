#pragma once
// Every OpenGL entry point the back end calls goes through one table, filled
// from the current context's loader (SDL's or EGL's) when the context is made.
// Tests replace entries to log or count calls, or fill the table with no-ops.
#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1  // declarations only, for the entry types
#endif
#include <GL/gl.h>
#include <GL/glext.h>

// The entry points, one X(name) a line. Add a line to use another.
#define KV_GL_ENTRY_POINTS(X)                                                                  \
    X(glGetError) X(glGetString) X(glGetIntegerv) X(glGetFloatv) X(glGetBooleanv)             \
    X(glEnable) X(glDisable) X(glIsEnabled) X(glHint) X(glFinish) X(glFlush)                  \
    X(glViewport) X(glScissor) X(glDepthRange)                                                \
    X(glClear) X(glClearColor) X(glClearDepth) X(glClearStencil)                              \
    X(glColorMask) X(glDepthMask) X(glDepthFunc) X(glStencilFunc) X(glStencilOp)              \
    X(glStencilMask) X(glBlendFunc) X(glBlendFuncSeparate) X(glBlendEquation)                 \
    X(glBlendEquationSeparate) X(glBlendColor) X(glAlphaFunc) X(glCullFace) X(glFrontFace)    \
    X(glPolygonMode) X(glLineWidth) X(glPointSize)                                            \
    X(glFogi) X(glFogf) X(glFogfv) X(glLightfv) X(glLightf) X(glLightModelfv)                 \
    X(glMaterialfv) X(glColorMaterial) X(glShadeModel)                                        \
    X(glMatrixMode) X(glLoadMatrixf) X(glLoadIdentity)                                        \
    X(glPixelStorei) X(glReadPixels) X(glReadBuffer) X(glDrawBuffer)                          \
    X(glGenTextures) X(glDeleteTextures) X(glBindTexture) X(glIsTexture) X(glTexImage2D)      \
    X(glTexSubImage2D) X(glCopyTexSubImage2D) X(glCompressedTexImage2D) X(glTexParameteri)    \
    X(glTexParameterf) X(glTexEnvi) X(glActiveTexture) X(glClientActiveTexture)               \
    X(glDrawArrays) X(glDrawElements)                                                         \
    X(glVertexAttribPointer) X(glEnableVertexAttribArray) X(glDisableVertexAttribArray)       \
    X(glVertexPointer) X(glColorPointer) X(glTexCoordPointer) X(glNormalPointer)              \
    X(glEnableClientState) X(glDisableClientState)                                            \
    X(glGenBuffers) X(glDeleteBuffers) X(glBindBuffer) X(glIsBuffer) X(glBufferData)          \
    X(glBufferSubData) X(glMapBuffer) X(glUnmapBuffer)                                        \
    X(glCreateShader) X(glShaderSource) X(glCompileShader) X(glGetShaderiv)                   \
    X(glGetShaderInfoLog) X(glDeleteShader) X(glCreateProgram) X(glAttachShader)              \
    X(glDetachShader) X(glBindAttribLocation) X(glLinkProgram) X(glValidateProgram)           \
    X(glGetProgramiv) X(glGetProgramInfoLog) X(glUseProgram) X(glDeleteProgram)               \
    X(glIsProgram) X(glIsShader) X(glGetUniformLocation) X(glGetAttribLocation)               \
    X(glGetActiveUniform) X(glGetActiveAttrib) X(glGetUniformfv) X(glGetUniformiv)            \
    X(glUniform1i) X(glUniform1f) X(glUniform2f) X(glUniform3f) X(glUniform4f)                \
    X(glUniform1fv) X(glUniform2fv) X(glUniform3fv) X(glUniform4fv)                           \
    X(glUniform1iv) X(glUniform2iv) X(glUniform3iv) X(glUniform4iv)                           \
    X(glUniformMatrix2fv) X(glUniformMatrix3fv) X(glUniformMatrix4fv)                         \
    X(glGenFramebuffers) X(glDeleteFramebuffers) X(glBindFramebuffer) X(glIsFramebuffer)      \
    X(glFramebufferTexture2D) X(glFramebufferRenderbuffer) X(glCheckFramebufferStatus)        \
    X(glGetFramebufferAttachmentParameteriv)                                                  \
    X(glGenRenderbuffers) X(glDeleteRenderbuffers) X(glBindRenderbuffer) X(glIsRenderbuffer)  \
    X(glRenderbufferStorage) X(glBlitFramebuffer) X(glGenerateMipmap) X(glDrawBuffers)

// Entry points a context may lack (newer versions and extensions). They are
// loaded when present, a missing one is no failure, and a caller checks the
// capability the probe recorded for it (gl_context.h) before using one.
#define KV_GL_OPTIONAL_ENTRY_POINTS(X) X(glTexStorage2D)

struct GLEntryPoints {
#define KV_GL_MEMBER(name) decltype(&::name) name = nullptr;
    KV_GL_ENTRY_POINTS(KV_GL_MEMBER)
    KV_GL_OPTIONAL_ENTRY_POINTS(KV_GL_MEMBER)
#undef KV_GL_MEMBER
};

// The table every GL call of the runtime reads (main thread only).
extern GLEntryPoints g_GL;

// Fills g_GL through `getProcAddress` (an entry missing under its own name is
// tried with the "EXT" suffix). False when any entry stays missing; `missing`
// (if given) then names the first one.
bool GL_LoadEntryPoints(void* (*getProcAddress)(const char* name), const char** missing = nullptr);
// Whether a context's entries were loaded (none headless).
inline bool GL_EntryPointsLoaded() { return g_GL.glGetError != nullptr; }
// Empties the table (the context is gone).
void GL_ClearEntryPoints();
