#include "ui/theme/stylesheet_template.h"

namespace ui::material
{
namespace
{

// Kept as one raw text so the sheet reads as a sheet. Colours: bg (window), surface (inputs and
// views), border, text, text_dim, disabled, accent (filled controls), on_accent (text on them),
// accent_fg (accent used as text or line on the background), and the derived state layers.
constexpr const char* TEMPLATE = R"QSS(
QWidget {
    background-color: {{bg}};
    color: {{text}};
    selection-background-color: {{selection}};
    selection-color: {{text}};
}
QWidget:disabled {
    color: {{disabled}};
}
QMainWindow, QDialog, QMessageBox {
    background-color: {{bg}};
}
QMainWindow::separator {
    background-color: {{border}};
    width: 1px;
    height: 1px;
}
QLabel, QCheckBox, QRadioButton {
    background-color: transparent;
}
QLabel:disabled {
    color: {{disabled}};
}
QLabel#error_label {
    color: {{error_text}};
}
QToolTip {
    background-color: {{tooltip_bg}};
    color: {{tooltip_text}};
    border: 1px solid {{tooltip_border}};
    border-radius: 4px;
    padding: 4px 8px;
}

/* Buttons: outlined in the accent; the default button is filled. */
QPushButton {
    background-color: transparent;
    color: {{accent_fg}};
    border: 1px solid {{accent_fg}};
    border-radius: 4px;
    padding: 6px 16px;
}
/* A minimum size in a rule is set on the widget and would undo the fixed widths and heights that
   pages give their buttons; only the buttons of dialog button rows get one. */
QDialogButtonBox QPushButton {
    min-width: 56px;
}
QPushButton:hover {
    background-color: {{accent_hover_layer}};
}
/* Keyboard focus shows as the hover tint instead of a dotted rectangle over the text. */
QPushButton:focus {
    outline: 0;
    background-color: {{accent_hover_layer}};
}
QPushButton:pressed {
    background-color: {{accent_press_layer}};
}
QPushButton:checked {
    background-color: {{accent_press_layer}};
}
QPushButton:default {
    background-color: {{accent}};
    color: {{on_accent}};
    border-color: {{accent}};
}
QPushButton:default:hover {
    background-color: {{accent_hover}};
    border-color: {{accent_hover}};
}
QPushButton:default:pressed {
    background-color: {{accent_pressed}};
    border-color: {{accent_pressed}};
}
QPushButton:flat {
    border-color: transparent;
}
QPushButton:disabled, QPushButton:default:disabled {
    background-color: transparent;
    color: {{disabled}};
    border-color: {{disabled_border}};
}
QPushButton::menu-indicator {
    image: url("{{icon_down_accent}}");
    subcontrol-origin: padding;
    subcontrol-position: center right;
    width: 12px;
    height: 12px;
    right: 6px;
}
QToolButton {
    background-color: transparent;
    color: {{text}};
    border: 1px solid transparent;
    border-radius: 4px;
    padding: 4px;
}
QToolButton:hover {
    background-color: {{hover}};
}
QToolButton:pressed, QToolButton:checked {
    background-color: {{selection}};
    border-color: {{selection}};
}
QToolButton:disabled {
    color: {{disabled}};
}
QToolButton::menu-indicator {
    image: url("{{icon_down_dim}}");
    width: 10px;
    height: 10px;
}

/* Text fields, combo and spin boxes: outlined, the outline takes the accent on focus. */
QLineEdit, QTextEdit, QPlainTextEdit, QAbstractSpinBox, QComboBox {
    background-color: {{surface}};
    color: {{text}};
    border: 1px solid {{border}};
    border-radius: 4px;
    selection-background-color: {{selection_strong}};
    selection-color: {{text}};
}
QLineEdit, QAbstractSpinBox {
    padding: 5px 8px;
    min-height: 18px;
}
QTextEdit, QPlainTextEdit {
    padding: 2px;
}
QLineEdit:hover, QTextEdit:hover, QPlainTextEdit:hover, QAbstractSpinBox:hover, QComboBox:hover {
    border-color: {{border_hover}};
}
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QAbstractSpinBox:focus, QComboBox:focus, QComboBox:on {
    border-color: {{accent}};
}
QLineEdit:disabled, QTextEdit:disabled, QPlainTextEdit:disabled, QAbstractSpinBox:disabled, QComboBox:disabled {
    background-color: {{disabled_surface}};
    color: {{disabled}};
    border-color: {{disabled_border}};
}
QLineEdit[readOnly="true"], QTextEdit[readOnly="true"], QPlainTextEdit[readOnly="true"] {
    background-color: {{readonly_surface}};
}
QComboBox {
    padding: 5px 28px 5px 8px;
    min-height: 18px;
}
QComboBox::drop-down {
    subcontrol-origin: padding;
    subcontrol-position: center right;
    width: 26px;
    border: none;
    background-color: transparent;
}
QComboBox::down-arrow {
    image: url("{{icon_down_dim}}");
    width: 14px;
    height: 14px;
}
QComboBox::down-arrow:on {
    image: url("{{icon_up_accent}}");
}
QComboBox::down-arrow:disabled {
    image: url("{{icon_down_disabled}}");
}
QComboBox QAbstractItemView {
    background-color: {{menu_bg}};
    color: {{text}};
    border: 1px solid {{border}};
    border-radius: 0px;
    padding: 4px 0px;
    outline: 0px;
    selection-background-color: {{selection}};
    selection-color: {{text}};
}
QComboBox QAbstractItemView::item {
    min-height: 26px;
    padding: 0px 4px;
}
QComboBox QAbstractItemView::item:selected {
    padding: 0px;
}
QAbstractSpinBox {
    padding-right: 24px;
}
QAbstractSpinBox::up-button, QAbstractSpinBox::down-button {
    subcontrol-origin: border;
    width: 22px;
    border: none;
    background-color: transparent;
}
QAbstractSpinBox::up-button {
    subcontrol-position: top right;
    border-top-right-radius: 4px;
}
QAbstractSpinBox::down-button {
    subcontrol-position: bottom right;
    border-bottom-right-radius: 4px;
}
QAbstractSpinBox::up-button:hover, QAbstractSpinBox::down-button:hover {
    background-color: {{hover}};
}
QAbstractSpinBox::up-arrow {
    image: url("{{icon_up_dim}}");
    width: 12px;
    height: 12px;
}
QAbstractSpinBox::down-arrow {
    image: url("{{icon_down_dim}}");
    width: 12px;
    height: 12px;
}
QAbstractSpinBox::up-arrow:disabled, QAbstractSpinBox::up-arrow:off {
    image: url("{{icon_up_disabled}}");
}
QAbstractSpinBox::down-arrow:disabled, QAbstractSpinBox::down-arrow:off {
    image: url("{{icon_down_disabled}}");
}

/* Check boxes and radio buttons. */
QCheckBox, QRadioButton {
    spacing: 8px;
}
QCheckBox:disabled, QRadioButton:disabled {
    color: {{disabled}};
}
QCheckBox::indicator, QGroupBox::indicator {
    width: 14px;
    height: 14px;
    border: 2px solid {{indicator_border}};
    border-radius: 3px;
    background-color: transparent;
}
QRadioButton::indicator {
    width: 14px;
    height: 14px;
    border: 2px solid {{indicator_border}};
    border-radius: 9px;
    background-color: transparent;
}
QCheckBox::indicator:hover, QRadioButton::indicator:hover, QGroupBox::indicator:hover {
    border-color: {{accent}};
}
QCheckBox::indicator:checked, QGroupBox::indicator:checked {
    background-color: {{accent}};
    border-color: {{accent}};
    image: url("{{icon_check_on_accent}}");
}
QCheckBox::indicator:indeterminate {
    background-color: {{accent}};
    border-color: {{accent}};
    image: url("{{icon_dash_on_accent}}");
}
QRadioButton::indicator:checked {
    border-color: {{accent}};
    image: url("{{icon_dot_accent}}");
}
QCheckBox::indicator:disabled, QRadioButton::indicator:disabled, QGroupBox::indicator:disabled {
    border-color: {{disabled_border}};
}
QCheckBox::indicator:checked:disabled, QCheckBox::indicator:indeterminate:disabled {
    background-color: {{disabled_border}};
    border-color: {{disabled_border}};
}
QRadioButton::indicator:checked:disabled {
    image: url("{{icon_dot_disabled}}");
}

/* Tabs: an accent underline marks the current tab. */
QTabWidget::pane {
    border: 1px solid {{border}};
    border-radius: 4px;
    top: -1px;
    background-color: {{bg}};
}
QTabBar {
    background-color: transparent;
    qproperty-drawBase: 0;
    outline: 0;
}
QTabBar::tab {
    background-color: transparent;
    color: {{text_dim}};
    border: none;
    padding: 8px 18px;
    min-width: 48px;
}
QTabBar::tab:top {
    border-bottom: 2px solid transparent;
}
QTabBar::tab:bottom {
    border-top: 2px solid transparent;
}
QTabBar::tab:hover {
    background-color: {{hover_bg}};
    color: {{text}};
}
QTabBar::tab:selected {
    color: {{accent_fg}};
}
QTabBar::tab:top:selected {
    border-bottom: 2px solid {{accent}};
}
QTabBar::tab:bottom:selected {
    border-top: 2px solid {{accent}};
}
QTabBar::tab:disabled {
    color: {{disabled}};
}
QTabBar QToolButton {
    background-color: {{bg}};
    border: 1px solid {{border}};
}

/* Tables, trees and lists. */
QAbstractItemView {
    background-color: {{surface}};
    alternate-background-color: {{alternate}};
    color: {{text}};
    border: 1px solid {{border}};
    border-radius: 4px;
    gridline-color: {{grid}};
    selection-background-color: {{selection}};
    selection-color: {{text}};
    outline: 0px;
}
QAbstractItemView:disabled {
    color: {{disabled}};
}
QAbstractItemView::item:hover {
    background-color: {{hover}};
}
QAbstractItemView::item:selected {
    background-color: {{selection}};
    color: {{text}};
}
QAbstractItemView::item:selected:!active {
    background-color: {{selection_inactive}};
}
QListView::item, QTreeView::item {
    padding: 3px 0px;
}
QTableView QTableCornerButton::section {
    background-color: {{header_bg}};
    border: none;
    border-right: 1px solid {{grid}};
    border-bottom: 1px solid {{border}};
}
QTreeView::branch {
    background-color: transparent;
}
QTreeView::branch:hover {
    background-color: {{hover}};
}
QTreeView::branch:selected {
    background-color: {{selection}};
}
QTreeView::branch:has-children:!has-siblings:closed, QTreeView::branch:closed:has-children:has-siblings {
    border-image: none;
    image: url("{{icon_right_dim}}");
}
QTreeView::branch:open:has-children:!has-siblings, QTreeView::branch:open:has-children:has-siblings {
    border-image: none;
    image: url("{{icon_down_dim}}");
}
QHeaderView {
    background-color: {{header_bg}};
    border: none;
}
QHeaderView::section {
    background-color: {{header_bg}};
    color: {{text_dim}};
    padding: 6px 8px;
    border: none;
    border-right: 1px solid {{grid}};
    border-bottom: 1px solid {{border}};
    font-weight: bold;
}
QHeaderView::section:hover {
    background-color: {{header_hover}};
    color: {{text}};
}
QHeaderView:vertical {
    qproperty-defaultAlignment: AlignCenter;
}
QHeaderView::section:vertical {
    padding: 4px 6px;
    font-weight: normal;
}
QHeaderView::up-arrow {
    image: url("{{icon_up_dim}}");
    width: 12px;
    height: 12px;
    subcontrol-position: center right;
    padding-right: 4px;
}
QHeaderView::down-arrow {
    image: url("{{icon_down_dim}}");
    width: 12px;
    height: 12px;
    subcontrol-position: center right;
    padding-right: 4px;
}

/* Scroll bars: slim rounded handles without arrow buttons. */
QScrollBar:vertical {
    background-color: transparent;
    width: 12px;
    margin: 0px;
    border: none;
}
QScrollBar:horizontal {
    background-color: transparent;
    height: 12px;
    margin: 0px;
    border: none;
}
QScrollBar::handle:vertical {
    background-color: {{scroll_handle}};
    min-height: 32px;
    border-radius: 4px;
    margin: 2px;
}
QScrollBar::handle:horizontal {
    background-color: {{scroll_handle}};
    min-width: 32px;
    border-radius: 4px;
    margin: 2px;
}
QScrollBar::handle:hover {
    background-color: {{scroll_handle_hover}};
}
QScrollBar::handle:pressed {
    background-color: {{accent}};
}
QScrollBar::add-line, QScrollBar::sub-line {
    width: 0px;
    height: 0px;
    border: none;
    background: none;
}
QScrollBar::add-page, QScrollBar::sub-page {
    background: none;
}
QAbstractScrollArea::corner {
    background-color: transparent;
    border: none;
}
QScrollArea {
    border: none;
}

/* Menu bar and menus. */
QMenuBar {
    background-color: {{bg}};
    color: {{text}};
    border-bottom: 1px solid {{border}};
    padding: 2px;
}
QMenuBar::item {
    background-color: transparent;
    padding: 5px 12px;
    border-radius: 4px;
}
QMenuBar::item:selected {
    background-color: {{hover_bg}};
}
QMenuBar::item:pressed {
    background-color: {{selection}};
    color: {{accent_fg}};
}
QMenu {
    background-color: {{menu_bg}};
    color: {{text}};
    border: 1px solid {{border}};
    padding: 6px 0px;
}
QMenu::item {
    background-color: transparent;
    padding: 6px 32px 6px 28px;
}
QMenu::item:selected {
    background-color: {{selection}};
    color: {{text}};
}
QMenu::item:disabled {
    color: {{disabled}};
}
QMenu::separator {
    height: 1px;
    background-color: {{border}};
    margin: 5px 12px;
}
QMenu::icon {
    padding-left: 8px;
}
QMenu::indicator {
    width: 16px;
    height: 16px;
    left: 6px;
}
QMenu::indicator:non-exclusive:checked {
    image: url("{{icon_check_accent}}");
}
QMenu::indicator:exclusive:checked {
    image: url("{{icon_dot_accent}}");
}
QMenu::right-arrow {
    image: url("{{icon_right_dim}}");
    width: 12px;
    height: 12px;
    right: 8px;
}

/* Status bar, tool bars, group boxes. */
QStatusBar {
    background-color: {{status_bg}};
    color: {{text_dim}};
    border-top: 1px solid {{border}};
}
QStatusBar::item {
    border: none;
}
QStatusBar QLabel {
    color: {{text_dim}};
    padding: 0px 4px;
}
QToolBar {
    background-color: {{bg}};
    border: none;
    spacing: 4px;
    padding: 2px;
}
QToolBar::separator {
    background-color: {{border}};
    width: 1px;
    height: 1px;
    margin: 4px;
}
QGroupBox {
    background-color: transparent;
    border: 1px solid {{border}};
    border-radius: 6px;
    margin-top: 16px;
    padding: 14px 8px 8px 8px;
}
QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 10px;
    top: 1px;
    padding: 0px 4px;
    color: {{accent_fg}};
    background-color: {{bg}};
}
QGroupBox::title:disabled {
    color: {{disabled}};
}

/* Progress bars and sliders. */
QProgressBar {
    background-color: {{track}};
    color: {{text}};
    border: none;
    border-radius: 4px;
    text-align: center;
    min-height: 16px;
}
QProgressBar::chunk {
    background-color: {{progress_chunk}};
    border-radius: 4px;
}
QProgressBar::chunk:disabled {
    background-color: {{disabled_border}};
}
QSlider {
    background-color: transparent;
    min-height: 20px;
}
QSlider::groove:horizontal {
    height: 4px;
    background-color: {{track}};
    border-radius: 2px;
}
QSlider::groove:vertical {
    width: 4px;
    background-color: {{track}};
    border-radius: 2px;
}
QSlider::sub-page:horizontal, QSlider::add-page:vertical {
    background-color: {{accent}};
    border-radius: 2px;
}
QSlider::add-page:horizontal, QSlider::sub-page:vertical {
    background-color: {{track}};
    border-radius: 2px;
}
QSlider::handle:horizontal {
    background-color: {{accent}};
    width: 16px;
    height: 16px;
    margin: -6px 0px;
    border-radius: 8px;
}
QSlider::handle:vertical {
    background-color: {{accent}};
    width: 16px;
    height: 16px;
    margin: 0px -6px;
    border-radius: 8px;
}
QSlider::handle:hover {
    background-color: {{accent_hover}};
}
QSlider::handle:disabled, QSlider::sub-page:disabled, QSlider::add-page:vertical:disabled {
    background-color: {{disabled_border}};
}

/* Splitters. */
QSplitter::handle {
    background-color: {{border}};
}
QSplitter::handle:horizontal {
    width: 1px;
}
QSplitter::handle:vertical {
    height: 1px;
}
QSplitter::handle:hover {
    background-color: {{accent}};
}
)QSS";

} // namespace

QString stylesheet_template()
{
    return QString::fromUtf8(TEMPLATE).trimmed() + QLatin1Char('\n');
}

} // namespace ui::material
