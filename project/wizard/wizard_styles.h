#pragma once

#include <QString>

// Style sheets shared by the wizard's pages.
namespace project
{

// The group boxes of the location and CSV pages: a dark panel with a centred title tab. The
// texts inside are light, so that they stay readable on the panel whatever the palette (the wizard
// also runs before any theme is applied).
inline QString wizard_group_style()
{
    return QStringLiteral("QGroupBox { font-weight: bold; border: 1px solid #555555; border-radius: 6px; "
                          "margin-top: 10px; padding: 8px; background-color: #2d2d2d; }\n"
                          "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top center; "
                          "padding: 2px 8px; background-color: #3a3a3a; border-radius: 4px; color: #ffffff; }\n"
                          "QGroupBox QRadioButton, QGroupBox QCheckBox, QGroupBox QLabel { color: #e0e0e0; }\n"
                          "QGroupBox QRadioButton:disabled, QGroupBox QCheckBox:disabled, "
                          "QGroupBox QLabel:disabled { color: #8a8a8a; }");
}

// Verdict colours of the name and CSV checks.
inline constexpr const char* VERDICT_PASSED_STYLE = "color: #00aa00;";
inline constexpr const char* VERDICT_FAILED_STYLE = "color: #ff6600;";

} // namespace project
