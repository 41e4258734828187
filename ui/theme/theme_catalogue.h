#pragma once

#include <QList>
#include <QString>

#include <optional>

// The fixed catalogue of the application's 26 material-design themes (file name -> display name,
// in catalogue order) and the availability flags of the stylesheet generator. GUI thread.
namespace ui
{

inline constexpr const char* DEFAULT_THEME = "dark_teal.xml";
inline constexpr const char* LIGHT_TOGGLE_THEME = "light_teal.xml";

struct ThemeEntry
{
    QString file_name;
    QString display_name;
    bool operator==(const ThemeEntry&) const = default;
};

// A map from theme file name to display name that keeps the catalogue order.
class ThemeMap
{
public:
    ThemeMap() = default;
    explicit ThemeMap(QList<ThemeEntry> entries) : m_entries(std::move(entries)) {}

    const QList<ThemeEntry>& entries() const { return m_entries; }
    qsizetype size() const { return m_entries.size(); }
    bool empty() const { return m_entries.isEmpty(); }
    // Exact, case-sensitive match on the file name.
    bool contains(const QString& file_name) const;
    // The display name, or no value when the file name is not a key.
    std::optional<QString> display_name(const QString& file_name) const;
    QList<QString> keys() const;

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }
    bool operator==(const ThemeMap&) const = default;

private:
    QList<ThemeEntry> m_entries;
};

// The 26 themes in catalogue order; the same object for the whole run.
const ThemeMap& theme_catalogue();

// Whether the stylesheet generator is available to the theme manager. Settled at the first call,
// which prints the one console line that reports the outcome; never changes afterwards.
bool stylesheet_generator_available();

// The theme settings dialog's own flag, settled (and reported on the console) at its first call.
bool dialog_stylesheet_generator_available();

// Tests only: pretend the generator could (true) or could not (false) be loaded, with `error` as
// the load error; no value goes back to the real outcome. Both flags are settled afresh.
void override_stylesheet_generator_for_tests(std::optional<bool> available,
                                             const QString& error = QStringLiteral("generator disabled"));

} // namespace ui
