#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>

#include <memory>
#include <optional>

// Typed entries of the per-user settings store (QSettings in Qt's native per-user format). Each
// window that remembers something has one store, named by its organisation and application, and
// declares every entry it keeps as a key beside its default:
//
//     inline constexpr core::SettingsStoreName VIEWER_SETTINGS{"ZEPRA", "FloatingImageViewer"};
//     inline const core::SettingsValue<int> ZOOM_LEVEL{"zoom_level", 100};
//
//     const std::unique_ptr<QSettings> settings = VIEWER_SETTINGS.open(); // held by the window
//     const int zoom = ZOOM_LEVEL.read(*settings);      // the default when absent or unreadable
//     QString error;
//     if (const std::optional<int> z = ZOOM_LEVEL.read_checked(*settings, &error)) { ... }
//     ZOOM_LEVEL.write(*settings, 150);
//
// A stored value may come back as text (the native format on Linux keeps text): read() converts
// it, and read_checked() tells a value that does not convert apart from an absent one. GUI thread
// (QSettings objects are not shared between threads).
namespace core
{

struct SettingsStoreName
{
    const char* organisation;
    const char* application;

    // A store of this name in the native per-user format.
    std::unique_ptr<QSettings> open() const
    {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QString::fromUtf8(organisation), QString::fromUtf8(application));
    }
};

// T is one of int, double, bool, QString, QByteArray.
template <typename T> struct SettingsValue
{
    const char* key;
    T default_value;

    bool is_stored(const QSettings& settings) const { return settings.contains(QString::fromUtf8(key)); }

    // The stored value, or the default when it is absent; no value, with `error`, when something is
    // stored that is not a T.
    std::optional<T> read_checked(const QSettings& settings, QString* error = nullptr) const;

    // The stored value, the default when it is absent or not a T.
    T read(const QSettings& settings) const
    {
        const std::optional<T> value = read_checked(settings);
        return value ? *value : default_value;
    }

    void write(QSettings& settings, const T& value) const;
};

extern template struct SettingsValue<int>;
extern template struct SettingsValue<double>;
extern template struct SettingsValue<bool>;
extern template struct SettingsValue<QString>;
extern template struct SettingsValue<QByteArray>;

} // namespace core
