#pragma once
// The test's own X server, started with the object (xvfb_display.h).
#include <string>

#include "tests/support/xvfb_display.h"

namespace xvfbtest {

class XvfbServer {
public:
    // A screen of width x height at 24 bits; Ok() is false when Xvfb could
    // not start.
    explicit XvfbServer(int width = 1024, int height = 768) { m_display.Start(width, height); }

    bool Ok() const { return !m_display.Name().empty(); }
    const std::string& Display() const { return m_display.Name(); }

private:
    kvtest::XvfbDisplay m_display;
};

}  // namespace xvfbtest
