#include "storyboard/videos/AddTakeDialog.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/store/placeholder_takes.h"
#include "core/store/shot_records.h"
#include "core/store/shot_store.h"
#include "shots/creation/take_numbering.h"

#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <SQLiteCpp/SQLiteCpp.h>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace storyboard
{
namespace
{

QString video_file_name(int number)
{
    return QStringLiteral("video_") + shots::take_number_text(number) + QStringLiteral(".mp4");
}

QString workflow_file_name(int number)
{
    return QStringLiteral("video_") + shots::take_number_text(number) + QStringLiteral(".png");
}

// The highest number that a video_<NN> entry of the shot's folder carries (any extension, any
// letter case, placeholders and files without a row included); 0 for a missing folder.
int highest_number_in_folder(const QString& folder)
{
    int latest = 0;
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name.startsWith(QLatin1String("video_"), Qt::CaseInsensitive)) {
            latest = std::max(latest, shots::take_number_of_file(name).value_or(0));
        }
    }
    return latest;
}

} // namespace

AddTakeDialog::AddTakeDialog(const QString& shot_name, std::optional<qint64> shot_id, const QString& project_path,
                             QWidget* parent)
    : QDialog(parent)
    , m_shot_name(shot_name)
    , m_shot_id(shot_id)
    , m_project_path(project_path)
    , m_db_path(core::project_db_path(project_path))
{
    setWindowTitle(QStringLiteral("Add New Takes - ") + shot_name);
    setModal(true);
    resize(400, 200);
    setup_ui();
}

void AddTakeDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Add New Takes for ") + m_shot_name, this);
    title->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    title->setTextFormat(Qt::PlainText);
    title->setObjectName(QStringLiteral("title_label"));
    layout->addWidget(title);

    auto* explanation = new QLabel(QStringLiteral("Enter the number of new takes to add. Each take will include both a "
                                                  "base image and final video file."),
                                   this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    auto* count_row = new QHBoxLayout();
    count_row->addWidget(new QLabel(QStringLiteral("Number of new takes:"), this));
    m_number_input = new QSpinBox(this);
    m_number_input->setObjectName(QStringLiteral("number_input"));
    m_number_input->setRange(1, 100);
    m_number_input->setValue(1);
    count_row->addWidget(m_number_input);
    layout->addLayout(count_row);

    m_status_label = new QLabel(this);
    m_status_label->setObjectName(QStringLiteral("status_label"));
    m_status_label->setWordWrap(true);
    m_status_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_status_label);

    auto* buttons = new QHBoxLayout();
    m_add_button = new QPushButton(QStringLiteral("Add Takes"), this);
    m_add_button->setObjectName(QStringLiteral("add_button"));
    connect(m_add_button, &QPushButton::clicked, this, &AddTakeDialog::add_new_takes);
    m_cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel_button->setObjectName(QStringLiteral("cancel_button"));
    connect(m_cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_add_button);
    buttons->addWidget(m_cancel_button);
    layout->addLayout(buttons);
}

void AddTakeDialog::set_status(const QString& text)
{
    m_status_label->setText(text);
}

void AddTakeDialog::add_new_takes()
{
    try {
        const int count = m_number_input->value();
        if (!validate_shot_exists()) {
            return;
        }
        // The numbers are fixed here, before any file is made, and serve the files and the rows.
        const std::optional<int> latest = get_latest_take_number();
        if (!latest) {
            return;
        }
        std::vector<int> numbers;
        for (int i = 1; i <= count; ++i) {
            numbers.push_back(*latest + i);
        }
        if (!create_takes(numbers)) {
            return;
        }
        set_status(QStringLiteral("✅ Takes added successfully!"));
        // The takes exist: a second press would add another batch.
        m_add_button->setEnabled(false);
        QTimer::singleShot(ADD_VIDEO_TAKES_ACCEPT_DELAY.ms(), this, &QDialog::accept);
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        set_status(QStringLiteral("❌ Error adding takes: ") + error);
        core::console(QStringLiteral("Error adding takes: ") + error);
    }
}

bool AddTakeDialog::validate_shot_exists()
{
    if (m_shot_id) {
        QString error;
        if (core::read_shot(m_db_path, *m_shot_id, &error)) {
            return true;
        }
        if (!error.isEmpty()) {
            set_status(QStringLiteral("❌ Database error: ") + error);
            return false;
        }
    }
    set_status(QStringLiteral("❌ Shot '%1' not found in database").arg(m_shot_name));
    return false;
}

std::optional<int> AddTakeDialog::get_latest_take_number()
{
    if (!m_shot_id) {
        set_status(QStringLiteral("❌ Could not determine shot ID for querying"));
        return std::nullopt;
    }
    try {
        QString error;
        auto db = core::open_database(m_db_path, core::DbOpen::ReadOnly, &error);
        if (!db) {
            throw std::runtime_error(error.toStdString());
        }
        SQLite::Statement query(*db, "SELECT file_path FROM takes WHERE shot_id = ? AND take_type = 'final_video'");
        query.bind(1, static_cast<int64_t>(*m_shot_id));
        int latest = 0;
        while (query.executeStep()) {
            if (!query.getColumn(0).isNull()) {
                // A row holds its number whether its file is there or not.
                latest = std::max(latest, shots::take_number_of_file(core::column_text(query.getColumn(0))).value_or(0));
            }
        }
        const QString folder = QDir(m_project_path).filePath(QStringLiteral("media/%1").arg(*m_shot_id));
        return std::max(latest, highest_number_in_folder(folder));
    } catch (const std::exception& e) {
        set_status(QStringLiteral("❌ Error getting latest take numbers: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

bool AddTakeDialog::create_takes(const std::vector<int>& numbers)
{
    if (!m_shot_id) {
        set_status(QStringLiteral("❌ Could not determine shot ID for folder creation"));
        return false;
    }
    std::vector<core::PlaceholderTake> takes;
    for (const int number : numbers) {
        const QString video = video_file_name(number);
        // The video row's id is named after the file name with its dots replaced, the workflow
        // row's after the image's stem (the creator's default).
        takes.push_back({video, QLatin1String(core::TAKE_FINAL_VIDEO), false, QString(video).replace(QLatin1Char('.'), QLatin1Char('_'))});
        takes.push_back({workflow_file_name(number), QLatin1String(core::TAKE_VIDEO_WORKFLOW), false, QString()});
    }
    const core::PlaceholderWrite write = core::write_placeholder_takes(m_project_path, *m_shot_id, takes);
    if (!write.ok) {
        set_status(QStringLiteral("❌ ") + write.error);
        return false;
    }
    const QString folder = QDir(m_project_path).filePath(QStringLiteral("media/%1").arg(*m_shot_id));
    for (const int number : numbers) {
        core::console(QStringLiteral("Created media file: ") + QDir::toNativeSeparators(QDir(folder).filePath(video_file_name(number))));
    }
    return true;
}

} // namespace storyboard
