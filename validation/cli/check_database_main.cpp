// zepra-check-database PROJECT: prints the schema analysis of PROJECT/data/shots.db; exits 0 only
// when the schema validation passed without any error entry.
#include "core/base/console.h"
#include "core/base/database.h"
#include "validation/run/ProjectValidator.h"
#include "validation/schema/DatabaseValidator.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zepra-check-database PROJECT\n");
        return 1;
    }
    const QString project = QFile::decodeName(argv[1]);
    // The checks open the database read-only, which cannot undo a write cut off by a crash.
    validation::recover_before_checks(core::project_db_path(project), core::console);
    return validation::validate_database_schema_cli(core::project_db_path(project)) ? 0 : 1;
}
