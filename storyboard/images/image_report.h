#pragma once

#include "storyboard/images/report_text.h"

#include <QString>

#include <optional>

// The plain-text metadata report of one image file that MetadataDialog shows: the basic facts,
// the EXIF entries of the main directory, the info map (for a PNG its text chunks) and the
// generation workflow or prompt embedded in it, pretty-printed when it is JSON.
//
// The workflow is, first, an EXIF UserComment that decodes as UTF-8 once its character-set header
// is dropped; else the value of the first info key that contains "workflow" or "prompt" (in any
// letter case), even an empty one.
//
// The report comes whole, as Copy and Save give it, and bounded for display (report_text.h).
//
// Any thread; never throws. A file that cannot be read gives "Error loading metadata:" and the
// reason on the next line. A PNG cut off inside a chunk gives what comes before the cut (its facts,
// its text chunks, the workflow among them) with the line "  Truncated: " and where the file ends
// after its file size; it carries no EXIF entries, since the EXIF library never reads such a file.
namespace storyboard
{

MetadataReport image_metadata_report(const QString& image_path);
// The whole report alone, as Copy and Save give it.
QString build_image_metadata_report(const QString& image_path);

// The workflow or prompt text the report shows: no value when the image carries none, or when it
// cannot be read (the reason then in `error`, when given). For a PNG cut off inside a chunk, the
// text found before the cut, and where the file ends in `error`.
std::optional<QString> embedded_workflow_text(const QString& image_path, QString* error = nullptr);

} // namespace storyboard
