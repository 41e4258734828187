#pragma once

// The model reader for test executables: every model a test loads is read by the test build of
// zepra-model-reader (ZEPRA_MODEL_READER_PATH, set by the test module's CMakeLists.txt), whose
// ZEPRA_MODEL_READER_TEST behaviours stand for model files too costly to make (one that never
// ends, one that gives memory without end). Including this header registers it for the whole
// test executable.

#include "viewers/model/model_reader.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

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

// The reader started within the scope behaves as `behaviour` says ("hang", "allocate", "crash",
// "garbage", "write"); the reader inherits the variable from the test process.
class ScopedReaderBehaviour final
{
public:
    explicit ScopedReaderBehaviour(const char* behaviour) { qputenv("ZEPRA_MODEL_READER_TEST", behaviour); }
    ~ScopedReaderBehaviour() { qunsetenv("ZEPRA_MODEL_READER_TEST"); }
    ScopedReaderBehaviour(const ScopedReaderBehaviour&) = delete;
    ScopedReaderBehaviour& operator=(const ScopedReaderBehaviour&) = delete;
};

// True once the process `pid` runs the test reader (and not only the program that started it).
inline bool runs_reader(qint64 pid)
{
    return pid > 0 && QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid))
                          .symLinkTarget()
                          .endsWith(QLatin1String("zepra-model-reader-test"));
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
