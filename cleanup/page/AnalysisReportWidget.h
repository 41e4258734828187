#pragma once

#include "cleanup/engine/thumbnail_records.h"

#include <QWidget>

class QLabel;
class QTextEdit;

// The report panel of the clean-up page: the title "Analysis Results", a summary line and the
// read-only report text. The page's result handlers write both; each report replaces the last.
// Reports are shown as written (plain text), markdown marks included. GUI thread only.
namespace cleanup
{

struct ReportTexts;

class AnalysisReportWidget final : public QWidget
{
    Q_OBJECT

public:
    explicit AnalysisReportWidget(QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AnalysisReportWidget)

    QLabel* summary_label() const { return m_summary_label; }
    QTextEdit* results_text() const { return m_results_text; }

    // Sets the summary line (rich text where it looks like it: the red error line) and the report.
    void show_report(const ReportTexts& texts);
    // The report alone; the summary line keeps what it showed.
    void show_report_text(const QString& report);
    // The error display: "Error: <error>" in red above, as plain text below.
    void show_error(const QString& error);
    void update_thumbnail_report(const ThumbnailAnalysis& analysis_results);

private:
    void setup_ui();

    QLabel* m_summary_label = nullptr;
    QTextEdit* m_results_text = nullptr;
};

} // namespace cleanup
