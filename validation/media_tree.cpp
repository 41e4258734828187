#include "validation/media_tree.h"

#include "validation/file_system.h"

#include "core/base/folder_listing.h"

#include <QFile>

namespace validation
{

MediaTree::MediaTree(const QString& media_text) : m_media_text(media_text) {}

const std::vector<MediaTree::Item>& MediaTree::items()
{
    if (!m_walked) {
        m_walked = true;
        walk_folder(m_media_text, QString(), fs::name_of(fs::to_path(m_media_text)));
    }
    return m_items;
}

bool MediaTree::exists(const QString& text)
{
    items();
    const auto found = m_present.constFind(text);
    if (found != m_present.constEnd()) {
        return found.value();
    }
    return fs::exists(fs::to_path(text));
}

void MediaTree::walk_folder(const QString& text, const QString& relative, const QString& name)
{
    std::vector<core::fs::ListedEntry> entries;
    if (const int error = core::fs::list_folder(QFile::encodeName(text), entries); error != 0) {
        if (!entries.empty()) {
            // Listed only in part: the walk cannot go on reliably.
            m_items.push_back({Kind::Stop, false, error, text, relative, name});
            m_stopped = true;
        } else {
            m_items.push_back({Kind::Unlistable, false, error, text, relative, name});
        }
        return;
    }
    m_items.push_back({Kind::Folder, entries.empty(), 0, text, relative, name});
    for (const core::fs::ListedEntry& entry : entries) {
        if (!walk_entry(text, relative, entry) || m_stopped) {
            return;
        }
    }
}

bool MediaTree::walk_entry(const QString& folder_text, const QString& relative, const core::fs::ListedEntry& entry)
{
    using core::fs::EntryKind;
    const QString name = QFile::decodeName(entry.name);
    const QString text = folder_text + QLatin1Char('/') + name;
    const QString child_relative = relative.isEmpty() ? name : relative + QLatin1Char('/') + name;
    if (entry.kind == EntryKind::Unknown) {
        m_items.push_back({Kind::Stop, false, entry.error, text, child_relative, name});
        m_stopped = true;
        return false;
    }
    if (entry.kind == EntryKind::Missing && !entry.link) {
        return true; // vanished since the listing
    }
    m_present.insert(text, entry.kind != EntryKind::Missing); // false: a link that leads nowhere
    if (entry.kind == EntryKind::File) {
        m_items.push_back({Kind::File, false, 0, text, child_relative, name});
    } else if (entry.kind == EntryKind::Folder && !entry.link) {
        walk_folder(text, child_relative, name);
    }
    return true;
}

} // namespace validation
