// zepra-check-files PROJECT: prints the folder, file and empty-folder analyses of PROJECT; exits 0
// when the folder and file checks passed.
#include "core/base/console.h"
#include "core/base/database.h"
#include "validation/run/ProjectValidator.h"
#include "validation/validators/EmptyFolderValidator.h"
#include "validation/validators/FileValidator.h"
#include "validation/validators/FolderValidator.h"

#include <QFile>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zepra-check-files PROJECT\n");
        return 1;
    }
    const QString project = QFile::decodeName(argv[1]);
    // The checks open the database read-only, which cannot undo a write cut off by a crash.
    validation::recover_before_checks(core::project_db_path(project), core::console);
    const bool folders = validation::validate_folder_structure_cli(project);
    const bool files = validation::validate_file_integrity_cli(project);
    validation::validate_empty_folders_cli(project);
    return folders && files ? 0 : 1;
}
