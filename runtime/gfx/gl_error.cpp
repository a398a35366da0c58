/*
 * Consumes one pending OpenGL error per call: glGetError clears the flag it returns, so a later
 * check will not see that error again.
 */
#include "runtime/gfx/gl_error.h"

#include "runtime/core/console.h"
#include "runtime/gfx/gl_functions.h"

bool GLErrorReport(const char* format) {
    if (g_GL.glGetError == nullptr) return false;
    const GLenum error = g_GL.glGetError();
    if (error == GL_NO_ERROR) return false;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    dbg_csol->Output(format, unsigned(error));
#pragma GCC diagnostic pop
    return true;
}
