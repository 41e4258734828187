#include "storyboard/images/AddImageTakeDialog.h"

#include "core/base/console.h"
#include "core/base/database.h"
#include "core/store/placeholder_takes.h"
#include "core/store/shot_records.h"
#include "core/store/shot_store.h"
#include "core/store/take_numbering.h"

#include <QDir>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <stdexcept>

namespace storyboard
{

AddImageTakeDialog::AddImageTakeDialog(const QString& shot_name, std::optional<qint64> shot_id,
                                       const QString& project_path, QWidget* parent)
    : QDialog(parent)
    , m_shot_name(shot_name)
    , m_shot_id(shot_id)
    , m_project_path(project_path)
    , m_db_path(core::project_db_path(project_path))
{
    setWindowTitle(QStringLiteral("Add New Image Takes - ") + shot_name);
    setModal(true);
    resize(400, 200);
    setup_ui();
}

void AddImageTakeDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(QStringLiteral("Add New Image Takes for ") + m_shot_name, this);
    header->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    header->setTextFormat(Qt::PlainText);
    layout->addWidget(header);

    auto* explanation = new QLabel(QStringLiteral("Enter the number of new image takes to add. Each take will include "
                                                  "a base image file (.png)."),
                                   this);
    explanation->setWordWrap(true);
    layout->addWidget(explanation);

    auto* count_row = new QHBoxLayout();
    count_row->addWidget(new QLabel(QStringLiteral("Number of new takes:"), this));
    m_number_input = new QSpinBox(this);
    m_number_input->setRange(1, 100);
    m_number_input->setValue(1);
    count_row->addWidget(m_number_input);
    layout->addLayout(count_row);

    m_status_label = new QLabel(this);
    m_status_label->setWordWrap(true);
    m_status_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_status_label);

    auto* buttons = new QHBoxLayout();
    m_add_button = new QPushButton(QStringLiteral("Add Takes"), this);
    connect(m_add_button, &QPushButton::clicked, this, &AddImageTakeDialog::add_new_takes);
    m_cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    connect(m_cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_add_button);
    buttons->addWidget(m_cancel_button);
    layout->addLayout(buttons);
}

void AddImageTakeDialog::set_status(const QString& text)
{
    m_status_label->setText(text);
}

void AddImageTakeDialog::add_new_takes()
{
    try {
        const int count = m_number_input->value();
        if (!validate_shot_exists()) {
            return;
        }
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
        set_status(QStringLiteral("✅ Image takes added successfully!"));
        // The takes exist: a second press would add another batch.
        m_add_button->setEnabled(false);
        QTimer::singleShot(ADD_IMAGE_TAKES_ACCEPT_DELAY.ms(), this, &QDialog::accept);
    } catch (const std::exception& e) {
        const QString error = QString::fromUtf8(e.what());
        set_status(QStringLiteral("❌ Error adding image takes: ") + error);
        core::console(QStringLiteral("Error adding image takes: ") + error);
    }
}

bool AddImageTakeDialog::validate_shot_exists()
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

std::optional<int> AddImageTakeDialog::get_latest_take_number()
{
    if (!m_shot_id) {
        set_status(QStringLiteral("❌ Could not determine shot ID for querying"));
        return 0;
    }
    try {
        auto db = core::open_reader(m_db_path);
        // Every row of the shot's base images holds its number, its file there or not, and so does
        // every numbered base image in the shot's folder.
        return core::latest_take_number(*db, m_project_path, *m_shot_id, core::TakeKind::BaseImage);
    } catch (const std::exception& e) {
        set_status(QStringLiteral("❌ Error getting latest take number: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

bool AddImageTakeDialog::create_takes(const std::vector<int>& numbers)
{
    if (!m_shot_id) {
        set_status(QStringLiteral("❌ Could not determine shot ID for folder creation"));
        return false;
    }
    std::vector<core::PlaceholderTake> takes;
    for (const int number : numbers) {
        takes.push_back(core::numbered_take(QLatin1String(core::TAKE_BASE_IMAGE), number));
    }
    const core::PlaceholderWrite write = core::write_placeholder_takes(m_project_path, *m_shot_id, takes);
    if (!write.ok) {
        set_status(QStringLiteral("❌ ") + write.error);
        return false;
    }
    const QString folder = QDir(m_project_path).filePath(QStringLiteral("media/%1").arg(*m_shot_id));
    for (const core::PlaceholderTake& take : takes) {
        core::console(QStringLiteral("Created image file: ") + QDir::toNativeSeparators(QDir(folder).filePath(take.file_name)));
    }
    return true;
}

} // namespace storyboard
