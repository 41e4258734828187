/*
 * Checks the text of the validation report and the yes-or-no answer of the startup gate that shows
 * it. The report tests hand a filled ValidationSummary to validation_report_text and compare the
 * whole string. The gate tests first put a validator into the process-wide components record
 * through ScopedValidation, then call check_project_validation_gui and look at its result, its
 * console lines or its dialog. The validator has to be in place before that call, since the gate
 * takes only the project path.
 */
#include "app/startup/validation_gate.h"

#include "app/startup/components.h"

#include "core/base/console.h"
#include "tests/support/DialogRecorder.h"

#include <QPushButton>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{

// Both expected reports end with this text, the passing one too, so the builder appends it without
// looking at the status.
const QString NEXT_STEPS = QStringLiteral(
    "\n\n## Next Steps\n\nSince validation failed, this project may not be compatible with ZEPRA v1.0. You have the "
    "following options:\n\n1. **Fix the issues** listed above in the project files\n2. **Use the legacy migration "
    "tool** if available\n3. **Open a different project** that passes validation\n\n**Note:** Projects with "
    "validation failures may cause application instability or data corruption.\n\nValidation report saved to: "
    "logs/validation_fail/\n");

// Holds a validator in the shared components record for one scope. The destructor sets null
// instead of the previous validator, so two of these must not be nested: the end of the inner one
// would leave the outer scope without its validator.
class ScopedValidation final
{
public:
    explicit ScopedValidation(app::ProjectValidation v) { app::components().validate_project = std::move(v); }
    ~ScopedValidation() { app::components().validate_project = nullptr; }
    Q_DISABLE_COPY_MOVE(ScopedValidation)
};

// The path goes into both project_path and the error text, so a test can find the path it passed
// to the gate in the report on screen.
app::ValidationSummary failed_summary(const QString& path)
{
    app::ValidationSummary s;
    s.project_path = path;
    s.validation_passed = false;
    s.errors = {QStringLiteral("[2025-01-01T00:00:00Z] ERROR: Project path does not exist: ") + path};
    return s;
}

} // namespace

TEST(ValidationReport, ListsEveryNonEmptySectionInOrder)
{
    app::ValidationSummary s;
    s.project_path = QStringLiteral("/p");
    s.validation_passed = false;
    s.errors = {QStringLiteral("e1"), QStringLiteral("e2")};
    s.warnings = {QStringLiteral("w1")};
    s.info = {QStringLiteral("i1")};
    // The numbers in the head are the list sizes, here 2, 1 and 1, and the sections follow in the
    // order errors, warnings, info with a blank line between them.
    const QString expected =
        QStringLiteral("# Project Validation Results\n\n**Project:** /p\n**Status:** ❌ FAILED\n**Errors:** 2\n"
                       "**Warnings:** 1\n**Info:** 1\n\n## Validation Details\n\n### ❌ ERRORS:\n- e1\n- e2\n\n"
                       "### \u26A0\uFE0F  WARNINGS:\n- w1\n\n### \u2139\uFE0F  INFO:\n- i1\n") +
        NEXT_STEPS;
    EXPECT_EQ(app::validation_report_text(s), expected);
}

TEST(ValidationReport, EmptyListsLeaveOutTheirWholeSection)
{
    app::ValidationSummary s;
    s.project_path = QStringLiteral("/p");
    s.validation_passed = true;
    const QString expected =
        QStringLiteral("# Project Validation Results\n\n**Project:** /p\n**Status:** ✅ PASSED\n"
                       "**Errors:** 0\n**Warnings:** 0\n**Info:** 0\n\n## Validation Details\n\n") +
        NEXT_STEPS;
    EXPECT_EQ(app::validation_report_text(s), expected);
}

TEST(ValidationGate, PassesWithoutADialogWhenTheProjectPasses)
{
    // validation_passed is not set here, so the test also relies on a fresh summary counting as
    // passed.
    ScopedValidation v([](const QString& p) {
        app::ValidationSummary s;
        s.project_path = p;
        return s;
    });
    core::ConsoleCapture cap;
    EXPECT_TRUE(app::check_project_validation_gui(QStringLiteral("/p")));
    EXPECT_TRUE(cap.contains(QStringLiteral("✅ Project validation passed - proceeding with startup")));
}

TEST(ValidationGate, ShowsTheReportAndAnswersFalseHoweverItIsClosed)
{
    ScopedValidation v(&failed_summary);
    testing_support::DialogRecorder rec;
    QString shown;
    rec.answer_dialog([&shown](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Project Validation Failed"));
        EXPECT_EQ(d.size(), QSize(600, 400));
        auto* text = d.findChild<QTextEdit*>(QStringLiteral("report_text"));
        EXPECT_TRUE(text && text->isReadOnly());
        if (text)
            shown = text->toPlainText();
        auto* close = d.findChild<QPushButton*>(QStringLiteral("close_button"));
        EXPECT_TRUE(close);
        if (close)
            close->click();
        // The gate receives whatever result the click on the close button left in the dialog, not
        // a value picked by the test.
        return d.result();
    });
    rec.answer_dialog([](QDialog&) { return int(QDialog::Rejected); }); // the window's close button
    EXPECT_FALSE(app::check_project_validation_gui(QStringLiteral("/missing")));
    // Each error becomes a list item: "- ", the text from failed_summary with "/missing" at its
    // end, then a newline.
    EXPECT_TRUE(
        shown.contains(QStringLiteral("- [2025-01-01T00:00:00Z] ERROR: Project path does not exist: /missing\n")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("Validation report saved to: logs/validation_fail/\n")));
    EXPECT_FALSE(app::check_project_validation_gui(QStringLiteral("/missing")));
    // One dialog for each of the two calls shows that the second answer also came from a dialog
    // and not from a remembered result.
    EXPECT_EQ(rec.count(), 2u);
}

TEST(ValidationGate, GoesOnWithAWarningWhenTheValidatorIsMissingOrFails)
{
    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing" : "throws");
        ScopedValidation v(missing ? app::ProjectValidation()
                                   : app::ProjectValidation([](const QString&) -> app::ValidationSummary {
                                         // The lambda needs its written return type: with nothing
                                         // but a throw in the body it would be deduced as void and
                                         // would not fit ProjectValidation.
                                         throw std::runtime_error("broken validator");
                                     }));
        core::ConsoleCapture cap;
        EXPECT_TRUE(app::check_project_validation_gui(QStringLiteral("/p")));
        // An assertion that ends the test, because the lines are read by index below.
        ASSERT_EQ(cap.lines().size(), 2);
        EXPECT_TRUE(cap.lines()[0].startsWith(QStringLiteral("Warning: Could not run project validation: ")));
        if (!missing) {
            EXPECT_EQ(cap.lines()[0], QStringLiteral("Warning: Could not run project validation: broken validator"));
        }
        EXPECT_EQ(cap.lines()[1], QStringLiteral("Proceeding with startup (validation system unavailable)"));
    }
}
