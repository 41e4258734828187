/*
 * Builds a form for one new shot and hands the entered values to core::insert_new_shot. The
 * constructor stores the reference shot and then builds the widgets, whose signals keep the order
 * number and the character counter current. Submitting checks the name, inserts the shot, emits
 * shot_added, reports success and accepts the dialog. A failed insert leaves the form open with
 * its entries. In first-shot mode there are no position radios and the order number stays 1.
 */
#include "shots/creation/AddShotDialog.h"

#include "core/base/dialogs.h"
#include "shots/creation/creation_log.h"
#include "shots/creation/plain_message.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>

namespace shots
{

namespace
{

// The counter label spells out "/50" in its own text, in setup_ui and in update_char_counter, so a
// new limit has to be changed there too.
constexpr int SHOT_NAME_MAX_LENGTH = 50;

} // namespace

AddShotDialog::AddShotDialog(const QString& selected_shot_name, qint64 selected_order, const QString& project_path,
                             const QString& db_path, QWidget* parent, bool is_first_shot)
    : QDialog(parent), m_selected_shot_name(selected_shot_name), m_selected_order(selected_order),
      m_project_path(project_path), m_db_path(db_path), m_is_first_shot(is_first_shot)
{
    setWindowTitle(is_first_shot ? QStringLiteral("Add First Shot") : QStringLiteral("Add New Shot"));
    setMinimumWidth(600);
    // Must come after the members are initialised: setup_ui reads m_is_first_shot and the
    // reference shot to choose its widgets and texts.
    setup_ui();
}

void AddShotDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* header = new QLabel(m_is_first_shot ? QStringLiteral("Add First Shot") : QStringLiteral("Add New Shot"));
    header->setObjectName(QStringLiteral("header_label"));
    header->setStyleSheet(
        m_is_first_shot ? QStringLiteral("font-size: 16px; font-weight: bold; margin-bottom: 10px; color: #4CAF50;")
                        : QStringLiteral("font-size: 16px; font-weight: bold; margin-bottom: 10px;"));
    layout->addWidget(header);

    QLabel* info = nullptr;
    if (m_is_first_shot) {
        info = new QLabel(
            QStringLiteral("This will be the first shot in your project. It will be assigned order number 1."));
        info->setStyleSheet(QStringLiteral("color: #4CAF50; font-style: italic;"));
    } else {
        // Both values go into one arg call, so a shot name that itself contains "%2" is not filled
        // in with the order number.
        info = new QLabel(QStringLiteral("Selected reference shot: %1 (Order: %2)")
                              .arg(m_selected_shot_name, QString::number(m_selected_order)));
        // QLabel guesses the format by default, and a shot name containing tags would then be
        // rendered as markup instead of shown as typed.
        info->setTextFormat(Qt::PlainText);
    }
    info->setObjectName(QStringLiteral("reference_label"));
    info->setWordWrap(true);
    layout->addWidget(info);

    // The two radios are created only in this branch, so code that reads them has to rule out
    // first-shot mode or test the pointer.
    if (!m_is_first_shot) {
        auto* position = new QGroupBox(QStringLiteral("Position"));
        position->setObjectName(QStringLiteral("position_group"));
        // Sharing the group box as parent makes the radios exclusive: checking one unchecks the
        // other.
        auto* position_layout = new QVBoxLayout(position);
        m_before_radio = new QRadioButton(QStringLiteral("Before Selected Shot"));
        m_before_radio->setObjectName(QStringLiteral("before_radio"));
        m_after_radio = new QRadioButton(QStringLiteral("After Selected Shot"));
        m_after_radio->setObjectName(QStringLiteral("after_radio"));
        m_after_radio->setChecked(true);
        position_layout->addWidget(m_before_radio);
        position_layout->addWidget(m_after_radio);
        layout->addWidget(position);
    }

    // This layout has no widget yet; its fields become children of the dialog, which then owns
    // them, when addLayout attaches it below.
    auto* name_layout = new QVBoxLayout;
    name_layout->addWidget(new QLabel(QStringLiteral("Shot Name:")));
    m_shot_name_input = new QLineEdit;
    m_shot_name_input->setObjectName(QStringLiteral("shot_name_input"));
    m_shot_name_input->setPlaceholderText(QStringLiteral("(e.g. QRX_00A_01E_scene-description)"));
    // The limit applies to the raw input, so leading and trailing spaces count towards it although
    // submitting trims them.
    m_shot_name_input->setMaxLength(SHOT_NAME_MAX_LENGTH);
    name_layout->addWidget(m_shot_name_input);
    m_char_counter = new QLabel(QStringLiteral("0/50 characters"));
    m_char_counter->setObjectName(QStringLiteral("char_counter"));
    m_char_counter->setStyleSheet(QStringLiteral("font-size: 10px; color: gray;"));
    name_layout->addWidget(m_char_counter);
    layout->addLayout(name_layout);

    auto add_pair = [layout](const QString& label, QWidget* field) {
        layout->addWidget(new QLabel(label));
        layout->addWidget(field);
    };
    auto make_text_edit = [](const QString& object_name, const QString& placeholder) {
        auto* edit = new QTextEdit;
        edit->setObjectName(object_name);
        // Pasted text loses its formatting here, which matches submit_new_shot reading the fields
        // with toPlainText.
        edit->setAcceptRichText(false);
        edit->setPlaceholderText(placeholder);
        edit->setMaximumHeight(80);
        return edit;
    };
    m_section_input = new QLineEdit;
    m_section_input->setObjectName(QStringLiteral("section_input"));
    m_section_input->setPlaceholderText(QStringLiteral("e.g., Castle Scene"));
    m_description_input = make_text_edit(QStringLiteral("description_input"),
                                         QStringLiteral("Brief description of the shot for your reference"));
    m_image_prompt_input = make_text_edit(QStringLiteral("image_prompt_input"),
                                          QStringLiteral("This will be used for base image prompt for this shot"));
    m_colour_scheme_input = new QLineEdit;
    m_colour_scheme_input->setObjectName(QStringLiteral("colour_scheme_input"));
    m_colour_scheme_input->setPlaceholderText(
        QStringLiteral("60:30:10 ratio e.g, Deep Blue, Warm Gold, Charcoal Gray"));
    m_video_prompt_input = make_text_edit(QStringLiteral("video_prompt_input"),
                                          QStringLiteral("This will be used for the video prompt for this shot"));
    add_pair(QStringLiteral("Section:"), m_section_input);
    add_pair(QStringLiteral("Description:"), m_description_input);
    add_pair(QStringLiteral("Image Prompt:"), m_image_prompt_input);
    add_pair(QStringLiteral("Colour Scheme Image:"), m_colour_scheme_input);
    add_pair(QStringLiteral("Video Prompt:"), m_video_prompt_input);

    auto* buttons = new QHBoxLayout;
    m_submit_button = new QPushButton(QStringLiteral("Add Shot"));
    m_submit_button->setObjectName(QStringLiteral("submit_button"));
    m_submit_button->setStyleSheet(QStringLiteral("QPushButton { background-color: #4CAF50; color: white; }"));
    m_cancel_button = new QPushButton(QStringLiteral("Cancel"));
    m_cancel_button->setObjectName(QStringLiteral("cancel_button"));
    buttons->addWidget(m_submit_button);
    buttons->addWidget(m_cancel_button);
    layout->addLayout(buttons);

    auto* order_row = new QHBoxLayout;
    order_row->addWidget(new QLabel(QStringLiteral("Order Number:")));
    m_order_input = new QLineEdit;
    m_order_input->setObjectName(QStringLiteral("order_input"));
    m_order_input->setReadOnly(true);
    order_row->addWidget(m_order_input);
    layout->addLayout(order_row);

    // Has to agree with the radio preselected above, because the toggled signals are connected
    // only afterwards and no update runs for the initial state. With a reference shot at order 4
    // the dialog opens on "After" and shows 5.
    m_order_number = m_is_first_shot ? 1 : m_selected_order + 1;
    m_order_input->setText(QString::number(m_order_number));

    if (!m_is_first_shot) {
        // One click toggles both radios, so the slot runs twice. It reads the radio state instead
        // of a signal argument, and both runs give the same number.
        connect(m_before_radio, &QRadioButton::toggled, this, &AddShotDialog::update_order_number);
        connect(m_after_radio, &QRadioButton::toggled, this, &AddShotDialog::update_order_number);
    }
    connect(m_shot_name_input, &QLineEdit::textChanged, this, &AddShotDialog::update_char_counter);
    connect(m_submit_button, &QPushButton::clicked, this, &AddShotDialog::submit_new_shot);
    connect(m_cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &AddShotDialog::shot_added, this, &AddShotDialog::on_shot_added);
}

bool AddShotDialog::validate_timecode_format(const QString& timecode)
{
    // Two digits are required in each of the four parts: hours 00 to 23, minutes and seconds 00 to
    // 59, the last part 00 to 29. So "23:59:59:29" matches, while "24:00:00:00", "1:00:00:00" and
    // "00:00:00:30" do not. The pattern is static and is built once, on the first call.
    static const QRegularExpression pattern(QStringLiteral("^([0-1][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]:[0-2][0-9]$"));
    return pattern.match(timecode).hasMatch();
}

void AddShotDialog::update_char_counter(const QString& text)
{
    // size() counts UTF-16 units, so a character outside the basic plane, such as most emoji, adds
    // 2.
    m_char_counter->setText(QStringLiteral("%1/50 characters").arg(text.size()));
}

void AddShotDialog::update_order_number()
{
    // "Before" takes over the reference shot's own number and "After" the next one: for a
    // reference at order 4 that is 4 or 5.
    m_order_number = (m_after_radio && m_after_radio->isChecked()) ? m_selected_order + 1 : m_selected_order;
    m_order_input->setText(QString::number(m_order_number));
}

void AddShotDialog::on_shot_added() {}

void AddShotDialog::submit_new_shot()
{
    // Trimming comes before the check, so a name of spaces alone is refused. The trimmed name is
    // also the one stored and reported; the other fields are passed on as typed and may be empty.
    const QString name = m_shot_name_input->text().trimmed();
    if (name.isEmpty()) {
        core::dialogs::warning(this, QStringLiteral("Validation Error"), QStringLiteral("Please enter a shot name."));
        return;
    }
    core::NewShotFields fields;
    fields.shot_name = name;
    fields.section = m_section_input->text();
    fields.description = m_description_input->toPlainText();
    fields.image_prompt = m_image_prompt_input->toPlainText();
    fields.colour_scheme_image = m_colour_scheme_input->text();
    fields.video_prompt = m_video_prompt_input->toPlainText();

    core::ShotPlacement placement = core::ShotPlacement::First;
    // First-shot mode keeps ShotPlacement::First and must not reach the radios, which do not exist
    // there.
    if (!m_is_first_shot) {
        placement = m_after_radio->isChecked() ? core::ShotPlacement::After : core::ShotPlacement::Before;
    }
    // One local copy serves both the insert and the success message, so the two name the same
    // position.
    const qint64 new_order = m_order_number;
    const core::InsertShotResult result =
        core::insert_new_shot(m_project_path, m_db_path, fields, placement, m_selected_order, new_order);
    // Neither shot_added nor accept() is reached on this path, so the user can correct the entries
    // and submit again.
    if (!result.ok) {
        const QString message = QString(QStringLiteral("Error adding new shot: ") + result.error);
        const QString project_path = m_project_path; // the dialog may go while the box is open
        show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"), message);
        log_creation_error(project_path, message);
        return;
    }
    // Directly connected slots run inside this emit, before the success box opens and while the
    // dialog is still up, so a listener can already reload its shots behind the message.
    emit shot_added();
    const QPointer<AddShotDialog> alive(this);
    show_plain_message(
        this, QMessageBox::Information, QStringLiteral("Success"),
        QStringLiteral("Successfully added new shot '%1' at position %2.").arg(name, QString::number(new_order)));
    if (alive) { // the dialog may have gone with its parent while the box was open
        accept();
    }
}

} // namespace shots
