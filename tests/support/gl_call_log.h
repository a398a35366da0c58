#pragma once
// The GL call log: wraps entries of the runtime's GL table (g_GL) so a test
// sees, independently of the back end's own bookkeeping, how many draw calls
// reached OpenGL and which state calls were made, with their arguments.
// One log at a time; the wrapped entries are restored when it goes.
// Also: a table of no-op entries (every call returns 0) for code paths
// measured or exercised without a context.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "runtime/gfx/gl_functions.h"

namespace kvtest {

struct SGLCall {
    std::string name;
    std::vector<double> args;  // numbers as given; pointers as 0 (null) or 1
};

// The entries the log records (every call to them, in order).
#define KV_GL_LOGGED_ENTRIES(X)                                                                                       \
    X(glDrawArrays)                                                                                                   \
    X(glDrawElements) X(glEnable) X(glDisable) X(glBlendFunc) X(glBlendFuncSeparate) X(glBlendEquationSeparate)       \
        X(glDepthFunc) X(glDepthMask) X(glCullFace) X(glFrontFace) X(glColorMask) X(glStencilFunc) X(glStencilOp)     \
            X(glStencilMask) X(glUseProgram) X(glBindTexture) X(glActiveTexture) X(glBindFramebuffer) X(glViewport)   \
                X(glScissor) X(glClear) X(glClearColor) X(glClearDepth) X(glClearStencil) X(glUniform1i)              \
                    X(glUniform1f) X(glUniform1fv) X(glUniform4fv) X(glUniformMatrix4fv) X(glTexParameteri)           \
                        X(glEnableVertexAttribArray) X(glDisableVertexAttribArray) X(glVertexAttribPointer)           \
                            X(glBindBuffer) X(glGenTextures) X(glDeleteTextures) X(glCreateShader) X(glCompileShader) \
                                X(glCreateProgram) X(glTexImage2D) X(glTexSubImage2D) X(glCompressedTexImage2D)       \
                                    X(glTexParameterf) X(glReadPixels) X(glLinkProgram) X(glFramebufferRenderbuffer)  \
                                        X(glBlitFramebuffer)

class GLCallLog {
public:
    GLCallLog() {
        s_log = this;
        m_saved = g_GL;
#define KV_GL_WRAP(name)                             \
    if (g_GL.name != nullptr)                        \
        g_GL.name = [](auto... args) {               \
            s_log->Record(#name, {Number(args)...}); \
            return s_log->m_saved.name(args...);     \
        };
        KV_GL_LOGGED_ENTRIES(KV_GL_WRAP)
#undef KV_GL_WRAP
    }
    ~GLCallLog() {
#define KV_GL_RESTORE(name) g_GL.name = m_saved.name;
        KV_GL_LOGGED_ENTRIES(KV_GL_RESTORE)
#undef KV_GL_RESTORE
        s_log = nullptr;
    }
    GLCallLog(const GLCallLog&) = delete;
    GLCallLog& operator=(const GLCallLog&) = delete;

    void Clear() { m_calls.clear(); }
    const std::vector<SGLCall>& Calls() const { return m_calls; }

    // Calls of one entry, in order.
    std::vector<SGLCall> Of(const std::string& name) const {
        std::vector<SGLCall> found;
        for (const SGLCall& call : m_calls)
            if (call.name == name) found.push_back(call);
        return found;
    }
    int Count(const std::string& name) const { return int(Of(name).size()); }
    int DrawCalls() const { return Count("glDrawArrays") + Count("glDrawElements"); }
    // Whether `name` was called with arguments starting with `args`.
    bool Saw(const std::string& name, const std::vector<double>& args = {}) const {
        for (const SGLCall& call : m_calls) {
            if (call.name != name || call.args.size() < args.size()) continue;
            bool same = true;
            for (size_t i = 0; i < args.size() && same; ++i) same = call.args[i] == args[i];
            if (same) return true;
        }
        return false;
    }
    // The arguments of the last call of `name` (empty when none).
    std::vector<double> Last(const std::string& name) const {
        for (auto it = m_calls.rbegin(); it != m_calls.rend(); ++it)
            if (it->name == name) return it->args;
        return {};
    }
    // Vertex counts of the draw calls, in order.
    std::vector<int> DrawCounts() const {
        std::vector<int> counts;
        for (const SGLCall& call : Of("glDrawArrays")) counts.push_back(int(call.args[2]));
        return counts;
    }

private:
    template <typename T>
    static double Number(T value) {
        if constexpr (std::is_pointer_v<T>)
            return value == nullptr ? 0.0 : 1.0;
        else
            return double(value);
    }
    void Record(const char* name, std::vector<double> args) { m_calls.push_back({name, std::move(args)}); }

    static inline GLCallLog* s_log = nullptr;
    GLEntryPoints m_saved;
    std::vector<SGLCall> m_calls;
};

namespace gl_noop {
template <typename R, typename... A>
R Entry(A...) {
    if constexpr (!std::is_void_v<R>) return R{};
}
template <typename R, typename... A>
void Set(R (*&entry)(A...)) {
    entry = &Entry<R, A...>;
}
}  // namespace gl_noop

// Every entry of g_GL a function that does nothing and returns 0 (the
// optional ones too).
inline void GL_FillNoOp() {
#define KV_GL_NOOP(name) gl_noop::Set(g_GL.name);
    KV_GL_ENTRY_POINTS(KV_GL_NOOP)
    KV_GL_OPTIONAL_ENTRY_POINTS(KV_GL_NOOP)
#undef KV_GL_NOOP
}

}  // namespace kvtest
