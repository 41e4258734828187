#include "viewers/model/reader/reader_confinement.h"

#include <QStringList>

#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>

namespace viewers::reader
{
namespace
{

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool ADDRESS_SANITIZER = true;
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

bool set_limit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
}

// Every access that changes the file system, as far as the kernel's Landlock version knows them.
std::uint64_t write_accesses(long abi)
{
    std::uint64_t accesses = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                             LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                             LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG | LANDLOCK_ACCESS_FS_MAKE_SOCK |
                             LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
#ifdef LANDLOCK_ACCESS_FS_REFER
    if (abi >= 2) {
        accesses |= LANDLOCK_ACCESS_FS_REFER;
    }
#endif
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
    if (abi >= 3) {
        accesses |= LANDLOCK_ACCESS_FS_TRUNCATE;
    }
#endif
    return accesses;
}

// A Landlock ruleset that handles every write access and grants none: reading stays as it was,
// no file anywhere can be written, made, renamed or removed. Inherited by nothing the reader
// starts (it starts nothing) and not revocable.
bool forbid_file_writes()
{
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 1) {
        return false;
    }
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = write_accesses(abi);
    const long ruleset = syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0);
    if (ruleset < 0) {
        return false;
    }
    const bool applied = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                         syscall(SYS_landlock_restrict_self, static_cast<int>(ruleset), 0) == 0;
    close(static_cast<int>(ruleset));
    return applied;
}

} // namespace

QString confine_reader_process(const Confinement& confinement)
{
    QStringList missing;
    // A descriptor the program left open (a database, the lock file) must not reach the reader.
    if (close_range(3, ~0U, 0) != 0) {
        missing << QStringLiteral("inherited descriptors");
    }
    if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) {
        missing << QStringLiteral("end with the program");
    }
    if (!set_limit(RLIMIT_CORE, 0)) {
        missing << QStringLiteral("core file");
    }
    if (confinement.memory_limit > 0 && !ADDRESS_SANITIZER &&
        !set_limit(RLIMIT_AS, static_cast<rlim_t>(confinement.memory_limit))) {
        missing << QStringLiteral("address space");
    }
    if (!forbid_file_writes()) {
        missing << QStringLiteral("file writes (no Landlock)");
        // No file can grow past 0 bytes at least.
        set_limit(RLIMIT_FSIZE, 0);
    }
    return missing.join(QStringLiteral(", "));
}

} // namespace viewers::reader
