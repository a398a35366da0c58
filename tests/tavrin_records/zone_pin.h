#pragma once
// Pins TZ for one test and puts it (and the date functions' local-time
// switch) back afterwards.
#include <cstdlib>
#include <ctime>
#include <string>

#include "runtime/stdlib/date_time.h"

namespace tavrintest {

class ZonePin {
public:
    ZonePin() {
        const char* tz = std::getenv("TZ");
        m_had = tz != nullptr;
        if (tz) m_saved = tz;
    }
    ~ZonePin() {
        if (m_had)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
        g_bLocalTime = 1;
    }
    ZonePin(const ZonePin&) = delete;
    ZonePin& operator=(const ZonePin&) = delete;

    void Pin(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
        g_bLocalTime = 1;
    }

private:
    bool m_had = false;
    std::string m_saved;
};

}  // namespace tavrintest
