// A program that holds the boot log's early records, as zepra does before its first separator,
// raises one through Qt's message routing, and then ends the way its second argument names:
//   held_boot_records <application folder> terminate|fault|fatal
// "terminate" sends itself SIGTERM, "fault" writes to an address nothing is mapped at, "fatal"
// ends through qFatal. It never returns normally.

#include "core/base/app_paths.h"
#include "core/logging/logging_manager.h"
#include "core/logging/qt_message_log.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <csignal>
#include <cstdint>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <application folder> terminate|fault|fatal\n", argv[0]);
        return 2;
    }
    core::set_application_dir_override(QString::fromLocal8Bit(argv[1]));
    const QByteArray mode = argv[2];
    const core::QtMessageLog qt_messages;
    core::hold_boot_records_until_separator();
    qWarning("early record before the separator: %s", mode.constData());
    if (mode == "terminate") {
        std::raise(SIGTERM);
    } else if (mode == "fault") {
        // Not null (a sanitizer's null check would end the program first) and aligned.
        volatile std::uintptr_t address = 64;
        *reinterpret_cast<volatile int*>(address) = 1;
    } else if (mode == "fatal") {
        qFatal("the end of a start that cannot go on");
    }
    return 3;
}
