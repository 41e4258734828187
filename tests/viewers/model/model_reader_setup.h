#pragma once

// The model reader for test executables: every model a test loads is read by the test build of
// zepra-model-reader (ZEPRA_MODEL_READER_PATH, set by the test module's CMakeLists.txt), whose
// ZEPRA_MODEL_READER_TEST behaviours stand for model files too costly to make (one that never
// ends, one that gives memory without end). Including this header registers it for the whole
// test executable.

#include "viewers/model/model_reader.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QThread>

#include <gtest/gtest.h>

namespace model_reader_setup
{

class ReaderEnvironment final : public ::testing::Environment
{
public:
    void SetUp() override { viewers::set_model_reader_override(QStringLiteral(ZEPRA_MODEL_READER_PATH)); }
    void TearDown() override { viewers::set_model_reader_override(QString()); }
};

inline ::testing::Environment* const registered = ::testing::AddGlobalTestEnvironment(new ReaderEnvironment);

// A variable of the reader's environment within the scope: ModelRead gives it to the readers it
// starts (which inherit nothing), and a reader the test starts itself inherits it.
class ScopedReaderVariable
{
public:
    ScopedReaderVariable(const char* name, const char* value) : m_name(name)
    {
        qputenv(name, value);
        viewers::set_model_reader_variable_override(QString::fromLatin1(name), QString::fromLatin1(value));
    }
    ~ScopedReaderVariable()
    {
        qunsetenv(m_name);
        viewers::set_model_reader_variable_override(QString::fromLatin1(m_name), QString());
    }
    ScopedReaderVariable(const ScopedReaderVariable&) = delete;
    ScopedReaderVariable& operator=(const ScopedReaderVariable&) = delete;

private:
    const char* m_name;
};

// The reader started within the scope behaves as `behaviour` says ("hang", "allocate", "crash",
// "garbage", "write", "reach").
class ScopedReaderBehaviour final : ScopedReaderVariable
{
public:
    explicit ScopedReaderBehaviour(const char* behaviour) : ScopedReaderVariable("ZEPRA_MODEL_READER_TEST", behaviour)
    {
    }
};

// The reader started within the scope bounds its own address space as `address_space` says
// (empty: as the product's reader does; "unbounded": not at all, leaving the owner's watch of its
// resident memory as the only bound).
class ScopedReaderAddressSpace final : ScopedReaderVariable
{
public:
    explicit ScopedReaderAddressSpace(const char* address_space)
        : ScopedReaderVariable("ZEPRA_MODEL_READER_TEST_ADDRESS_SPACE", address_space)
    {
    }
};

// True once the process `pid` runs the test reader (and not only the program that started it).
inline bool runs_reader(qint64 pid)
{
    return pid > 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid))
                          .symLinkTarget()
                          .endsWith(QLatin1String("zepra-model-reader-test"));
}

// Running, or stopped but not yet ended. A zombie that nobody collected has ended, and so has a
// process that was killed: with SIGKILL pending, or already on its way out (PF_EXITING), it runs
// none of its own code again. A killed reader is left for the system to collect (ModelRead waits
// for no end), so its last moments are not counted.
inline bool process_exists(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !stat.open(QIODevice::ReadOnly)) {
        return false;
    }
    const QByteArray line = stat.readAll();
    const qsizetype state = line.lastIndexOf(')') + 2;
    if (state <= 1 || state >= line.size() || line.at(state) == 'Z' || line.at(state) == 'X') {
        return false;
    }
    // Past the state: ppid, pgrp, session, tty, tpgid, then the flags.
    constexpr quint64 EXITING = 0x4;
    if (line.mid(state).split(' ').value(6).toULongLong() & EXITING) {
        return false;
    }
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return false;
    }
    constexpr quint64 KILL = quint64(1) << (9 - 1);
    for (const QByteArray& entry : status.readAll().split('\n')) {
        if ((entry.startsWith("ShdPnd:") || entry.startsWith("SigPnd:")) &&
            (entry.mid(7).trimmed().toULongLong(nullptr, 16) & KILL)) {
            return false;
        }
    }
    return true;
}

// How long ending a test reader that waits for ever takes with a plain kill: the floor of every "at
// once" of the tests, measured beside it on the same machine at the same time.
inline qint64 kill_floor_ms()
{
    const ScopedReaderBehaviour hang("hang");
    QProcess reader;
    reader.start(QStringLiteral(ZEPRA_MODEL_READER_PATH), {QStringLiteral("/nowhere.obj")});
    if (!reader.waitForStarted(30000)) {
        return 0;
    }
    for (int i = 0; i < 3000 && !runs_reader(reader.processId()); ++i) {
        QThread::msleep(10);
    }
    QElapsedTimer clock;
    clock.start();
    reader.kill();
    reader.waitForFinished(30000);
    return clock.elapsed();
}

// "At once": within a few times the kill floor, with room for the scheduler of a busy machine.
inline bool at_once(qint64 elapsed_ms, qint64 floor_ms)
{
    return elapsed_ms <= 4 * floor_ms + 250;
}

// A memory limit for the reader within the scope.
class ScopedReaderMemoryLimit final
{
public:
    explicit ScopedReaderMemoryLimit(qint64 bytes) { viewers::set_model_read_memory_limit_override(bytes); }
    ~ScopedReaderMemoryLimit() { viewers::set_model_read_memory_limit_override(0); }
    ScopedReaderMemoryLimit(const ScopedReaderMemoryLimit&) = delete;
    ScopedReaderMemoryLimit& operator=(const ScopedReaderMemoryLimit&) = delete;
};

} // namespace model_reader_setup
