#pragma once

#include "core/base/cancel_check.h"

#include <QtGlobal>

// The memory that picture decodes hold at once, shared by every thread of the process. Each decode
// counts what its reader holds at its peak (core/media/decode_cost.h) and takes that share before it
// reads: it waits on its worker, in the order the decodes asked, until the share fits under the
// bound beside the decodes in flight, and gives up when its cancel check turns true. A share larger
// than the whole bound is never taken (the caller refuses such a picture with its reason).
//
// Thread-safe; the waits belong on workers, never on the GUI thread.
namespace core
{

inline constexpr qint64 BYTES_PER_MIB = 1024 * 1024;

// `bytes` in whole MiB, a part of one counted as one: what the bound and its refusals speak in.
inline constexpr qint64 mib_rounded_up(qint64 bytes)
{
    return (bytes + BYTES_PER_MIB - 1) / BYTES_PER_MIB;
}

// The bound now, in bytes: IMAGE_DECODE_BUDGET_MIB, or what a test set (ScopedImageDecodeBudget).
qint64 image_decode_bound_bytes();

// A decode's share of the bound, held while it lives. held() is false when the decode gave up (its
// cancel check answered true while it waited, or right after the share came: the share may have
// come from decodes that the same stop has just cancelled) or when the share is larger than the
// bound.
class DecodeShare final
{
public:
    DecodeShare(qint64 bytes, const CancelCheck& cancelled);
    ~DecodeShare();
    Q_DISABLE_COPY_MOVE(DecodeShare)

    bool held() const { return m_bytes > 0; }

private:
    qint64 m_bytes;
};

} // namespace core
