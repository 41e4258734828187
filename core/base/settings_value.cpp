/*
 * Reads and writes typed settings entries, turning whatever form the store hands back into the
 * entry's type. A read picks the convert() overload for T, which answers false for a value it
 * refuses; read_checked() then gives no value and a message built with kind_name<T>(). An absent
 * key is no error and gives the default.
 */
#include "core/base/settings_value.h"

#include <QVariant>

namespace core
{
namespace
{

QString not_a(const char* key, const char* kind, const QVariant& value)
{
    return QStringLiteral("the stored %1 is not %2: %3")
        .arg(QString::fromUtf8(key), QString::fromUtf8(kind), value.toString());
}

bool convert(const QVariant& value, int& out)
{
    bool ok = false;
    // Text is trimmed before parsing: " 150 " gives 150, while "12.5" or an empty text fails.
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        out = value.toString().trimmed().toInt(&ok);
    } else {
        out = value.toInt(&ok);
    }
    return ok;
}

bool convert(const QVariant& value, double& out)
{
    bool ok = false;
    out = value.typeId() == QMetaType::QString ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
    return ok;
}

bool convert(const QVariant& value, bool& out)
{
    if (value.typeId() == QMetaType::Bool) {
        out = value.toBool();
        return true;
    }
    // QVariant::toBool() would take text such as "yes" for true, so only these spellings, in any
    // letter case, are accepted; a stored number 1 or 0 passes through its text.
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) {
        out = true;
        return true;
    }
    if (text == QLatin1String("false") || text == QLatin1String("0")) {
        out = false;
        return true;
    }
    return false;
}

bool convert(const QVariant& value, QString& out)
{
    if (!value.canConvert<QString>()) {
        return false;
    }
    out = value.toString();
    return true;
}

bool convert(const QVariant& value, QByteArray& out)
{
    if (!value.canConvert<QByteArray>()) {
        return false;
    }
    out = value.toByteArray();
    return true;
}

template <typename T> const char* kind_name();
template <> const char* kind_name<int>()
{
    return "a whole number";
}
template <> const char* kind_name<double>()
{
    return "a number";
}
template <> const char* kind_name<bool>()
{
    return "true or false";
}
template <> const char* kind_name<QString>()
{
    return "text";
}
template <> const char* kind_name<QByteArray>()
{
    return "bytes";
}

} // namespace

template <typename T> std::optional<T> SettingsValue<T>::read_checked(const QSettings& settings, QString* error) const
{
    const QVariant stored = settings.value(QString::fromUtf8(key));
    if (!stored.isValid()) {
        return default_value;
    }
    // A local takes the result, because a failed convert() may already have set its output to 0.
    T value{};
    if (!convert(stored, value)) {
        if (error) {
            *error = not_a(key, kind_name<T>(), stored);
        }
        return std::nullopt;
    }
    return value;
}

template <typename T> void SettingsValue<T>::write(QSettings& settings, const T& value) const
{
    settings.setValue(QString::fromUtf8(key), QVariant::fromValue(value));
}

// The member bodies are visible only here, so a new T needs a convert() overload, a kind_name()
// and a line both here and in the header.
template struct SettingsValue<int>;
template struct SettingsValue<double>;
template struct SettingsValue<bool>;
template struct SettingsValue<QString>;
template struct SettingsValue<QByteArray>;

} // namespace core
