/*
 * Makes help pages self-contained by replacing the local images of an HTML text with base64 PNG
 * data. embed_images_in_html finds the img tags and passes each to embed_one, which resolves the
 * source to a file, checks that it lies in a permitted folder, and loads it through a small cache
 * of recently used pixmaps. An image that cannot be embedded leaves a visible note in the page
 * instead of stopping the conversion. The cache is shared without a lock and holds QPixmap
 * objects, so this belongs on the GUI thread.
 */
#include "app/window/help_images.h"

#include "core/base/app_paths.h"
#include "core/base/error_text.h"
#include "core/base/safe_paths.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <list>
#include <unordered_map>
#include <utility>

namespace app
{
namespace
{

constexpr int MAX_EMBED_WIDTH = 900;
constexpr std::size_t PIXMAP_CACHE_SIZE = 128;
const QString HELP_IMAGES_PREFIX = QStringLiteral("/help_images/");

// Recency list (front = most recent) with an index into it.
struct PixmapCache
{
    std::list<std::pair<QString, QPixmap>> entries;
    // Iterators of a std::list stay valid while other entries are added, moved or removed, which
    // is what makes this index possible. Both containers must change together.
    std::unordered_map<QString, std::list<std::pair<QString, QPixmap>>::iterator> index;
};

PixmapCache& cache()
{
    static PixmapCache instance;
    return instance;
}

// Absolute, with "." and ".." removed and symbolic links followed where the file exists.
QString normalised(const QString& path)
{
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // canonicalFilePath() is empty for a file that does not exist; the cleaned path is then kept,
    // so that the "missing" box can name it.
    const QString canonical = QFileInfo(absolute).canonicalFilePath();
    return canonical.isEmpty() ? absolute : canonical;
}

QString missing_box(const QString& path)
{
    return QStringLiteral("<div style=\"color:#f88;border:1px dashed #f66;padding:8px;margin:10px 0;"
                          "font-family:sans-serif;\">Image missing: <code>") +
           path.toHtmlEscaped() + QStringLiteral("</code></div>");
}

QString red_line(const QString& text)
{
    return QStringLiteral("<div style=\"color:#f88;\">") + text.toHtmlEscaped() + QStringLiteral("</div>");
}

QString embed_one(const QString& source_raw, const QString& rest, const QString& whole_tag, const QString& md_path)
{
    const QString source = source_raw.trimmed();
    if (source.startsWith(QLatin1String("http://")) || source.startsWith(QLatin1String("https://")) ||
        source.startsWith(QLatin1String("data:"))) {
        // Web and data sources stay exactly as written.
        return whole_tag;
    }

    const QString md_dir = QFileInfo(md_path).absolutePath();
    QString candidate;
    if (source.startsWith(HELP_IMAGES_PREFIX)) {
        candidate = QDir(help_image_dir()).filePath(source.mid(HELP_IMAGES_PREFIX.size()));
    } else {
        // filePath() returns an absolute source unchanged, so such a path gets this far too and is
        // left to the folder check below.
        candidate = QDir(md_dir).filePath(source);
    }
    // Resolved before the folder check, so that ".." or a symbolic link is judged by where it
    // leads.
    const QString path = normalised(candidate);

    // Only the help folder and the markdown file's folder are readable sources.
    if (!core::is_inside(help_dir(), path) && !core::is_inside(md_dir, path)) {
        return red_line(QStringLiteral("Path error: image lies outside the help folder"));
    }
    if (!QFileInfo(path).isFile()) {
        return missing_box(path);
    }

    const QString name = QFileInfo(path).fileName();
    QPixmap pixmap = load_pixmap_cached(path);
    if (pixmap.isNull()) {
        return red_line(QStringLiteral("Failed to load ") + name);
    }
    // Only shrinks: 1800 x 1000 becomes 900 x 500, while a width of 900 or less is kept. The
    // cached pixmap keeps its full size, as `pixmap` is a copy.
    if (pixmap.width() > MAX_EMBED_WIDTH) {
        pixmap = pixmap.scaledToWidth(MAX_EMBED_WIDTH, Qt::SmoothTransformation);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    const bool written = pixmap.save(&buffer, "PNG");
    buffer.close();
    if (!written) {
        return red_line(QStringLiteral("Failed to encode image: ") + name);
    }
    // `rest` holds the attributes that followed src, such as alt or width, and goes back into the
    // tag as it was.
    return QStringLiteral("<img src=\"data:image/png;base64,") + QString::fromLatin1(bytes.toBase64()) +
           QStringLiteral("\" ") + rest + QStringLiteral(">");
}

} // namespace

QString help_base_dir()
{
    return QDir::cleanPath(QDir(core::application_dir()).absolutePath());
}

QString help_dir()
{
    return QDir(help_base_dir()).filePath(QStringLiteral("docs/help"));
}

QString help_image_dir()
{
    return QDir(help_dir()).filePath(QStringLiteral("images"));
}

// The key is the path text as given, so callers should pass a normalised one. A failed load is
// cached as a null pixmap too, and a file changed on disk is not read again until its entry is
// dropped or the cache is cleared.
QPixmap load_pixmap_cached(const QString& img_path)
{
    PixmapCache& c = cache();
    const auto found = c.index.find(img_path);
    if (found != c.index.end()) {
        // Moves the entry to the front without copying; the iterator in the index stays valid.
        c.entries.splice(c.entries.begin(), c.entries, found->second);
        return found->second->second;
    }
    c.entries.emplace_front(img_path, QPixmap(img_path));
    c.index[img_path] = c.entries.begin();
    if (c.entries.size() > PIXMAP_CACHE_SIZE) {
        // The 129th entry pushes out the least recently used one. The index goes first, because
        // its key is read from the list entry.
        c.index.erase(c.entries.back().first);
        c.entries.pop_back();
    }
    return c.entries.front().second;
}

void clear_pixmap_cache()
{
    cache().entries.clear();
    cache().index.clear();
}

QString embed_images_in_html(const QString& html, const QString& md_path)
{
    // Matches only tags with src as the first attribute; other img tags pass through unchanged.
    // Group 1 is the source, group 2 the remaining attributes.
    static const QRegularExpression tag(QStringLiteral("<img\\s+src=[\"']([^\"']+)[\"']([^>]*)>"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString result;
    qsizetype last = 0;
    auto it = tag.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Copies the text between two matches. In <p><img src="a.png"></p> this is "<p>"; `last`
        // then moves from 0 to 20, and the final mid() adds "</p>".
        result += html.mid(last, m.capturedStart() - last);
        QString replacement;
        try {
            replacement = embed_one(m.captured(1), m.captured(2), m.captured(0), md_path);
        } catch (const std::exception& e) {
            // Caught for each image, so that one failure costs one image and not the page.
            replacement = red_line(QStringLiteral("Embed error: ") + core::error_text(e));
        }
        result += replacement;
        last = m.capturedEnd();
    }
    result += html.mid(last);
    return result;
}

} // namespace app
