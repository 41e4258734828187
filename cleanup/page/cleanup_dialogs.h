#pragma once

#include "cleanup/engine/cleanup_records.h"

#include <QDialog>
#include <QString>

#include <utility>
#include <vector>

class QCheckBox;
class QTextEdit;

// The three confirmation dialogs of the clean-up page: a red warning, a summary, the full list of
// what would go (one read-only text, at most 200 pixels high, every entry listed) and OK / Cancel.
// Each keeps the analysis result it was made from, unchanged, for the removal that its acceptance
// starts; none deletes anything itself. The page shows them modeless, without parent, and owns the
// one it made last. GUI thread only.
namespace cleanup
{

struct RemovalOptions
{
    bool remove_files = true;
    bool remove_database = true;
};

// Zeroed-out takes, with the orphaned video thumbnails that the same removal deletes.
class ConfirmationDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit ConfirmationDialog(ZeroedOutAnalysis analysis_results, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ConfirmationDialog)

    const ZeroedOutAnalysis& analysis_results() const { return m_analysis_results; }
    QCheckBox* remove_files_checkbox() const { return m_remove_files_checkbox; }
    QCheckBox* remove_database_checkbox() const { return m_remove_database_checkbox; }
    // The two check boxes as they are now.
    RemovalOptions get_removal_options() const;

private:
    void setup_ui();

    ZeroedOutAnalysis m_analysis_results;
    QCheckBox* m_remove_files_checkbox = nullptr;
    QCheckBox* m_remove_database_checkbox = nullptr;
};

class OrphanedFolderConfirmationDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit OrphanedFolderConfirmationDialog(OrphanedFolderAnalysis analysis_results, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(OrphanedFolderConfirmationDialog)

    const OrphanedFolderAnalysis& analysis_results() const { return m_analysis_results; }
    // The folder types in the order of their first occurrence, each with its folders in list order.
    const std::vector<std::pair<QString, std::vector<const OrphanedFolder*>>>& orphaned_by_type() const
    {
        return m_orphaned_by_type;
    }

private:
    void setup_ui();

    OrphanedFolderAnalysis m_analysis_results;
    std::vector<std::pair<QString, std::vector<const OrphanedFolder*>>> m_orphaned_by_type;
};

class OrphanedVideoPNGConfirmationDialog final : public QDialog
{
    Q_OBJECT

public:
    explicit OrphanedVideoPNGConfirmationDialog(OrphanedPngAnalysis analysis_results, QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(OrphanedVideoPNGConfirmationDialog)

    const OrphanedPngAnalysis& analysis_results() const { return m_analysis_results; }

private:
    void setup_ui();

    OrphanedPngAnalysis m_analysis_results;
};

} // namespace cleanup
