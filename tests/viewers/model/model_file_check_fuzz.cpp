// A libFuzzer target of the model file check: every input is written as a model file and checked;
// one that the check lets through is read as the model reader reads it, in a child process of its
// own, and must be read within a bound that no model of its size needs: a file that declares more
// than it holds and slips past the check keeps the reader busy for seconds and takes gigabytes.
// Crashes of the mesh library are not findings: the model reader's own process ends on them.
//
// Built only on request, in a build folder of clang's with coverage of the checks:
//     cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
//           -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DZEPRA_FUZZ=ON
//     ninja -C build-fuzz model_file_check_fuzz
//     build-fuzz/tests/model_file_check_fuzz -max_len=4096 -timeout=30 CORPUS_FOLDER
// Each input is tried under the names model.ply and model.glb (its first byte chooses), since the
// library picks its reader by the name first and by the content then.

#include "viewers/model/model_file_check.h"
#include "viewers/model/model_reading.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>

namespace
{

// What a read of a file of at most a few KiB may cost: far more than any such model takes.
constexpr rlim_t PROCESSOR_SECONDS = 2;
constexpr rlim_t ADDRESS_SPACE = rlim_t(768) * 1024 * 1024;
constexpr int OUT_OF_MEMORY_EXIT = 42;

[[noreturn]] void read_in_child(const QString& path)
{
    // The child ends as the reader would on a crash of the library, not through the fuzzer's
    // handlers, which would report it as a finding of their own.
    for (const int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGALRM, SIGXCPU, SIGTRAP}) {
        std::signal(signal, SIG_DFL);
    }
    const rlimit processor{PROCESSOR_SECONDS, PROCESSOR_SECONDS + 1};
    const rlimit memory{ADDRESS_SPACE, ADDRESS_SPACE};
    setrlimit(RLIMIT_CPU, &processor);
    setrlimit(RLIMIT_AS, &memory);
    alarm(unsigned(PROCESSOR_SECONDS) * 5);
    try {
        viewers::load_3d_model(path);
    } catch (const std::bad_alloc&) {
        _exit(OUT_OF_MEMORY_EXIT);
    } catch (...) {
    }
    _exit(0);
}

// A read past its bound is a finding: the check let through a file that costs what it does not hold.
void expect_bounded_read(const QString& path)
{
    const pid_t child = fork();
    if (child == 0) {
        read_in_child(path);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return;
    }
    const bool out_of_time = WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL ||
                                                     WTERMSIG(status) == SIGALRM);
    const bool out_of_memory = WIFEXITED(status) && WEXITSTATUS(status) == OUT_OF_MEMORY_EXIT;
    if (out_of_time || out_of_memory) {
        std::fprintf(stderr, "the check let through a file whose read %s\n",
                     out_of_time ? "ran past its time" : "needed more than its memory");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    static const QString folder = QStringLiteral("/dev/shm/zepra_fuzz_%1").arg(getpid());
    static const bool made = QFile::exists(folder) || ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0;
    if (!made) {
        return 0;
    }
    const QString path = folder + (data[0] % 2 == 0 ? QStringLiteral("/model.ply") : QStringLiteral("/model.glb"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size)) {
        return 0;
    }
    file.close();
    if (!viewers::model_file_refusal(path)) {
        expect_bounded_read(path);
    }
    return 0;
}
