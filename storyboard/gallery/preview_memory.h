#pragma once

#include <QImage>
#include <QString>

#include <optional>

// The Images tab's scaled previews, kept for the whole process so that a page built again (a
// project load, a section change, a new page of the same cards) shows them without a decode. The
// key names the file and its stamp (path, size, modification time, inode): a replaced file is
// decoded again. Bounded by the bytes of the pictures held; past the bound the least recently
// used previews go.
//
//     if (const std::optional<QImage> known = find_preview(key)) { card->show_preview(*known); }
//     ... store_preview(key, decoded);
//
// Thread-safe.
namespace storyboard
{

inline constexpr qint64 PREVIEW_MEMORY_BYTES = 64LL * 1024 * 1024;

// The preview stored under the key, marked as the most recently used; no value when none is held.
std::optional<QImage> find_preview(const QString& key);
// Holds the preview under the key (replacing one held there); a null image is not stored.
void store_preview(const QString& key, const QImage& preview);
// Forgets every preview held (benchmarks measure a cold start with it).
void clear_preview_memory();

} // namespace storyboard
