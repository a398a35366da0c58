#pragma once
// A console that collects report text in memory (error reports, long error
// messages). Meant for one thread at a time.
#include "runtime/core/console.h"

#include <cstdint>

class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    bool Create(const char*, bool) override { return true; }
    // Appends one piece, formatted into at most 16384 bytes (truncated).
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));

    const char* Text() const { return m_pText; }
    uint32_t Capacity() const { return m_capacity; }

private:
    char* m_pText;        // memory manager block, NUL-terminated
    uint32_t m_capacity;  // bytes
    uint32_t m_length;    // bytes used, terminator excluded
};
