// The confinement of the model reader, seen from inside the real reader after it has confined
// itself: every probe of reader_probes.h runs in a reader of its own, on this kernel's Landlock and
// on version 2 of Debian 12's own kernel, where the seccomp filter alone refuses what later
// versions of Landlock do.

#include "core/base/console.h"
#include "tests/support/thread_nice.h"
#include "tests/support/wait_until.h"
#include "tests/viewers/model/mesh_files.h"
#include "tests/viewers/model/model_reader_setup.h"
#include "tests/viewers/model/reader_probes.h"
#include "viewers/model/model_reader.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using model_reader_setup::ScopedReaderVariable;
using testing_support::wait_until;
using viewers::MeshResult;
using viewers::ModelRead;

namespace
{

// The value of a variable of the test process's own environment within the scope.
class ScopedProgramVariable
{
public:
    ScopedProgramVariable(const char* name, const QByteArray& value)
        : m_name(name), m_was_set(qEnvironmentVariableIsSet(name)), m_previous(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedProgramVariable()
    {
        if (m_was_set) {
            qputenv(m_name, m_previous);
        } else {
            qunsetenv(m_name);
        }
    }
    ScopedProgramVariable(const ScopedProgramVariable&) = delete;
    ScopedProgramVariable& operator=(const ScopedProgramVariable&) = delete;

private:
    const char* m_name;
    bool m_was_set;
    QByteArray m_previous;
};

// A listening socket, closed with the object: a Unix socket at a path or an abstract name, or TCP
// on 127.0.0.1 at a port the kernel chooses. Connections wait in its backlog unaccepted.
class Listener
{
public:
    static Listener unix_socket(const QByteArray& address, bool abstract)
    {
        Listener listener(::socket(AF_UNIX, SOCK_STREAM, 0));
        sockaddr_un own{};
        own.sun_family = AF_UNIX;
        const qsizetype at = abstract ? 1 : 0;
        std::memcpy(own.sun_path + at, address.constData(), size_t(address.size()));
        const auto length = socklen_t(offsetof(sockaddr_un, sun_path) + size_t(at + address.size()));
        listener.listen(reinterpret_cast<const sockaddr*>(&own), length);
        return listener;
    }
    static Listener tcp_loopback()
    {
        Listener listener(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in own{};
        own.sin_family = AF_INET;
        own.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        listener.listen(reinterpret_cast<const sockaddr*>(&own), sizeof own);
        socklen_t length = sizeof own;
        if (listener.m_listens && ::getsockname(listener.m_socket, reinterpret_cast<sockaddr*>(&own), &length) == 0) {
            listener.m_port = ntohs(own.sin_port);
        }
        return listener;
    }
    Listener(Listener&& other) noexcept
        : m_socket(std::exchange(other.m_socket, -1)), m_listens(other.m_listens), m_port(other.m_port)
    {
    }
    ~Listener()
    {
        if (m_socket >= 0) {
            ::close(m_socket);
        }
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    Listener& operator=(Listener&&) = delete;

    bool listens() const { return m_listens; }
    int port() const { return m_port; }

private:
    explicit Listener(int socket) : m_socket(socket) {}
    void listen(const sockaddr* address, socklen_t length)
    {
        m_listens = m_socket >= 0 && ::bind(m_socket, address, length) == 0 && ::listen(m_socket, 8) == 0;
    }

    int m_socket = -1;
    bool m_listens = false;
    int m_port = 0;
};

// What the reader reaches beside the model: a Unix socket by its path and by an abstract name, a
// TCP port on this machine, and the display and session bus that the program's environment names.
struct Reachable
{
    explicit Reachable(const QTemporaryDir& dir)
        : socket_path(QFile::encodeName(dir.filePath("socket"))),
          abstract_name("zepra-reader-test-" + QByteArray::number(QCoreApplication::applicationPid())),
          unix_socket(Listener::unix_socket(socket_path, false)),
          abstract_socket(Listener::unix_socket(abstract_name, true)), tcp(Listener::tcp_loopback()),
          port(QByteArray::number(tcp.port())),
          unix_variable("ZEPRA_MODEL_READER_TEST_UNIX_SOCKET", socket_path.constData()),
          abstract_variable("ZEPRA_MODEL_READER_TEST_ABSTRACT_SOCKET", abstract_name.constData()),
          port_variable("ZEPRA_MODEL_READER_TEST_TCP_PORT", port.constData()), display("DISPLAY", ":0"),
          bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socket_path)
    {
    }
    bool listens() const { return unix_socket.listens() && abstract_socket.listens() && tcp.listens(); }

    QByteArray socket_path;
    QByteArray abstract_name;
    Listener unix_socket;
    Listener abstract_socket;
    Listener tcp;
    QByteArray port;
    ScopedReaderVariable unix_variable;
    ScopedReaderVariable abstract_variable;
    ScopedReaderVariable port_variable;
    ScopedProgramVariable display;
    ScopedProgramVariable bus;
};

// One reader per probe, a few at a time: each probe's line, in the order of `probes`.
std::vector<std::string> run_probes(const QStringList& probes, const QStringList& models)
{
    constexpr qsizetype AT_ONCE = 8;
    std::vector<std::string> lines(size_t(probes.size()));
    for (qsizetype first = 0; first < probes.size(); first += AT_ONCE) {
        std::vector<std::unique_ptr<ModelRead>> reads;
        auto results = std::make_shared<std::vector<std::optional<MeshResult>>>(size_t(AT_ONCE));
        for (qsizetype i = first; i < std::min(probes.size(), first + AT_ONCE); ++i) {
            viewers::set_model_reader_variable_override(QStringLiteral("ZEPRA_MODEL_READER_TEST"),
                                                        QStringLiteral("probe:") + probes.at(i));
            reads.push_back(std::make_unique<ModelRead>());
            reads.back()->start(models.at(i), [results, at = size_t(i - first)](MeshResult result) {
                (*results)[at] = std::move(result);
            });
        }
        viewers::set_model_reader_variable_override(QStringLiteral("ZEPRA_MODEL_READER_TEST"), QString());
        wait_until(
            [&] {
                return std::all_of(results->begin(), results->begin() + qsizetype(reads.size()),
                                   [](const std::optional<MeshResult>& r) { return r.has_value(); });
            },
            60000);
        for (size_t k = 0; k < reads.size(); ++k) {
            const std::optional<MeshResult>& result = (*results)[k];
            lines[size_t(first) + k] = result ? result->error.toStdString() : "no answer";
        }
    }
    return lines;
}

struct FileState
{
    qint64 size = 0;
    QFile::Permissions permissions;
    QDateTime modified;
};

FileState file_state(const QString& path)
{
    const QFileInfo info(path);
    return {info.size(), info.permissions(), info.lastModified()};
}

} // namespace

TEST(ReaderConfinement, InsideTheReaderEachCallBeyondWhatItNeedsIsRefusedOnBothLandlockPaths)
{
    QTemporaryDir dir;
    const Reachable reachable(dir);
    ASSERT_TRUE(reachable.listens());
    const QStringList probes = reader_probes::file_probe_names() + reader_probes::process_probe_names();
    const int program_nice = testing_support::main_thread_nice();
    // The kernel's own Landlock (here one that refuses truncation, TCP, abstract sockets and
    // signals itself), and version 2 of Debian 12's own kernel.
    for (const char* landlock : {"", "2"}) {
        SCOPED_TRACE(*landlock ? "Landlock 2" : "the kernel's own Landlock");
        const ScopedReaderVariable version("ZEPRA_MODEL_READER_TEST_LANDLOCK_ABI", landlock);
        // A model of its own for every probe, as the file probes may change or remove theirs.
        QStringList models;
        for (qsizetype i = 0; i < probes.size(); ++i) {
            models << dir.filePath(QStringLiteral("model_%1_%2.obj").arg(*landlock ? 2 : 0).arg(i));
            ASSERT_TRUE(mesh_files::write_cube_obj(models.last()));
        }
        std::vector<FileState> before;
        for (const QString& model : models) {
            before.push_back(file_state(model));
        }
        core::ConsoleCapture console;
        const std::vector<std::string> lines = run_probes(probes, models);
        for (qsizetype i = 0; i < probes.size(); ++i) {
            const QString& probe = probes.at(i);
            const char* expected = probe == "thread" ? " 1" : probe == "environment" ? " none" : " 0";
            EXPECT_EQ(lines[size_t(i)], probe.toStdString() + expected);
            const FileState after = file_state(models.at(i));
            EXPECT_EQ(after.size, before[size_t(i)].size) << probe.toStdString();
            EXPECT_EQ(after.permissions, before[size_t(i)].permissions) << probe.toStdString();
            EXPECT_EQ(after.modified, before[size_t(i)].modified) << probe.toStdString();
            EXPECT_LT(::getxattr(QFile::encodeName(models.at(i)).constData(), "user.zepra", nullptr, 0), 0);
            EXPECT_FALSE(QFileInfo::exists(models.at(i) + ".made"));
            EXPECT_FALSE(QFileInfo::exists(models.at(i) + ".moved"));
        }
        EXPECT_FALSE(console.contains("could not limit")) << console.lines().join('\n').toStdString();
    }
    // The program keeps its priority.
    EXPECT_EQ(testing_support::main_thread_nice(), program_nice);
}
