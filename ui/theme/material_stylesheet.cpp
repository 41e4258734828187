/*
 * Turns the seven colours of a theme into a complete Qt style sheet and a matching palette, and
 * installs them on the application or on one widget. A theme name is resolved to a path, the
 * file's time and size are compared with a cache entry, and the XML is read and the sheet rebuilt
 * when they differ. The derivation step mixes the few theme colours into named values, which fill
 * the placeholders of the template and also feed the palette. The cache, the glyph folder and the
 * counters are process-wide state without locks, so all calls belong on one thread.
 */
#include "ui/theme/material_stylesheet.h"

#include "ui/theme/stylesheet_template.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPalette>
#include <QTemporaryDir>
#include <QWidget>

#include <cmath>
#include <filesystem>
#include <memory>

// The built-in themes, the sheet template and the glyphs are a Qt resource of this static library;
// registered before first use.
static void init_material_resources()
{
    static const bool done = [] {
        // Q_INIT_RESOURCE declares a function at global scope and cannot be used inside a
        // namespace, which is why this helper stands outside ui::material. The static initialiser
        // makes it run once.
        Q_INIT_RESOURCE(material_themes);
        return true;
    }();
    (void)done;
}

namespace ui::material
{
namespace
{

// Most sheets held at once; when 32 are stored, a new path pushes out the least recently used one.
constexpr int CACHE_LIMIT = 32;

// Linear blend per channel: t = 0 gives a, t = 1 gives b. Alpha is dropped, so the result is
// opaque. t is not clamped; callers keep it between 0 and 1.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// Relative luminance, from 0 for black to 1 for white.
double luminance(const QColor& c)
{
    // The weights below apply to linear light, so the sRGB curve is undone first; very dark values
    // lie on its straight part.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Ratio of the lighter to the darker colour, so the argument order does not matter. It runs from 1
// for equal colours to 21 for black and white (1.05 / 0.05).
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The accent moved towards the text colour until it reads on the background (at least 3:1).
QColor readable_on(const QColor& accent, const QColor& background, const QColor& text)
{
    QColor c = accent;
    // Each step blends from the original accent, not from the previous result, so the share of
    // text grows evenly: 8% at step 1, 24% at step 3, 80% at step 10. After that the colour is
    // returned even if it is still below 3:1.
    for (int step = 1; step <= 10 && contrast(c, background) < 3.0; ++step) {
        c = mix(accent, text, step * 0.08);
    }
    return c;
}

// The #rrggbb form without alpha, used both in the sheet and inside the SVG files.
QString hex(const QColor& c)
{
    return c.name(QColor::HexRgb);
}

// The SVG of a glyph (check, dash, dot, down, up, right) with a {{color}} placeholder, from the
// generator's resources.
QString icon_template(const QString& kind)
{
    QFile file(generator_install_dir() + QStringLiteral("/icons/") + kind + QStringLiteral(".svg.in"));
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    return QString::fromUtf8(file.readAll()).trimmed();
}

// Small SVG glyphs in one colour, written once per process into a private folder.
QString icon_file(const QString& kind, const QColor& color)
{
    // Created with the first glyph and removed with its contents when the static is destroyed at
    // exit. Installed sheets refer to these files by path, so the folder has to live as long as
    // they do.
    static std::unique_ptr<QTemporaryDir> dir;
    if (!dir) {
        dir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("zepra-theme-icons-XXXXXX")));
    }
    // The colour is part of the name, without its '#': a check in #1de9b6 becomes
    // check_1de9b6.svg. Themes that share a colour therefore share the file, and an existing one
    // is reused.
    const QString name = QStringLiteral("%1_%2.svg").arg(kind, hex(color).mid(1));
    const QString path = QDir(dir->path()).filePath(name);
    if (QFileInfo::exists(path)) {
        return path;
    }
    const QByteArray svg = icon_template(kind).replace(QStringLiteral("{{color}}"), hex(color)).toUtf8();
    // The folder is this process's own and goes with it, so the glyph is not flushed to the disk
    // (a dozen flushes at every start, the time of a window's first frame); a write that fails
    // leaves no file to be taken for a glyph later.
    QFile file(path);
    // flush() hands QFile's own buffer to the system, so a write that fails late, as on a full
    // disk, is noticed here; it does not force the data onto the disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(svg) != svg.size() || !file.flush()) {
        // Closed before removal because Windows refuses to delete a file that is still open.
        file.close();
        QFile::remove(path);
    }
    return path;
}

// Result of derive(). The hash maps placeholder names, without their braces, to the text that
// replaces them; the colour members repeat the values make_palette() needs, so that sheet and
// palette agree.
struct Derived
{
    QHash<QString, QString> values;
    QColor surface, text, text_dim, disabled, bg, selection, accent_fg, tooltip_bg, tooltip_text, alternate;
};

// Besides computing colours this writes the glyph files through icon_file(). It runs once for a
// sheet and again for each palette, when the glyphs are normally found on disk already.
Derived derive(const ThemeColors& t)
{
    Derived d;
    const bool dark = t.dark;
    const QColor bg = t.secondary;
    const QColor surface = t.secondary_dark;
    const QColor text = t.secondary_text;
    const QColor border = t.secondary_light;
    const QColor accent = t.primary;
    // Blending from background to text gives an opaque equivalent of half-transparent text. With
    // white text on black, the 0.38 used for disabled text gives #616161.
    const QColor text_dim = mix(bg, text, dark ? 0.70 : 0.66);
    const QColor disabled = mix(bg, text, 0.38);
    const QColor accent_fg = readable_on(accent, bg, text);
    // A pale accent (yellow, amber) needs a stronger tint to mark a selection on a light surface.
    const double tint = dark ? 0.30 : (luminance(accent) > 0.35 ? 0.34 : 0.20);
    const QColor selection = mix(surface, accent, tint);
    // A dark theme lifts the tooltip off the surface by 16% of the text colour. A light theme uses
    // a fixed dark grey, so its tooltip text has to be white instead of the theme's text colour.
    const QColor tooltip_bg = dark ? mix(surface, text, 0.16) : QColor(0x61, 0x61, 0x61);
    const QColor tooltip_text = dark ? text : QColor(Qt::white);
    const QColor alternate = mix(surface, text, dark ? 0.035 : 0.025);

    // Each key must match a {{key}} in the template exactly. A key the template does not use has
    // no effect, while a placeholder without a key would stay in the sheet as it is.
    auto& v = d.values;
    v[QStringLiteral("bg")] = hex(bg);
    v[QStringLiteral("surface")] = hex(surface);
    v[QStringLiteral("border")] = hex(border);
    v[QStringLiteral("border_hover")] = hex(mix(border, text, 0.35));
    v[QStringLiteral("text")] = hex(text);
    v[QStringLiteral("text_dim")] = hex(text_dim);
    v[QStringLiteral("disabled")] = hex(disabled);
    // Error texts (labels named error_label) read as errors, not as plain status lines.
    v[QStringLiteral("error_text")] = hex(dark ? QColor(0xef, 0x9a, 0x9a) : QColor(0xc6, 0x28, 0x28));
    v[QStringLiteral("disabled_border")] = hex(mix(bg, text, 0.20));
    v[QStringLiteral("disabled_surface")] = hex(mix(surface, bg, 0.6));
    v[QStringLiteral("readonly_surface")] = hex(mix(surface, bg, 0.5));
    v[QStringLiteral("accent")] = hex(accent);
    v[QStringLiteral("on_accent")] = hex(t.primary_text);
    v[QStringLiteral("accent_fg")] = hex(accent_fg);
    // Feedback goes lighter in a dark theme, halfway to the light tint on hover and all the way
    // when pressed, and darker in a light theme, by 10% and then 20% black.
    v[QStringLiteral("accent_hover")] = hex(dark ? mix(accent, t.primary_light, 0.5) : mix(accent, Qt::black, 0.10));
    v[QStringLiteral("accent_pressed")] = hex(dark ? t.primary_light : mix(accent, Qt::black, 0.20));
    v[QStringLiteral("accent_hover_layer")] = hex(mix(bg, accent, 0.10));
    v[QStringLiteral("accent_press_layer")] = hex(mix(bg, accent, 0.20));
    v[QStringLiteral("hover")] = hex(mix(surface, text, 0.07));
    v[QStringLiteral("hover_bg")] = hex(mix(bg, text, 0.07));
    v[QStringLiteral("selection")] = hex(selection);
    v[QStringLiteral("selection_strong")] = hex(mix(surface, accent, dark ? 0.45 : 0.32));
    // Just over half of the normal tint, so a selection without focus stays visible but weaker:
    // 0.30 becomes 0.165 in a dark theme.
    v[QStringLiteral("selection_inactive")] = hex(mix(surface, accent, tint * 0.55));
    v[QStringLiteral("alternate")] = hex(alternate);
    v[QStringLiteral("grid")] = hex(mix(surface, border, 0.55));
    v[QStringLiteral("header_bg")] = hex(mix(bg, text, dark ? 0.05 : 0.035));
    v[QStringLiteral("header_hover")] = hex(mix(bg, text, dark ? 0.10 : 0.08));
    v[QStringLiteral("status_bg")] = hex(mix(bg, text, dark ? 0.04 : 0.03));
    v[QStringLiteral("menu_bg")] = hex(dark ? mix(surface, text, 0.04) : surface);
    v[QStringLiteral("tooltip_bg")] = hex(tooltip_bg);
    v[QStringLiteral("tooltip_text")] = hex(tooltip_text);
    v[QStringLiteral("tooltip_border")] = hex(dark ? mix(tooltip_bg, text, 0.12) : tooltip_bg);
    v[QStringLiteral("indicator_border")] = hex(mix(bg, text, 0.60));
    v[QStringLiteral("track")] = hex(mix(bg, accent, dark ? 0.24 : 0.22));
    v[QStringLiteral("progress_chunk")] = hex(mix(bg, accent, dark ? 0.62 : 0.55));
    v[QStringLiteral("scroll_handle")] = hex(mix(bg, text, dark ? 0.28 : 0.30));
    v[QStringLiteral("scroll_handle_hover")] = hex(mix(bg, text, dark ? 0.42 : 0.45));

    // From here on the values are file paths, not colours. Glyphs that sit on a filled accent take
    // the colour of the text drawn there.
    v[QStringLiteral("icon_check_on_accent")] = icon_file(QStringLiteral("check"), t.primary_text);
    v[QStringLiteral("icon_dash_on_accent")] = icon_file(QStringLiteral("dash"), t.primary_text);
    v[QStringLiteral("icon_check_accent")] = icon_file(QStringLiteral("check"), accent_fg);
    v[QStringLiteral("icon_dot_accent")] = icon_file(QStringLiteral("dot"), accent);
    v[QStringLiteral("icon_dot_disabled")] = icon_file(QStringLiteral("dot"), disabled);
    v[QStringLiteral("icon_down_accent")] = icon_file(QStringLiteral("down"), accent_fg);
    v[QStringLiteral("icon_up_accent")] = icon_file(QStringLiteral("up"), accent_fg);
    v[QStringLiteral("icon_down_dim")] = icon_file(QStringLiteral("down"), text_dim);
    v[QStringLiteral("icon_up_dim")] = icon_file(QStringLiteral("up"), text_dim);
    v[QStringLiteral("icon_right_dim")] = icon_file(QStringLiteral("right"), text_dim);
    v[QStringLiteral("icon_down_disabled")] = icon_file(QStringLiteral("down"), disabled);
    v[QStringLiteral("icon_up_disabled")] = icon_file(QStringLiteral("up"), disabled);

    d.bg = bg;
    d.surface = surface;
    d.text = text;
    d.text_dim = text_dim;
    d.disabled = disabled;
    d.selection = selection;
    d.accent_fg = accent_fg;
    d.tooltip_bg = tooltip_bg;
    d.tooltip_text = tooltip_text;
    d.alternate = alternate;
    return d;
}

// Maps the derived colours to palette roles, so that code which reads the palette instead of the
// sheet gets the same colours.
QPalette make_palette(const ThemeColors& t)
{
    const Derived d = derive(t);
    QPalette p;
    p.setColor(QPalette::Window, d.bg);
    p.setColor(QPalette::WindowText, d.text);
    p.setColor(QPalette::Base, d.surface);
    p.setColor(QPalette::AlternateBase, d.alternate);
    p.setColor(QPalette::Text, d.text);
    p.setColor(QPalette::Button, d.bg);
    p.setColor(QPalette::ButtonText, d.text);
    p.setColor(QPalette::BrightText, d.accent_fg);
    p.setColor(QPalette::Highlight, d.selection);
    p.setColor(QPalette::HighlightedText, d.text);
    p.setColor(QPalette::ToolTipBase, d.tooltip_bg);
    p.setColor(QPalette::ToolTipText, d.tooltip_text);
    p.setColor(QPalette::PlaceholderText, d.text_dim);
    p.setColor(QPalette::Link, d.accent_fg);
    p.setColor(QPalette::LinkVisited, d.accent_fg);
    // The calls above name no colour group and so set every group, the disabled one included.
    // These overrides must come after them or they would be overwritten.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, d.disabled);
    }
    return p;
}

// One built sheet with the stamp of the file it came from. The colours are kept too, so that a
// cache hit can still produce a palette without reading the XML again.
struct CacheEntry
{
    qint64 mtime_ns = 0;
    qint64 size = -1;
    QString sheet;
    ThemeColors colors;
    quint64 last_used = 0;
};

QHash<QString, CacheEntry>& cache()
{
    static QHash<QString, CacheEntry> entries;
    return entries;
}

// Grows with every hit and every build; the entry with the smallest last_used is the one unused
// for longest.
quint64 g_use_counter = 0;
int g_generations = 0;

// Modification time to the nanosecond and size; Qt resources report what the resource holds.
void file_stamp(const QString& path, qint64* mtime_ns, qint64* size)
{
    const QFileInfo info(path);
    *size = info.size();
    *mtime_ns = info.lastModified().toMSecsSinceEpoch() * 1000000;
    // Paths starting with ':' are Qt resources, which std::filesystem cannot see, so they keep the
    // millisecond value scaled above. Ordinary files get the finer time, or keep the scaled one if
    // the call fails. Stamps are compared for equality alone, so the file clock may have its own
    // epoch.
    if (!path.startsWith(QLatin1Char(':'))) {
        std::error_code ec;
        const auto t = std::filesystem::last_write_time(std::filesystem::path(path.toStdString()), ec);
        if (!ec) {
            *mtime_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
        }
    }
}

// Returns the entry for a theme, building it if needed, or null with the reason in error. The
// pointer refers into the hash and is good until the next insertion, eviction or clearing, so
// callers use it at once and do not store it.
const CacheEntry* cached_theme(const QString& theme, QString* error)
{
    const QString path = resolve_theme(theme, error);
    if (path.isEmpty()) {
        return nullptr;
    }
    qint64 mtime_ns = 0;
    qint64 size = -1;
    // Stamped before reading: if the file changes in between, the entry holds the older stamp and
    // the next call rebuilds it.
    file_stamp(path, &mtime_ns, &size);
    auto& entries = cache();
    auto it = entries.find(path);
    if (it != entries.end() && it->mtime_ns == mtime_ns && it->size == size) {
        it->last_used = ++g_use_counter;
        return &*it;
    }
    const auto colors = read_theme_file(path, error);
    if (!colors) {
        return nullptr;
    }
    // Room is needed for a new path only. A changed file already has an entry, which the insert
    // below replaces without growing the cache.
    if (it == entries.end() && entries.size() >= CACHE_LIMIT) {
        auto oldest = entries.begin();
        for (auto e = entries.begin(); e != entries.end(); ++e) {
            if (e->last_used < oldest->last_used) {
                oldest = e;
            }
        }
        entries.erase(oldest);
    }
    ++g_generations;
    CacheEntry entry{mtime_ns, size, build_stylesheet(*colors), *colors, ++g_use_counter};
    it = entries.insert(path, entry);
    return &*it;
}

} // namespace

QString generator_install_dir()
{
    // Every path into the resource is built from this function, so registration happens before
    // anything is opened or listed.
    init_material_resources();
    return QStringLiteral(":/zepra/material");
}

QString builtin_themes_dir()
{
    return QString(generator_install_dir() + QStringLiteral("/themes"));
}

QStringList list_themes()
{
    QStringList names = QDir(builtin_themes_dir()).entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    names.sort();
    return names;
}

QString resolve_theme(const QString& theme, QString* error)
{
    // "dark_teal.xml" is looked up among the built-in themes, whereas "./dark_teal.xml" contains a
    // separator and is taken as a path from the working folder.
    const bool bare = !theme.contains(QLatin1Char('/')) && !theme.contains(QLatin1Char('\\'));
    const QString path =
        bare ? QString(builtin_themes_dir() + QLatin1Char('/') + theme) : QDir::fromNativeSeparators(theme);
    const QFileInfo info(path);
    // The empty name needs its own test: as a bare name it would yield the themes folder itself,
    // which exists.
    if (theme.isEmpty() || !info.exists()) {
        if (error != nullptr) {
            *error = bare ? QStringLiteral("no built-in theme named '%1'").arg(theme)
                          : QStringLiteral("theme file not found: %1").arg(QDir::toNativeSeparators(theme));
        }
        return QString();
    }
    if (!info.isFile()) {
        if (error != nullptr) {
            *error = QStringLiteral("the theme path is not a file: %1").arg(QDir::toNativeSeparators(theme));
        }
        return QString();
    }
    return path;
}

QString build_stylesheet(const ThemeColors& colors)
{
    const Derived d = derive(colors);
    QString sheet = stylesheet_template();
    // Replacement order does not matter as long as no value contains a placeholder itself. The
    // closing braces keep {{accent}} from matching inside {{accent_fg}}.
    for (auto it = d.values.begin(); it != d.values.end(); ++it) {
        sheet.replace(QString(QStringLiteral("{{") + it.key() + QStringLiteral("}}")), it.value());
    }
    return sheet;
}

QString generate_stylesheet(const QString& theme, QString* error)
{
    const CacheEntry* entry = cached_theme(theme, error);
    // The sheet is returned by value, so it outlives a later eviction of the entry.
    return entry != nullptr ? entry->sheet : QString();
}

bool apply_stylesheet(QApplication* app, const QString& theme, QString* error)
{
    if (app == nullptr) {
        *error = QStringLiteral("no application to style");
        return false;
    }
    // The theme is loaded before anything is changed, so a failure leaves both palette and sheet
    // as they were.
    const CacheEntry* entry = cached_theme(theme, error);
    if (entry == nullptr) {
        return false;
    }
    const QPalette palette = make_palette(entry->colors);
    // Setting a palette or a sheet makes Qt restyle the widgets, which is costly; comparing first
    // makes a repeated call cheap.
    if (QApplication::palette() != palette) {
        QApplication::setPalette(palette);
    }
    if (app->styleSheet() != entry->sheet) {
        app->setStyleSheet(entry->sheet);
    }
    return true;
}

// Unlike the overload for the application, this one sets the sheet alone and leaves the widget's
// palette untouched.
bool apply_stylesheet(QWidget* widget, const QString& theme, QString* error)
{
    if (widget == nullptr) {
        *error = QStringLiteral("no widget to style");
        return false;
    }
    const CacheEntry* entry = cached_theme(theme, error);
    if (entry == nullptr) {
        return false;
    }
    if (widget->styleSheet() != entry->sheet) {
        widget->setStyleSheet(entry->sheet);
    }
    return true;
}

int generation_count()
{
    return g_generations;
}

void clear_stylesheet_cache()
{
    // The build counter and the glyph files stay; the next request for a theme builds its sheet
    // anew and raises the counter.
    cache().clear();
}

} // namespace ui::material
