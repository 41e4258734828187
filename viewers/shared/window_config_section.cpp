/*
 * Reads one section of the configuration and its members, keeping absence apart from bad content:
 * an absent section or member gives an empty object or the fallback, while a malformed section or
 * number throws std::runtime_error.
 */
#include "viewers/shared/window_config_section.h"

#include "core/config/app_config.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace viewers::window_section
{

core::Json read_section(const QString& config_path, const char* section_key)
{
    QString error;
    const std::optional<core::Json> config = core::read_app_config_object(&error, nullptr, config_path);
    if (!config) {
        throw std::runtime_error(error.toStdString());
    }
    const auto it = config->find(section_key);
    if (it == config->end()) {
        return core::Json::object();
    }
    if (!it->is_object()) {
        throw std::runtime_error(std::string(section_key) + " is not an object");
    }
    return *it;
}

int integer_member(const core::Json& section, const char* key, int fallback, Fractions fractions)
{
    const auto it = section.find(key);
    if (it == section.end()) {
        return fallback;
    }
    if (it->is_number_integer()) {
        return it->get<int>();
    }
    // Cutting goes towards zero, 2.9 to 2 and -2.9 to -2; under Refuse even 800.0 throws, as JSON
    // holds it as a float.
    if (fractions == Fractions::Cut && it->is_number_float() && std::isfinite(it->get<double>())) {
        return static_cast<int>(std::trunc(it->get<double>()));
    }
    throw std::runtime_error(std::string(key) + " is not a number: " + it->dump());
}

bool truthy_member(const core::Json& section, const char* key, bool fallback)
{
    const auto it = section.find(key);
    return it == section.end() ? fallback : core::json_truthy(*it);
}

int floor_half(int value)
{
    // Integer division cuts towards zero, so negatives are rounded by hand: -5 gives -(6 / 2) =
    // -3, and -4 gives -(5 / 2) = -2.
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

} // namespace viewers::window_section
