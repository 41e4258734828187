#pragma once

#include "storyboard/images/ReportDialog.h"

#include <QString>

class QWidget;

// The modal report on one image file: basic facts, EXIF entries, info map (PNG text chunks) and
// the embedded workflow or prompt (image_report.h), built off the GUI thread (reading a large
// image's chunks takes time) and shown, copied and saved as every report dialog does
// (ReportDialog.h). Opened by the image gallery's card action on an existing file. GUI thread.
namespace storyboard
{

class MetadataDialog final : public ReportDialog
{
    Q_OBJECT

public:
    explicit MetadataDialog(const QString& image_path, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MetadataDialog)

    const QString& image_path() const { return media_path(); }
};

} // namespace storyboard
