#include "core/media/decode_budget.h"

#include "core/media/image_files.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace core
{
namespace
{

// How often a decode waiting for its share asks its cancel check.
constexpr std::chrono::milliseconds SHARE_WAIT(20);

// The decodes in flight and those waiting, first come first served: a large share at the head of
// the queue is not passed over for ever by small ones that keep arriving behind it.
struct Budget
{
    std::mutex mutex;
    std::condition_variable changed;
    qint64 bound = qint64(IMAGE_DECODE_BUDGET_MIB) * BYTES_PER_MIB;
    qint64 held = 0;
    qint64 most_held = 0; // since the last ScopedImageDecodeBudget began
    quint64 next_ticket = 0;
    std::deque<quint64> waiting;
};

// Never destroyed: a worker may still decode while the process exits.
Budget& budget()
{
    static auto* shared = new Budget();
    return *shared;
}

} // namespace

qint64 image_decode_bound_bytes()
{
    Budget& b = budget();
    const std::lock_guard lock(b.mutex);
    return b.bound;
}

int image_decodes_in_flight_mib()
{
    Budget& b = budget();
    const std::lock_guard lock(b.mutex);
    return int(mib_rounded_up(b.held));
}

DecodeShare::DecodeShare(qint64 bytes, const CancelCheck& cancelled) : m_bytes(0)
{
    Budget& b = budget();
    std::unique_lock lock(b.mutex);
    if (bytes <= 0 || bytes > b.bound) {
        return;
    }
    const quint64 ticket = b.next_ticket++;
    b.waiting.push_back(ticket);
    const auto leave_queue = [&b, ticket] {
        b.waiting.erase(std::find(b.waiting.begin(), b.waiting.end(), ticket));
        b.changed.notify_all(); // the next in line may fit now
    };
    while (!(b.waiting.front() == ticket && b.held + bytes <= b.bound)) {
        if (is_cancelled(cancelled) || bytes > b.bound) {
            leave_queue();
            return;
        }
        b.changed.wait_for(lock, SHARE_WAIT);
    }
    leave_queue();
    if (is_cancelled(cancelled)) {
        return;
    }
    b.held += bytes;
    b.most_held = std::max(b.most_held, b.held);
    m_bytes = bytes;
}

DecodeShare::~DecodeShare()
{
    if (m_bytes > 0) {
        Budget& b = budget();
        const std::lock_guard lock(b.mutex);
        b.held -= m_bytes;
        b.changed.notify_all();
    }
}

ScopedImageDecodeBudget::ScopedImageDecodeBudget(int mib)
{
    Budget& b = budget();
    const std::lock_guard lock(b.mutex);
    m_previous_bound = b.bound;
    b.bound = qint64(mib) * BYTES_PER_MIB;
    b.most_held = b.held;
    b.changed.notify_all();
}

ScopedImageDecodeBudget::~ScopedImageDecodeBudget()
{
    Budget& b = budget();
    const std::lock_guard lock(b.mutex);
    b.bound = m_previous_bound;
    b.changed.notify_all();
}

int ScopedImageDecodeBudget::most_held_mib() const
{
    Budget& b = budget();
    const std::lock_guard lock(b.mutex);
    return int(mib_rounded_up(b.most_held));
}

} // namespace core
