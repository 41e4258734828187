/*
 * Supplies the texts, numbering kind and take type with which the shared add-takes dialog adds
 * base-image takes. The constructor hands them to the base class, which does all the work.
 */
#include "storyboard/images/AddImageTakeDialog.h"

#include "core/store/shot_records.h"

namespace storyboard
{

namespace
{

AddTakesKind image_takes()
{
    // The numbering kind and the take type both have to name base images, so that new numbers are
    // counted among the same takes that are added. The accept delay is passed by address, so the
    // base refers to the variable itself and not to a copied number.
    return {.heading = QStringLiteral("Add New Image Takes"),
            .explanation = QStringLiteral("Enter the number of new image takes to add. Each take will include a base "
                                          "image file (.png)."),
            .success_text = QStringLiteral("✅ Image takes added successfully!"),
            .failure_text = QStringLiteral("Error adding image takes"),
            .numbering_failure = QStringLiteral("Error getting latest take number"),
            .created_text = QStringLiteral("Created image file: "),
            .numbering = core::TakeKind::BaseImage,
            .take_types = {QLatin1String(core::TAKE_BASE_IMAGE)},
            .logged_take_type = QLatin1String(core::TAKE_BASE_IMAGE),
            .accept_delay = &ADD_IMAGE_TAKES_ACCEPT_DELAY};
}

} // namespace

AddImageTakeDialog::AddImageTakeDialog(const QString& shot_name, std::optional<qint64> shot_id,
                                       const QString& project_path, QWidget* parent)
    : AddTakesDialogBase(image_takes(), shot_name, shot_id, project_path, parent)
{
}

} // namespace storyboard
