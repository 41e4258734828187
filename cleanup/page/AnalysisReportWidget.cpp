/*
 * Shows a report as a summary line above read-only text. Errors and thumbnail analyses are first
 * turned into ReportTexts and then take the same path through show_report(), which sets the
 * summary and leaves the body to show_report_text().
 */
#include "cleanup/page/AnalysisReportWidget.h"

#include "cleanup/page/cleanup_reports.h"

#include <QFont>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

namespace cleanup
{

AnalysisReportWidget::AnalysisReportWidget(QWidget* parent) : QWidget(parent)
{
    setup_ui();
}

void AnalysisReportWidget::setup_ui()
{
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Analysis Results"), this);
    title->setObjectName(QStringLiteral("analysis_title"));
    title->setFont(QFont(QStringLiteral("Arial"), 14, QFont::Bold));
    layout->addWidget(title);

    // The label keeps Qt's automatic text format, which lets a summary carry markup, unlike the
    // report below it.
    m_summary_label = new QLabel(this);
    m_summary_label->setObjectName(QStringLiteral("summary_label"));
    layout->addWidget(m_summary_label);

    m_results_text = new QTextEdit(this);
    m_results_text->setObjectName(QStringLiteral("results_text"));
    m_results_text->setReadOnly(true);
    layout->addWidget(m_results_text);
}

void AnalysisReportWidget::show_report(const ReportTexts& texts)
{
    m_summary_label->setText(texts.summary);
    show_report_text(texts.report);
}

void AnalysisReportWidget::show_report_text(const QString& report)
{
    // Plain text: a name or path that looks like markup is shown as written.
    m_results_text->setPlainText(report);
}

// Replaces the summary as well as the report, so no summary of an earlier analysis stays above an
// error.
void AnalysisReportWidget::show_error(const QString& error)
{
    show_report(error_report(error));
}

void AnalysisReportWidget::update_thumbnail_report(const ThumbnailAnalysis& analysis_results)
{
    show_report(thumbnail_report(analysis_results));
}

} // namespace cleanup
