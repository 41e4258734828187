// Build step: writes the default project template into the folder given as the only argument.

#include "core/config/project_template.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zepra_make_project_template <folder>\n");
        return 2;
    }
    QString error;
    if (!core::write_project_template(QString::fromLocal8Bit(argv[1]), &error)) {
        std::fprintf(stderr, "Cannot write the project template: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
