/*
 * Starts building one image's report on construction; the worker lambda holds its own copy of the
 * path.
 */
#include "storyboard/images/MetadataDialog.h"

#include "storyboard/images/image_report.h"

namespace storyboard
{

MetadataDialog::MetadataDialog(const QString& image_path, QWidget* parent)
    : ReportDialog(QStringLiteral("Image Metadata - "), image_path, parent)
{
    load_report([image_path](const core::CancelCheck&) { return image_metadata_report(image_path); });
}

} // namespace storyboard
