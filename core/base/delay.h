#pragma once

#include <atomic>
#include <chrono>

// A fixed wait of the program (a status line that clears itself, a deferred refresh, SQLite's busy
// wait), declared once beside its user with its default:
//
//     inline constinit core::Delay STATUS_CLEAR_DELAY{std::chrono::milliseconds(3000)};
//     timer->setInterval(STATUS_CLEAR_DELAY.ms());
//
// The program only reads it. Tests shorten it for one scope with core::ScopedDelay, so that none
// of them waits seconds for a timer. Reading is thread-safe; a new value applies to waits started
// after it was set.
namespace core
{

class Delay final
{
public:
    constexpr explicit Delay(std::chrono::milliseconds default_value) : m_default(int(default_value.count())) {}
    Delay(const Delay&) = delete;
    Delay& operator=(const Delay&) = delete;

    // The wait in milliseconds: the default unless a test set another.
    int ms() const
    {
        const int value = m_override.load(std::memory_order_relaxed);
        return value >= 0 ? value : m_default;
    }
    std::chrono::milliseconds get() const { return std::chrono::milliseconds(ms()); }
    int default_ms() const { return m_default; }

private:
    friend class ScopedDelay;
    int exchange_override(int value) { return m_override.exchange(value, std::memory_order_relaxed); }

    const int m_default;
    std::atomic<int> m_override{-1}; // -1: none
};

// Sets a delay for the life of the object (tests only), then restores what was there before.
class ScopedDelay final
{
public:
    ScopedDelay(Delay& delay, std::chrono::milliseconds value)
        : m_delay(delay), m_previous(delay.exchange_override(int(value.count())))
    {
    }
    ~ScopedDelay() { m_delay.exchange_override(m_previous); }
    ScopedDelay(const ScopedDelay&) = delete;
    ScopedDelay& operator=(const ScopedDelay&) = delete;

private:
    Delay& m_delay;
    int m_previous;
};

} // namespace core
