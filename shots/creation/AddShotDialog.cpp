#include "shots/creation/AddShotDialog.h"

#include "core/base/clock.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "core/base/safe_paths.h"
#include "core/lock/own_write_check.h"
#include "core/store/ShotNameMapping.h"
#include "shots/creation/creation_log.h"
#include "shots/creation/placeholder_files.h"
#include "shots/creation/plain_message.h"
#include "shots/creation/take_numbering.h"

#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>

#include <SQLiteCpp/SQLiteCpp.h>

#include <stdexcept>

namespace shots
{

namespace
{

constexpr int SHOT_NAME_MAX_LENGTH = 50;

struct PlaceholderTake
{
    const char* file;
    const char* take_type;
    int starred;
};

constexpr PlaceholderTake FIRST_TAKES[] = {
    {"base_01.png", "base_image", 1},
    {"video_01.mp4", "final_video", 0},
    {"video_01.png", "video_workflow", 0},
};

QString or_default(const QString& text, const QString& fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// Raised inside the insertion so that one handler rolls back and cleans up.
struct InsertFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const QString& text)
{
    throw InsertFailure(text.toStdString());
}

// media/<shot_id>/ with its three placeholder files; what this call made is recorded.
QString make_first_take_files(const QString& project_path, qint64 shot_id, CreatedMedia& created)
{
    const QString media = QDir(project_path).filePath(QStringLiteral("media"));
    const QString folder = QDir(media).filePath(QString::number(shot_id));
    if (!QFileInfo(media).isDir()) {
        fail(QStringLiteral("No such file or directory: '%1'").arg(QDir::toNativeSeparators(folder)));
    }
    if (!core::is_inside(project_path, media)) {
        fail(QStringLiteral("The media folder lies outside the project: %1").arg(media));
    }
    // A folder left behind under the new id is used as it is, but never through a symbolic link:
    // the placeholders would be written wherever it points.
    if (QFileInfo(folder).isSymLink()) {
        fail(QStringLiteral("Cannot create folder '%1': a symbolic link stands in its place")
                 .arg(QDir::toNativeSeparators(folder)));
    }
    if (!QFileInfo(folder).isDir()) {
        if (QFileInfo(folder).exists() || !QDir(media).mkdir(QString::number(shot_id))) {
            fail(QStringLiteral("Cannot create folder '%1'").arg(QDir::toNativeSeparators(folder)));
        }
        created.add_folder(folder);
    }
    for (const PlaceholderTake& take : FIRST_TAKES) {
        const QString path = QDir(folder).filePath(QLatin1String(take.file));
        bool made = false;
        QString error;
        if (!ensure_placeholder_file(path, &made, &error)) {
            fail(QStringLiteral("Cannot create file '%1': %2").arg(QDir::toNativeSeparators(path), error));
        }
        if (made) {
            created.add_file(path);
        }
    }
    return folder;
}

} // namespace

InsertShotResult insert_new_shot(const QString& project_path, const QString& db_path, const NewShotFields& fields,
                                 ShotPlacement placement, qint64 selected_order, qint64 new_order)
{
    InsertShotResult result;
    const QString name = fields.shot_name.trimmed();
    if (name.isEmpty()) {
        result.error = QStringLiteral("Please enter a shot name.");
        return result;
    }
    QString lock_error;
    if (!core::check_own_write(project_path, &lock_error)) {
        result.error = lock_error;
        return result;
    }
    const QString section = or_default(fields.section, QStringLiteral("Section X"));
    const QString description = or_default(fields.description, QString(QStringLiteral("Description for ") + name));
    const QString image_prompt =
        or_default(fields.image_prompt, QString(QStringLiteral("Image prompt for base image for ") + name));
    const QString colour = or_default(fields.colour_scheme_image, QStringLiteral("Add a 60:30:10 ratio color scheme"));
    const QString video_prompt = or_default(fields.video_prompt, QString(QStringLiteral("Video prompt for ") + name));

    QString open_error;
    auto db = core::open_database(db_path, core::DbOpen::ReadWrite, &open_error);
    if (!db) {
        result.error = open_error;
        return result;
    }
    CreatedMedia created;
    try {
        SQLite::Transaction transaction(*db);
        if (placement != ShotPlacement::First) {
            SQLite::Statement shift(*db, placement == ShotPlacement::After
                                             ? "UPDATE shots SET order_number = order_number + 1 WHERE order_number > ?"
                                             : "UPDATE shots SET order_number = order_number + 1 WHERE order_number >= ?");
            shift.bind(1, static_cast<int64_t>(selected_order));
            shift.exec();
        }
        SQLite::Statement insert(*db, "INSERT INTO shots (order_number, shot_name, section, description, image_prompt, "
                                      "colour_scheme_image, video_prompt, created_date, time_of_day, location, country, "
                                      "year) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        insert.bind(1, static_cast<int64_t>(new_order));
        core::bind_text(insert, 2, name);
        core::bind_text(insert, 3, section);
        core::bind_text(insert, 4, description);
        core::bind_text(insert, 5, image_prompt);
        core::bind_text(insert, 6, colour);
        core::bind_text(insert, 7, video_prompt);
        core::bind_text(insert, 8, core::clock::utc_iso_micros());
        core::bind_text(insert, 9, QStringLiteral("default time of day"));
        core::bind_text(insert, 10, QStringLiteral("default location"));
        core::bind_text(insert, 11, QStringLiteral("default country"));
        core::bind_text(insert, 12, QStringLiteral("default year"));
        insert.exec();
        const qint64 shot_id = db->getLastInsertRowid();

        make_first_take_files(project_path, shot_id, created);

        SQLite::Statement take(*db, "INSERT OR REPLACE INTO takes (take_id, shot_id, take_type, file_path, starred, "
                                    "created_date) VALUES (?, ?, ?, ?, ?, ?)");
        for (const PlaceholderTake& placeholder : FIRST_TAKES) {
            const QString file = QLatin1String(placeholder.file);
            const QString take_type = QLatin1String(placeholder.take_type);
            take.reset();
            core::bind_text(take, 1, generate_uuid_take_id(shot_id, take_type, QFileInfo(file).completeBaseName()));
            take.bind(2, static_cast<int64_t>(shot_id));
            core::bind_text(take, 3, take_type);
            core::bind_text(take, 4, QStringLiteral("media/%1/%2").arg(shot_id).arg(file));
            take.bind(5, placeholder.starred);
            core::bind_text(take, 6, core::clock::utc_iso_micros());
            take.exec();
        }
        transaction.commit();
        result.shot_id = shot_id;
    } catch (const std::exception& e) {
        // The transaction has rolled back; take back the folder and files made for the discarded row.
        created.remove_all();
        result.error = QString::fromUtf8(e.what());
        return result;
    }
    db.reset();
    // The mapping follows the committed row; a failure there is printed by the mapping itself.
    core::ShotNameMapping(project_path).update_mapping(result.shot_id, name);
    result.ok = true;
    return result;
}

AddShotDialog::AddShotDialog(const QString& selected_shot_name, qint64 selected_order, const QString& project_path,
                             const QString& db_path, QWidget* parent, bool is_first_shot)
    : QDialog(parent)
    , m_selected_shot_name(selected_shot_name)
    , m_selected_order(selected_order)
    , m_project_path(project_path)
    , m_db_path(db_path)
    , m_is_first_shot(is_first_shot)
{
    setWindowTitle(is_first_shot ? QStringLiteral("Add First Shot") : QStringLiteral("Add New Shot"));
    setMinimumWidth(600);
    setup_ui();
}

void AddShotDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);

    auto* header = new QLabel(m_is_first_shot ? QStringLiteral("Add First Shot") : QStringLiteral("Add New Shot"));
    header->setObjectName(QStringLiteral("header_label"));
    header->setStyleSheet(m_is_first_shot
                              ? QStringLiteral("font-size: 16px; font-weight: bold; margin-bottom: 10px; color: #4CAF50;")
                              : QStringLiteral("font-size: 16px; font-weight: bold; margin-bottom: 10px;"));
    layout->addWidget(header);

    QLabel* info = nullptr;
    if (m_is_first_shot) {
        info = new QLabel(
            QStringLiteral("This will be the first shot in your project. It will be assigned order number 1."));
        info->setStyleSheet(QStringLiteral("color: #4CAF50; font-style: italic;"));
    } else {
        info = new QLabel(QStringLiteral("Selected reference shot: %1 (Order: %2)")
                              .arg(m_selected_shot_name, QString::number(m_selected_order)));
        info->setTextFormat(Qt::PlainText);
    }
    info->setObjectName(QStringLiteral("reference_label"));
    info->setWordWrap(true);
    layout->addWidget(info);

    if (!m_is_first_shot) {
        auto* position = new QGroupBox(QStringLiteral("Position"));
        position->setObjectName(QStringLiteral("position_group"));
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

    auto* name_layout = new QVBoxLayout;
    name_layout->addWidget(new QLabel(QStringLiteral("Shot Name:")));
    m_shot_name_input = new QLineEdit;
    m_shot_name_input->setObjectName(QStringLiteral("shot_name_input"));
    m_shot_name_input->setPlaceholderText(QStringLiteral("(e.g. QRX_00A_01E_scene-description)"));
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
    m_colour_scheme_input->setPlaceholderText(QStringLiteral("60:30:10 ratio e.g, Deep Blue, Warm Gold, Charcoal Gray"));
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

    m_order_number = m_is_first_shot ? 1 : m_selected_order + 1;
    m_order_input->setText(QString::number(m_order_number));

    if (!m_is_first_shot) {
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
    static const QRegularExpression pattern(
        QStringLiteral("^([0-1][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]:[0-2][0-9]$"));
    return pattern.match(timecode).hasMatch();
}

void AddShotDialog::update_char_counter(const QString& text)
{
    m_char_counter->setText(QStringLiteral("%1/50 characters").arg(text.size()));
}

void AddShotDialog::update_order_number()
{
    m_order_number = (m_after_radio && m_after_radio->isChecked()) ? m_selected_order + 1 : m_selected_order;
    m_order_input->setText(QString::number(m_order_number));
}

void AddShotDialog::on_shot_added() {}

void AddShotDialog::submit_new_shot()
{
    const QString name = m_shot_name_input->text().trimmed();
    if (name.isEmpty()) {
        core::dialogs::warning(this, QStringLiteral("Validation Error"), QStringLiteral("Please enter a shot name."));
        return;
    }
    NewShotFields fields;
    fields.shot_name = name;
    fields.section = m_section_input->text();
    fields.description = m_description_input->toPlainText();
    fields.image_prompt = m_image_prompt_input->toPlainText();
    fields.colour_scheme_image = m_colour_scheme_input->text();
    fields.video_prompt = m_video_prompt_input->toPlainText();

    ShotPlacement placement = ShotPlacement::First;
    if (!m_is_first_shot) {
        placement = m_after_radio->isChecked() ? ShotPlacement::After : ShotPlacement::Before;
    }
    const qint64 new_order = m_order_number;
    const InsertShotResult result =
        insert_new_shot(m_project_path, m_db_path, fields, placement, m_selected_order, new_order);
    if (!result.ok) {
        const QString message = QString(QStringLiteral("Error adding new shot: ") + result.error);
        show_plain_message(this, QMessageBox::Critical, QStringLiteral("Error"), message);
        log_creation_error(m_project_path, message);
        return;
    }
    emit shot_added();
    show_plain_message(this, QMessageBox::Information, QStringLiteral("Success"),
                       QStringLiteral("Successfully added new shot '%1' at position %2.").arg(name, QString::number(new_order)));
    accept();
}

} // namespace shots
