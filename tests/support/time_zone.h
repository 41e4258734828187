/*
 * Changes the process-wide TZ variable for one scope and puts it back at the end, calling tzset()
 * after either change because the C library keeps the zone it last read.
 */
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace testing_support
{

// Runs the scope under another TZ and restores the previous one afterwards.
class ScopedTimeZone final
{
public:
    explicit ScopedTimeZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ")) {
            // A copy is needed: setenv() may invalidate the pointer that getenv() returned.
            m_old = std::string(old);
        }
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_old) {
            ::setenv("TZ", m_old->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

} // namespace testing_support
