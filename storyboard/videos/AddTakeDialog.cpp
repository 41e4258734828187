/*
 * Describes video takes to the shared add-takes dialog: the wording, the two take types and the
 * numbering kind go to the base class once, at construction, and the class adds no behaviour of
 * its own.
 */
#include "storyboard/videos/AddTakeDialog.h"

#include "core/store/shot_records.h"

namespace storyboard
{

namespace
{

// Each number brings a video and its workflow image; only the videos are named on the console.
AddTakesKind video_takes()
{
    // Designated initializers must follow the order in which AddTakesKind declares its fields, so
    // a field moved there has to move here too. accept_delay stores an address, so what it points
    // to must outlive the dialog.
    return {.heading = QStringLiteral("Add New Takes"),
            .explanation = QStringLiteral("Enter the number of new takes to add. Each take will include both a base "
                                          "image and final video file."),
            .success_text = QStringLiteral("✅ Takes added successfully!"),
            .failure_text = QStringLiteral("Error adding takes"),
            .numbering_failure = QStringLiteral("Error getting latest take numbers"),
            .created_text = QStringLiteral("Created media file: "),
            .numbering = core::TakeKind::Video,
            .take_types = {QLatin1String(core::TAKE_FINAL_VIDEO), QLatin1String(core::TAKE_VIDEO_WORKFLOW)},
            .logged_take_type = QLatin1String(core::TAKE_FINAL_VIDEO),
            .accept_delay = &ADD_VIDEO_TAKES_ACCEPT_DELAY};
}

} // namespace

AddTakeDialog::AddTakeDialog(const QString& shot_name, std::optional<qint64> shot_id, const QString& project_path,
                             QWidget* parent)
    : AddTakesDialogBase(video_takes(), shot_name, shot_id, project_path, parent)
{
}

} // namespace storyboard
