/*
 * Turns one image file into a plain-text report, or into the workflow text embedded in it. Both
 * paths go through read_image, which gathers the facts and then the EXIF entries, and through
 * workflow_of, which picks the workflow from them, so the report and the extracted text follow the
 * same choice. report_of feeds the sections in a fixed order to a ReportBuilder, whose finish
 * gives the result.
 */
#include "storyboard/images/image_report.h"

#include "storyboard/images/exif_entries.h"
#include "storyboard/images/image_facts.h"

#include <QFileInfo>

#include <vector>

namespace storyboard
{
namespace
{

const QString NO_WORKFLOW = QStringLiteral("  No workflow or prompt data found in image metadata.\n");

struct ImageRead
{
    ImageFacts facts;
    std::vector<ExifEntry> exif;
};

// A PNG cut off inside a chunk is read up to the cut: what it held before the cut stays readable.
std::optional<ImageRead> read_image(const QString& path, QString* error)
{
    std::optional<ImageFacts> facts = read_image_facts(path, error, CutOffPng::ReadToTheCut);
    if (!facts) {
        return std::nullopt;
    }
    ImageRead read;
    read.facts = std::move(*facts);
    // A format the EXIF library does not open carries no EXIF entries for the report, and a cut-off
    // PNG, which the image check refuses, is never handed to it.
    if (!read.facts.cut_off.isEmpty()) {
        return read;
    }
    // Failing to read EXIF is not an error here: the list stays empty and report_of leaves its
    // section out.
    if (std::optional<std::vector<ExifEntry>> exif = read_exif_entries(path, ExifScope::MainDirectory)) {
        read.exif = std::move(*exif);
    }
    return read;
}

// Bytes are required because user_comment_text works on them; a UserComment already held as text
// is printed as it stands and passed over by workflow_of.
bool is_user_comment(const ExifEntry& entry)
{
    return entry.name == QLatin1String("UserComment") && entry.is_bytes;
}

QString exif_value_text(const ExifEntry& entry)
{
    if (!entry.is_bytes) {
        return entry.text;
    }
    if (is_user_comment(entry)) {
        if (const std::optional<QString> text = user_comment_text(entry.bytes)) {
            return *text;
        }
    }
    // Reached by other byte values, and by a UserComment that does not decode, which is then shown
    // from its raw bytes, header included.
    return utf8_dropping_invalid(entry.bytes);
}

const QString BINARY_DATA = QStringLiteral("[Binary data]");

// A text too long to inflate costs only its own line.
QString info_value_text(const ImageInfoEntry& entry)
{
    if (entry.too_long) {
        return BINARY_DATA;
    }
    return entry.is_bytes ? utf8_dropping_invalid(entry.bytes) : entry.text;
}

std::optional<QString> workflow_of(const ImageRead& read)
{
    // A comment that does not decode lets the search go on to the next entry, but the first one
    // that decodes ends it: with text it is the answer, and when empty it sends the search to the
    // info map.
    for (const ExifEntry& entry : read.exif) {
        if (!is_user_comment(entry)) {
            continue;
        }
        if (const std::optional<QString> text = user_comment_text(entry.bytes)) {
            if (!text->isEmpty()) {
                return text;
            }
            break;
        }
    }
    // The first matching key decides, even when its value is empty: with an empty "prompt" before
    // a filled "workflow", the result is the empty text. The match is by substring, so "Negative
    // Prompt" counts as well.
    for (const ImageInfoEntry& entry : read.facts.info) {
        const QString key = entry.key.toLower();
        if (key.contains(QLatin1String("workflow")) || key.contains(QLatin1String("prompt"))) {
            return info_value_text(entry);
        }
    }
    return std::nullopt;
}

MetadataReport report_of(const QString& image_path, const ImageRead& read)
{
    const QString name = QFileInfo(image_path).fileName();
    ReportBuilder report;
    report.add(QStringLiteral("Image Metadata for ") + name + QStringLiteral("\n") + QString(50, QLatin1Char('=')) +
               QStringLiteral("\n\n"));
    report.add(QStringLiteral("Basic Information:\n"));
    report.add(QStringLiteral("  Format: ") + read.facts.format + QStringLiteral("\n"));
    report.add(QStringLiteral("  Mode: ") + read.facts.mode + QStringLiteral("\n"));
    report.add(QStringLiteral("  Size: %1 x %2px\n").arg(read.facts.width).arg(read.facts.height));
    report.add(QStringLiteral("  File Size: %1 bytes\n").arg(QFileInfo(image_path).size()));
    if (!read.facts.cut_off.isEmpty()) {
        report.add(QStringLiteral("  Truncated: ") + read.facts.cut_off + QStringLiteral("\n"));
    }
    report.add(QStringLiteral("\n"));
    if (!read.exif.empty()) {
        report.add(QStringLiteral("EXIF Metadata:\n"));
        for (const ExifEntry& entry : read.exif) {
            report.add(QStringLiteral("  ") + entry.name + QStringLiteral(": "));
            report.add_value(exif_value_text(entry));
            report.add(QStringLiteral("\n"));
        }
        report.add(QStringLiteral("\n"));
    }
    if (!read.facts.info.empty()) {
        // The heading is the same for each format with an info map, so a JPEG's comment stands
        // under it too.
        report.add(QStringLiteral("PNG Info Metadata:\n"));
        for (const ImageInfoEntry& entry : read.facts.info) {
            // A text chunk's keyword runs to its first zero byte, however far in a damaged chunk puts it.
            report.add(QStringLiteral("  "));
            report.add_value(entry.key);
            report.add(QStringLiteral(": "));
            report.add_value(info_value_text(entry));
            report.add(QStringLiteral("\n"));
        }
        report.add(QStringLiteral("\n"));
    }
    report.add(QStringLiteral("Workflow/Prompt Data:\n"));
    const std::optional<QString> workflow = workflow_of(read);
    // A missing workflow and an empty one print the same line.
    if (!workflow || workflow->isEmpty()) {
        report.add(NO_WORKFLOW);
    } else {
        report.add_workflow(*workflow);
    }
    return report.finish();
}

} // namespace

MetadataReport image_metadata_report(const QString& image_path)
{
    QString error;
    const std::optional<ImageRead> read = read_image(image_path, &error);
    if (!read) {
        return error_report(error);
    }
    return report_of(image_path, *read);
}

QString build_image_metadata_report(const QString& image_path)
{
    return image_metadata_report(image_path).whole;
}

std::optional<QString> embedded_workflow_text(const QString& image_path, QString* error)
{
    const std::optional<ImageRead> read = read_image(image_path, error);
    if (!read) {
        return std::nullopt;
    }
    // A cut-off PNG can set `error` and still return a workflow, so a caller has to judge success
    // by the returned value. Both texts go into one arg call, so a "%2" in the path is not taken
    // for a placeholder.
    if (!read->facts.cut_off.isEmpty() && error) {
        *error = QStringLiteral("cannot read image file '%1': %2").arg(image_path, read->facts.cut_off);
    }
    std::optional<QString> workflow = workflow_of(*read);
    // The empty text workflow_of may return becomes no value here, in step with the report, which
    // prints NO_WORKFLOW for it.
    if (!workflow || workflow->isEmpty()) {
        return std::nullopt;
    }
    return workflow;
}

} // namespace storyboard
