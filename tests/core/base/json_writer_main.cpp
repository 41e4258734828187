// A JSON writer for the atomic write tests, stopped at the last step of its write:
//
//     zepra-json-writer-test die|pause unnamed|named <file> <version>
//
// writes {"version": <version>} to <file> with core::write_json_file. When the writer renames its
// temporary over the file, "die" kills the process there (as a kill in that moment would) and
// "pause" stops it (SIGSTOP) until it is continued, then lets the rename go on. "named" makes the
// writer use a named temporary, as on a file system without unnamed files. Exit status 0 when the
// write succeeded, 1 when it failed.

#include "core/base/json_file.h"

#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>

namespace
{

bool g_die = false;

void stop_here()
{
    std::raise(g_die ? SIGKILL : SIGSTOP);
}

template <typename Function> Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Every way of renaming, the C library's and the one the Qt library calls alike.
extern "C" int rename(const char* from, const char* to) noexcept
{
    stop_here();
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

extern "C" int renameat(int from_dir, const char* from, int to_dir, const char* to) noexcept
{
    stop_here();
    return real<int (*)(int, const char*, int, const char*)>("renameat")(from_dir, from, to_dir, to);
}

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) noexcept
{
    stop_here();
    return real<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2")(from_dir, from, to_dir, to,
                                                                                        flags);
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s die|pause unnamed|named <file> <version>\n", argv[0]);
        return 2;
    }
    g_die = std::strcmp(argv[1], "die") == 0;
    core::set_unnamed_temporaries_for_testing(std::strcmp(argv[2], "named") != 0);
    const core::Json value = {{"version", std::atoi(argv[4])}};
    return core::write_json_file(QString::fromLocal8Bit(argv[3]), value, 2) ? 0 : 1;
}
