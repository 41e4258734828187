/*
 * Lets the user choose a video and a PNG and copies them over the files of an existing take. The
 * constructor builds the widgets and then settles the target path; every choice is validated, and
 * the copy button is enabled only while both files pass. Its handler checks the target folder,
 * copies the video and then the PNG, tries to record the PNG in the database, clears cached files
 * and accepts the dialog after a delay. A failed copy ends the run with a status text, whereas
 * failures in the database or cache step reach only the console.
 */
#include "storyboard/videos/VideoReplaceDialog.h"

#include "core/base/clock.h"
#include "core/base/console.h"
#include "core/base/database.h"
#include "core/base/dialogs.h"
#include "core/base/error_text.h"
#include "core/base/file_copy.h"
#include "core/base/safe_paths.h"
#include "core/base/take_id.h"
#include "core/lock/own_write_check.h"
#include "core/media/png_chunks.h"
#include "core/media/video_thumbnails.h"
#include "core/store/shot_records.h"
#include "core/store/shot_store.h"
#include "core/store/take_store.h"
#include "core/store/write_access.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <SQLiteCpp/SQLiteCpp.h>

#include <exception>
#include <stdexcept>

namespace storyboard
{
namespace
{

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The common way out for failures in this dialog: the catch block of the calling step turns the
// exception into a status text or a console line. Being noreturn, it also lets a function that
// returns a value end with a call to it.
[[noreturn]] void fail(const QString& text)
{
    throw std::runtime_error(text.toStdString());
}

// The file's path below `folder` (cleaned texts compared by whole components), or no value.
std::optional<QString> relative_below(const QString& folder, const QString& path)
{
    const QString root = QDir::cleanPath(QDir(folder).absolutePath());
    // A relative path is taken as lying below the root, and cleanPath folds ".." away before the
    // comparison. With the root /p/media, /p/media/7/video_01.mp4 gives 7/video_01.mp4, while
    // /p/media/../x gives no value. The slash added to the root keeps /p/media2 from matching, and
    // the root itself gives no value either. Links are not resolved here.
    const QString clean = QDir::cleanPath(QDir(root).absoluteFilePath(path));
    if (!clean.startsWith(root + QLatin1Char('/'))) {
        return std::nullopt;
    }
    return clean.mid(root.size() + 1);
}

// Names the PNG that stands beside a video, replacing only the last suffix: "video_02.mp4" gives
// "video_02.png" in the same folder. A name without a suffix gets ".png" appended.
QString with_png_extension(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString name = suffix.isEmpty() ? info.fileName() : info.fileName().chopped(suffix.size() + 1);
    return QDir(info.path()).filePath(name + QStringLiteral(".png"));
}

// Also true for a link whose target is gone, which QFileInfo::exists() alone reports as absent.
bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

// A null record is replaced by an empty one, so the other methods can use m_vid_info without
// testing it. setup_ui must come before determine_target_file, which reports its failures in the
// status label.
VideoReplaceDialog::VideoReplaceDialog(QWidget* parent, std::shared_ptr<VideoTakeItem> vid_info,
                                       const QString& project_path, const QString& db_path)
    : QDialog(parent), m_vid_info(vid_info ? std::move(vid_info) : std::make_shared<VideoTakeItem>()),
      m_project_path(project_path), m_db_path(db_path)
{
    setWindowTitle(QStringLiteral("Replace Video"));
    setModal(true);
    resize(700, 500);
    setup_ui();
    determine_target_file();
}

void VideoReplaceDialog::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    const QString name = m_vid_info->filename.isEmpty() ? QStringLiteral("unknown") : m_vid_info->filename;
    auto* title = new QLabel(QStringLiteral("Replace video for ") + name, this);
    title->setFont(QFont(QStringLiteral("Arial"), 12, QFont::Bold));
    // The title contains a file name; plain text keeps a name that looks like markup from being
    // rendered as rich text. The path and status labels are set the same way.
    title->setTextFormat(Qt::PlainText);
    layout->addWidget(title);

    auto* requirements = new QLabel(QStringLiteral("📋 REQUIREMENTS: You MUST select BOTH a video file (.MP4, .WebM, "
                                                   ".MKV, .GIF)  AND a PNG thumbnail file."),
                                    this);
    requirements->setObjectName(QStringLiteral("requirements_label"));
    requirements->setWordWrap(true);
    layout->addWidget(requirements);

    auto* group = new QGroupBox(QStringLiteral("Select Files to Replace"), this);
    auto* group_layout = new QVBoxLayout(group);
    // Builds one row of the group. The label and the button are passed as references to the member
    // pointers, so the lambda fills the members themselves; is_video is copied into the click
    // handler because the click comes after this function has returned.
    const auto file_row = [this, group, group_layout](const QString& caption, const char* label_name, QLabel*& label,
                                                      QPushButton*& browse, bool is_video) {
        auto* row = new QHBoxLayout();
        row->addWidget(new QLabel(caption, group));
        label = new QLabel(QStringLiteral("No file selected"), group);
        label->setObjectName(QString::fromLatin1(label_name));
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        row->addWidget(label, 1);
        browse = new QPushButton(QStringLiteral("Browse..."), group);
        connect(browse, &QPushButton::clicked, this, [this, is_video] { select_file(is_video); });
        row->addWidget(browse);
        group_layout->addLayout(row);
    };
    file_row(QStringLiteral("Video file:"), "video_path_label", m_video_path_label, m_video_browse_btn, true);
    file_row(QStringLiteral("PNG thumbnail:"), "png_path_label", m_png_path_label, m_png_browse_btn, false);
    layout->addWidget(group);

    m_status_label = new QLabel(this);
    m_status_label->setObjectName(QStringLiteral("status_label"));
    m_status_label->setWordWrap(true);
    m_status_label->setTextFormat(Qt::PlainText);
    layout->addWidget(m_status_label);
    layout->addStretch(1); // the rows stay together at the top, the buttons at the bottom

    auto* buttons = new QHBoxLayout();
    // "&&" shows one ampersand (a single one would mark a shortcut letter).
    m_replace_btn = new QPushButton(QStringLiteral("Copy && Overwrite"), this);
    m_replace_btn->setObjectName(QStringLiteral("replace_btn"));
    // Stays disabled until validate_selection has accepted both files.
    m_replace_btn->setEnabled(false);
    connect(m_replace_btn, &QPushButton::clicked, this, &VideoReplaceDialog::perform_replacement);
    m_cancel_btn = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel_btn->setObjectName(QStringLiteral("cancel_btn"));
    connect(m_cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(m_replace_btn);
    buttons->addWidget(m_cancel_btn);
    layout->addLayout(buttons);
}

void VideoReplaceDialog::set_status(const QString& text)
{
    m_status_label->setText(text);
}

QString VideoReplaceDialog::shot_folder_name() const
{
    return m_vid_info->shot_name.value_or(QStringLiteral("unknown"));
}

// The folder both targets must lie in. The shot id decides when there is one, so shot 7 gives
// media/7 below the project; otherwise the shot name is used, which determine_target_file has
// filled in by then.
QString VideoReplaceDialog::expected_shot_folder() const
{
    const QString folder = m_vid_info->shot_id ? QString::number(*m_vid_info->shot_id) : shot_folder_name();
    return QDir::cleanPath(QDir(m_project_path).absoluteFilePath(QStringLiteral("media/") + folder));
}

// First makes sure the record has a shot name, then looks for the file to overwrite. When the
// original is missing or an exception is thrown, m_target_mp4 stays without a value and
// perform_replacement refuses to run.
void VideoReplaceDialog::determine_target_file()
{
    try {
        QString name = m_vid_info->shot_name.value_or(QString());
        if (name.isEmpty()) {
            const QString full = m_vid_info->full_path;
            if (!full.isEmpty() && exists(full)) {
                if (const std::optional<QString> relative =
                        relative_below(QDir(m_project_path).filePath(QStringLiteral("media")), full)) {
                    // The first folder below media serves as the name: media/7/video_02.mp4 gives
                    // "7".
                    name = relative->section(QLatin1Char('/'), 0, 0);
                } else {
                    // For a file outside media the name comes from the file itself, up to the
                    // first underscore: "intro_take.mp4" gives "intro", and "intro.mp4" gives
                    // "intro" as well.
                    const QString stem = QFileInfo(full).completeBaseName();
                    name = stem.contains(QLatin1Char('_')) ? stem.section(QLatin1Char('_'), 0, 0) : stem;
                }
            }
            if (name.isEmpty()) {
                name = QStringLiteral("unknown");
            }
        }
        // The record is shared with the caller, so the name found here shows up in the caller's
        // take too. From here on shot_folder_name returns this value.
        m_vid_info->shot_name = name;

        const QString original = m_vid_info->full_path;
        if (original.isEmpty() || !exists(original)) {
            set_status(QStringLiteral("❌ Original video not found: ") + native(original));
            return;
        }
        const QFileInfo info(original);
        // Takes the digits before ".mp4" as text, so leading zeros survive: "video_02.mp4" gives
        // "02". The underscore is optional, so "video02.mp4" gives "02" too.
        static const QRegularExpression take_pattern(QStringLiteral("(video(?:_mask|_swap)?)(?:_)?(\\d+)\\.mp4$"),
                                                     QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = take_pattern.match(info.fileName());
        const QString number = match.hasMatch() ? match.captured(2) : QStringLiteral("01");
        const QDir folder(info.path());
        for (const char* prefix : {"video_", "video_mask_", "video_swap_"}) {
            const QString candidate = folder.filePath(QString::fromLatin1(prefix) + number + QStringLiteral(".mp4"));
            if (exists(candidate)) {
                m_target_mp4 = candidate;
                core::console(QStringLiteral("Found existing target file: ") + native(candidate));
                return;
            }
        }
        // None of the underscored names exists, so the take's own file is overwritten. This is the
        // case for "video02.mp4" when no video_02.mp4 or its mask or swap form lies beside it.
        m_target_mp4 = original;
        core::console(QStringLiteral("Using original video path as target: ") + native(original));
    } catch (const std::exception& e) {
        const QString error = core::error_text(e);
        set_status(QStringLiteral("❌ Error determining target file: ") + error);
        core::console(QStringLiteral("Error in determine_target_file: ") + error);
    }
}

void VideoReplaceDialog::select_file(bool is_video)
{
    const QString path =
        is_video
            ? core::dialogs::pick_open_file(this, QStringLiteral("Select Video File"), QString(),
                                            QStringLiteral("Video Files (*.mp4 *.webm *.mkv *.gif);;All Files (*)"))
            : core::dialogs::pick_open_file(this, QStringLiteral("Select PNG Thumbnail"), QString(),
                                            QStringLiteral("PNG Files (*.png);;All Files (*)"));
    // An empty path means the file picker was cancelled; the earlier choice, its label and the
    // state of the button stay as they were.
    if (!path.isEmpty()) {
        choose_file(is_video, path);
    }
}

// Stores one choice and validates the pair again, so the button always reflects the latest two
// files, including when a good file is exchanged for a bad one.
void VideoReplaceDialog::choose_file(bool is_video, const QString& path)
{
    if (is_video) {
        m_video_path_label->setText(path);
        m_selected_video = path;
    } else {
        m_png_path_label->setText(path);
        m_selected_png = path;
    }
    validate_selection();
}

// Enables the copy button only if both files pass. Until both are chosen it just keeps the button
// off and leaves the status text alone. Both files are checked on each call, and the PNG's message
// is written after the video's, so it is the one that stays when both are turned down.
void VideoReplaceDialog::validate_selection()
{
    if (!m_selected_video || !m_selected_png) {
        m_replace_btn->setEnabled(false);
        return;
    }
    bool video_ok = false;
    const QFileInfo video(*m_selected_video);
    if (video.exists()) {
        static const QStringList video_types{QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("mkv"),
                                             QStringLiteral("gif")};
        // Only the suffix is compared, in lower case, so "CLIP.MP4" is accepted; the contents of
        // the video are not looked at.
        if (!video_types.contains(video.suffix().toLower())) {
            set_status(QStringLiteral("❌ Invalid video file type. Use MP4, WebM, MKV, or GIF"));
        } else if (video.size() <= 0) {
            set_status(QStringLiteral("❌ Video file is empty"));
        } else {
            video_ok = true;
        }
    }
    bool png_ok = false;
    const QFileInfo png(*m_selected_png);
    if (png.exists()) {
        if (png.suffix().toLower() != QLatin1String("png")) {
            set_status(QStringLiteral("❌ Invalid file type. Select a PNG file"));
        } else if (png.size() <= 0) {
            set_status(QStringLiteral("❌ PNG file is empty"));
        } else {
            QFile file(*m_selected_png);
            if (!file.open(QIODevice::ReadOnly)) {
                set_status(QStringLiteral("❌ Error reading PNG file"));
            } else if (!core::has_png_signature(file)) {
                // The suffix says nothing about the contents: a JPEG renamed to ".png" gets this
                // far and is turned down here by its first bytes.
                set_status(QStringLiteral("❌ Invalid PNG file format"));
            } else {
                png_ok = true;
            }
        }
    }
    m_replace_btn->setEnabled(video_ok && png_ok);
    if (video_ok && png_ok) {
        set_status(QStringLiteral("✅ Files selected and validated successfully"));
    }
}

// Does the replacement in a fixed order: settle the paths, check them, ask for permission to
// write, copy, record, clear caches. Anything thrown on the way lands in the catch block, which
// shows the reason and leaves the dialog open for another try.
void VideoReplaceDialog::perform_replacement()
{
    try {
        if (!m_selected_video || !m_selected_png) {
            set_status(QStringLiteral("❌ Missing required files for replacement"));
            return;
        }
        if (!m_target_mp4) {
            set_status(QStringLiteral("❌ Target file not determined"));
            return;
        }
        const QString target = *m_target_mp4;
        const QString png_target = with_png_extension(target);
        // Both targets must lie in the shot's own folder, links resolved, before anything is written.
        const QString expected = expected_shot_folder();
        // The expected folder may be built from a shot name, and a name with ".." in it would lead
        // out of media. Testing against media as well as against the expected folder covers that
        // case.
        const QString media = QDir(m_project_path).filePath(QStringLiteral("media"));
        for (const QString& path : {target, png_target}) {
            // The third test refuses the shot folder itself: a path that lies inside the folder
            // and also contains it can only be the folder.
            if (!core::is_inside(media, path) || !core::is_inside(expected, path) || core::is_inside(path, expected)) {
                set_status(QStringLiteral("❌ Target file is not in expected shot directory: ") + native(expected));
                return;
            }
        }
        QString refusal;
        // Comes before mkpath, since creating the folder is already a write to the project.
        if (!core::check_own_write(m_project_path, &refusal)) {
            fail(refusal);
        }
        const QString folder = QFileInfo(target).path();
        if (!QDir().mkpath(folder)) {
            fail(QStringLiteral("cannot create the folder ") + native(folder));
        }
        core::console(QStringLiteral("Ensuring target directory exists: ") + native(folder));
        // The bytes are copied as they are under the target's existing name, with no conversion,
        // whichever of the accepted video types was chosen. A failure throws, so the PNG is
        // touched only after the video is in place.
        atomic_replace_file(*m_selected_video, target);
        atomic_replace_file(*m_selected_png, png_target);
        // This step and the next catch their own exceptions. If they fail, the replaced files stay
        // and the dialog still reports success.
        create_workflow_png_database_entry();
        // Must follow the copies: cached data dropped earlier could be built again from the old
        // video before it is replaced.
        clear_caches();
        set_status(QStringLiteral("✅ Video and PNG thumbnail replaced successfully"));
        core::console(QStringLiteral("Successfully replaced files in shot directory: ") + native(folder));
        // The delay leaves the success text on screen for a moment. With the dialog as the timer's
        // context object, the call is dropped if the dialog is destroyed first.
        QTimer::singleShot(REPLACE_ACCEPT_DELAY.ms(), this, &QDialog::accept);
    } catch (const std::exception& e) {
        const QString message = QStringLiteral("❌ Replacement failed: ") + core::error_text(e);
        set_status(message);
        core::console(QStringLiteral("Replacement error: ") + message);
    }
}

// The suffix is kept at the end: "video_02.mp4" gives "video_02.tmp_replacing.mp4", and "clip"
// without a suffix gives "clip.tmp_replacing". The path is used only to find and remove a
// leftover, not as the destination of the copy.
QString VideoReplaceDialog::temporary_path(const QString& target_file)
{
    const QFileInfo info(target_file);
    const QString suffix = info.suffix();
    const QString name =
        suffix.isEmpty()
            ? QString(info.fileName() + QStringLiteral(".tmp_replacing"))
            : QString(info.fileName().chopped(suffix.size() + 1) + QStringLiteral(".tmp_replacing.") + suffix);
    return QDir(info.path()).filePath(name);
}

// Returns true or throws, so callers need not look at the result. After each failed attempt, the
// last one included, the calling thread sleeps for the pause; the exception carries the error of
// the last attempt.
bool VideoReplaceDialog::atomic_replace_file(const QString& source_file, const QString& target_file)
{
    const QString temporary = temporary_path(target_file);
    QString last_failure;
    for (int attempt = 1; attempt <= COPY_ATTEMPTS; ++attempt) {
        // A temporary file left by an earlier run of an older version goes first.
        if (exists(temporary)) {
            QFile::remove(temporary);
        }
        // The copy goes through a temporary file renamed over the target; it carries the chosen
        // bytes only, so the replaced file gets its own modification time.
        QString error;
        if (core::copy_file_atomic(source_file, target_file, core::CopiedMetadata::None, &error)) {
            return true;
        }
        last_failure = error;
        QThread::msleep(static_cast<unsigned long>(REPLACE_RETRY_PAUSE.ms()));
    }
    fail(last_failure);
}

// Finds the shot from the target's place below media, not from the take record. The first folder
// is read as an id if it is all digits, so media/7/video_02.mp4 gives 7 without opening the
// database; any other folder name is looked up as a shot name. No value is returned for a target
// outside media, an unknown name or a failed lookup.
std::optional<qint64> VideoReplaceDialog::_get_shot_id_for_video()
{
    try {
        if (!m_target_mp4) {
            return std::nullopt;
        }
        const std::optional<QString> relative =
            relative_below(QDir(m_project_path).filePath(QStringLiteral("media")), *m_target_mp4);
        if (!relative) {
            return std::nullopt;
        }
        const QString folder = relative->section(QLatin1Char('/'), 0, 0);
        // toLongLong would also accept a sign, so "-7" or "+7" must be kept out here and be
        // treated as names.
        static const QRegularExpression decimal(QStringLiteral("^[0-9]+$"));
        if (decimal.match(folder).hasMatch()) {
            bool ok = false;
            const qint64 id = folder.toLongLong(&ok);
            // A run of digits too long for 64 bits leaves ok false and falls through to the lookup
            // by name.
            if (ok) {
                return id;
            }
        }
        const core::Connection db = core::open_reader(m_db_path);
        const std::vector<core::Shot> named = core::find_shots_named(*db, folder);
        if (!named.empty()) {
            // When several shots share the name, the first one the store returns is taken.
            return named.front().shot_id;
        }
        return std::nullopt;
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error getting shot_id for video: ") + core::error_text(e));
        return std::nullopt;
    }
}

// Adds a take row for the PNG beside the target unless one is there already. Each obstacle is
// written to the console and ends the step without an exception, because the files have already
// been replaced by then.
void VideoReplaceDialog::create_workflow_png_database_entry()
{
    try {
        const std::optional<qint64> shot_id = _get_shot_id_for_video();
        if (!shot_id) {
            core::console(QStringLiteral("Warning: Could not determine shot_id for video workflow PNG tracking"));
            return;
        }
        const QFileInfo target(*m_target_mp4);
        static const QRegularExpression workflow_pattern(QStringLiteral("(video(?:_mask|_swap)?)(\\d+)\\.mp4$"),
                                                         QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = workflow_pattern.match(target.fileName());
        if (!match.hasMatch()) {
            core::console(QStringLiteral("Warning: Could not parse video filename: ") + target.fileName());
            return;
        }
        // For shot 7 and the target "video03.mp4" the name is "video03.png", and the text the id
        // is made from is "7_video_workflow_video03_png".
        const QString png_name = match.captured(1) + match.captured(2) + QStringLiteral(".png");
        const QString png_path = QDir(target.path()).filePath(png_name);
        core::Take row;
        // A version 5 UUID is computed from its text, so the same shot and PNG name give the same
        // id on every run. That is what lets the existence check below recognise a row from an
        // earlier replacement.
        row.take_id = core::uuid5_dns(QStringLiteral("%1_video_workflow_%2")
                                          .arg(*shot_id)
                                          .arg(QString(png_name).replace(QLatin1Char('.'), QLatin1Char('_'))));
        row.shot_id = *shot_id;
        row.take_type = QLatin1String(core::TAKE_VIDEO_WORKFLOW);
        // Stored relative to the project folder, so the row does not depend on where the project
        // lies.
        row.file_path = QDir(m_project_path).relativeFilePath(png_path);
        row.starred = 0;
        row.created_date = core::clock::utc_iso_micros();

        QString error;
        auto db = core::open_for_writing(m_project_path, m_db_path, &error);
        if (!db) {
            fail(error);
        }
        // An existing row is left untouched, which keeps its star and its creation date when the
        // PNG is replaced again.
        if (core::take_exists(*db, row.take_id)) {
            core::console(QStringLiteral("Workflow PNG entry already exists: ") + row.take_id);
            return;
        }
        core::insert_take(*db, row, core::TakeConflict::Replace);
        core::console(QStringLiteral("Successfully created video_workflow entry for: ") + png_name);
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error creating workflow PNG database entry: ") + core::error_text(e));
    }
}

// Removes what was cached from the old video: first its metadata file, then the thumbnails of its
// folder. A failure in the second part does not bring back the first, and none of them reaches the
// caller.
void VideoReplaceDialog::clear_caches()
{
    try {
        const QString target = m_target_mp4.value_or(QString());
        if (target.isEmpty()) {
            return;
        }
        // The cache file is named after the whole file name, suffix included: "video_02.mp4" has
        // .cache/video_02.mp4.json.
        const QString cache_file =
            QDir(m_project_path)
                .filePath(QStringLiteral(".cache/") + QFileInfo(target).fileName() + QStringLiteral(".json"));
        if (QFileInfo(cache_file).isFile() && core::is_inside(m_project_path, cache_file)) {
            if (QFile::remove(cache_file)) {
                core::console(QStringLiteral("Cleared metadata cache for ") + native(target));
            }
        }

        // The folder in which the program caches this video's thumbnail, which must be the
        // shot's own folder of the thumbnail cache.
        const QString shot_folder = m_vid_info->shot_id ? QString::number(*m_vid_info->shot_id) : shot_folder_name();
        const QString folder = QFileInfo(core::video_thumbnail_path(m_project_path, target)).path();
        const QString guard =
            QDir(core::thumbnail_root(m_project_path)).filePath(QStringLiteral("media/") + shot_folder);
        // Everything matching in this folder is deleted below, so it must lie in the shot's part
        // of the thumbnail cache. The guard is itself tested against the cache root because it may
        // be built from a shot name, which could contain "..".
        if (!core::is_inside(guard, folder) || !core::is_inside(core::thumbnail_root(m_project_path), guard)) {
            fail(QStringLiteral("the thumbnail folder %1 is not the shot's").arg(native(folder)));
        }
        // No folder simply means that nothing has been cached for it yet.
        if (!QFileInfo(folder).isDir()) {
            core::console(QStringLiteral("No cached thumbnails found for shot ") + shot_folder);
            return;
        }
        // Takes every PNG directly in the folder, so cached thumbnails of other videos kept there
        // go as well; subfolders are not entered. The System and Hidden filters bring in links
        // with a missing target and hidden files, which a plain listing leaves out.
        const QStringList names =
            QDir(folder).entryList({QStringLiteral("*.png")}, QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
        for (const QString& name : names) {
            const QString path = QDir(folder).filePath(name);
            QFile file(path);
            // One file that cannot be removed is reported with its reason, and the loop goes on
            // with the rest.
            if (file.remove()) {
                core::console(QStringLiteral("Cleared cached thumbnail ") + native(path));
            } else {
                core::console(QStringLiteral("Error clearing thumbnail %1: %2").arg(native(path), file.errorString()));
            }
        }
    } catch (const std::exception& e) {
        core::console(QStringLiteral("Error clearing caches: ") + core::error_text(e));
    }
}

} // namespace storyboard
