#pragma once
// A console that keeps everything written to it, for tests that check what
// the runtime prints.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "runtime/core/console.h"

namespace kvtest {

class CaptureConsole : public tagIConsole {
public:
    bool Create(const char*, bool) override { return true; }
    void Output(const char* format, ...) override {
        va_list ap;
        va_start(ap, format);
        va_list measure;
        va_copy(measure, ap);
        const int n = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        if (n > 0) {
            const size_t old = text.size();
            text.resize(old + size_t(n) + 1);
            std::vsnprintf(&text[old], size_t(n) + 1, format, ap);
            text.resize(old + size_t(n));
        }
        va_end(ap);
    }
    std::string text;
};

}  // namespace kvtest
