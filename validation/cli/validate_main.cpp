// zepra-validate PROJECT: runs the project validation of PROJECT and prints its results block;
// exits 0 when the project passed. The validation log and the report go to logs/ of the working
// folder, as for zepra.
#include "validation/run/ProjectValidator.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zepra-validate PROJECT\n");
        return 1;
    }
    return validation::validate_project_cli(QFile::decodeName(argv[1])) ? 0 : 1;
}
