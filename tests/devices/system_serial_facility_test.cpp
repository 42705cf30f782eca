// SystemSerialFacility over a real pseudo-terminal: the kernel side of the seam.
#include "devices/system_serial_facility.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <functional>
#include <optional>
#include <thread>

#include "devices/qt_serial_link.h"
#include "devices/station_protocol.h"
#include "support/qstring_printer.h"

namespace vedrikon {
namespace {

// A pseudo-terminal whose master end plays the station.
struct Pty {
    int master = -1;
    QString path;
    Pty() {
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            ::close(slave);
            path = QString::fromLocal8Bit(name);
        }
    }
    ~Pty() { hang_up(); }
    void hang_up() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    void send(const QByteArray& bytes) const {
        ASSERT_EQ(::write(master, bytes.constData(), bytes.size()), bytes.size());
    }
    QByteArray receive(qsizetype count) const {
        QByteArray data;
        const QDeadlineTimer deadline(5000);
        while (data.size() < count && !deadline.hasExpired()) {
            pollfd fd{master, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(deadline.remainingTime())) <= 0) break;
            char buffer[256];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            data.append(buffer, n);
        }
        return data;
    }
};

// The kernel moves bytes between the two ends asynchronously: ask until they are there.
qint64 wait_for_waiting(SerialLink& link, qint64 count) {
    const QDeadlineTimer deadline(5000);
    qint64 waiting = 0;
    while ((waiting = link.bytes_waiting()) < count && !deadline.hasExpired()) {
        std::this_thread::yield();
    }
    return waiting;
}

const SerialSettings time_set_settings = exchange::time_set.settings(9600);

TEST(SystemSerialFacility, TalksToAPseudoTerminal) {
    Pty pty;
    ASSERT_FALSE(pty.path.isEmpty());
    SystemSerialFacility facility;
    auto link = facility.open(pty.path, time_set_settings);
    // A terminal has no DTR to raise: the refusal is no error of the link.
    EXPECT_EQ(dynamic_cast<QtSerialLink&>(*link).with_port(
                  [](const QSerialPort& port) { return port.error(); }),
              QSerialPort::NoError);

    EXPECT_EQ(link->bytes_waiting(), 0);
    pty.send("junk before the discard");
    ASSERT_EQ(wait_for_waiting(*link, 23), 23);
    link->discard_input();
    EXPECT_EQ(link->bytes_waiting(), 0);

    pty.send("TIME_SYNC_OK:13:5\r\n");
    ASSERT_EQ(wait_for_waiting(*link, 19), 19);
    const PendingRead reply = pending_read(*link);
    EXPECT_TRUE(reply.had_bytes);
    EXPECT_EQ(reply.text, "TIME_SYNC_OK:13:5");

    const QByteArray command = time_set_command(3600, 13, -7);
    link->write(command);
    link->flush();
    EXPECT_EQ(pty.receive(command.size()), command);  // raw line: CR LF as written

    link->close();
    link->close();  // closing twice is harmless
}

// The window's operations use links on the window's thread and run its event loop while
// they wait. The port stays out of that loop (Qt's Windows code dies when a loop handles a
// port's completions between its blocking waits): it lives where no loop runs.
TEST(SystemSerialFacility, ThePortStaysOutOfTheCallersEventLoop) {
    Pty pty;
    SystemSerialFacility facility;
    auto link = facility.open(pty.path, time_set_settings);
    struct Home {
        QThread* port_lives_on = nullptr;
        QThread* used_on = nullptr;
        int loop_level = -1;
    };
    Home home;
    QEventLoop callers_loop;
    QTimer::singleShot(0, &callers_loop, [&] {
        home = dynamic_cast<QtSerialLink&>(*link).with_port([](const QSerialPort& port) {
            return Home{port.thread(), QThread::currentThread(),
                        QThread::currentThread()->loopLevel()};
        });
        callers_loop.quit();
    });
    callers_loop.exec();

    EXPECT_NE(home.port_lives_on, QThread::currentThread());
    EXPECT_EQ(home.used_on, home.port_lives_on);
    EXPECT_EQ(home.loop_level, 0);
}

// Every name tried is the test's own (a folder it makes), never a device of the machine.
TEST(SystemSerialFacility, FailureMessagesTellTheCausesApart) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString pipe = folder.filePath(QStringLiteral("not-a-terminal"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    SystemSerialFacility facility;
    const auto open_error = [&](const QString& name) -> std::optional<SerialError> {
        try {
            facility.open(name, time_set_settings);
        } catch (const SerialError& error) {
            return error;
        }
        return std::nullopt;
    };

    const auto missing = open_error(folder.filePath(QStringLiteral("missing-port")));
    ASSERT_TRUE(missing);
    EXPECT_EQ(classify_serial_failure(*missing, "X", 1), "Порт X не може да се отвори (опит 1)")
        << missing->message().toStdString();

    Pty pty;
    auto holder = facility.open(pty.path, time_set_settings);
    const auto busy = open_error(pty.path);
    ASSERT_TRUE(busy);
    EXPECT_EQ(classify_serial_failure(*busy, "X", 1), "Порт X е зает/няма достъп (опит 1)")
        << busy->message().toStdString();
    holder->close();

    QTemporaryFile plain_file;
    ASSERT_TRUE(plain_file.open());
    for (const QString& name :
         {QString(), QStringLiteral("   "), pipe, plain_file.fileName(), QStringLiteral("com3")}) {
        const auto error = open_error(name);
        ASSERT_TRUE(error) << name.toStdString();
        EXPECT_FALSE(error->message().isEmpty()) << name.toStdString();
    }
    EXPECT_THROW(facility.open(pty.path, SerialSettings{0, std::chrono::milliseconds(1000), {}}),
                 std::invalid_argument);
}

TEST(SystemSerialFacility, AStationThatHangsUpIsAFailureNotACrash) {
    Pty pty;
    SystemSerialFacility facility;
    auto link = facility.open(pty.path, time_set_settings);
    pty.hang_up();
    bool failed = false;
    try {
        for (int i = 0; i < 3; ++i) {
            link->bytes_waiting();
            link->write("GET_ID\n");
            link->flush();
        }
    } catch (const SerialError&) {
        failed = true;
    }
    EXPECT_TRUE(failed);
    link->close();
}

std::optional<SerialError> failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const SerialError& error) {
        return error;
    }
    return std::nullopt;
}

const SerialSettings short_write_limit{9600, std::chrono::milliseconds(1000),
                                       std::chrono::milliseconds(300)};

// A station that never takes bytes: the terminal's other side never reads, and once the
// kernel's buffer is full the write waits for room that never comes. It ends after the
// write limit as a time-out, and the bytes left over are not sent by a later write.
TEST(SystemSerialFacility, AWriteTheStationNeverTakesEndsAsATimeOut) {
    Pty pty;
    SystemSerialFacility facility;
    auto link = facility.open(pty.path, short_write_limit);
    const QDeadlineTimer bound(short_write_limit.write_limit() + std::chrono::seconds(5));

    const auto error = failure_of([&] { link->write(QByteArray(1 << 20, 'x')); });

    ASSERT_TRUE(error);
    EXPECT_EQ(classify_serial_failure(*error, "X", 1), "Таймаут при свързване с X (опит 1)");
    EXPECT_FALSE(bound.hasExpired());
}

// What a pseudo-terminal cannot show: a driver that holds written bytes and never sends
// them (tcdrain would wait for ever). The flush gives up after the write limit.
TEST(SystemSerialFacility, AFlushThatNeverEndsIsBounded) {
    Pty pty;
    for (const int unsent : {0, 64}) {
        SCOPED_TRACE(unsent);
        QtSerialLink::TerminalQueries queries = QtSerialLink::kernel_queries();
        queries.unsent_bytes = [unsent](int) { return unsent; };
        QtSerialLink link(pty.path, short_write_limit, queries);
        link.write(get_id_command);
        const QDeadlineTimer bound(short_write_limit.write_limit() + std::chrono::seconds(5));

        const auto error = failure_of([&] { link.flush(); });

        EXPECT_EQ(error.has_value(), unsent > 0);
        if (error) {
            EXPECT_EQ(classify_serial_failure(*error, "X", 1),
                      "Таймаут при свързване с X (опит 1)");
        }
        EXPECT_FALSE(bound.hasExpired());
        EXPECT_EQ(pty.receive(get_id_command.size()), get_id_command);
    }
}

// The line errors a driver counts (TIOCGICOUNT; a pseudo-terminal keeps none): those
// counted since the last look.
TEST(SystemSerialFacility, LineErrorsTheDriverCountsAreTaken) {
    Pty pty;
    QtSerialLink::ErrorCounts counts{.frame = 3, .parity = 1, .overrun = 0};
    QtSerialLink::TerminalQueries queries = QtSerialLink::kernel_queries();
    queries.error_counts = [&counts](int) { return std::optional(counts); };
    QtSerialLink link(pty.path, time_set_settings, queries);
    EXPECT_FALSE(link.take_line_errors().any());  // the counts from before the opening
    counts.frame = 5;
    counts.overrun = 2;
    EXPECT_EQ(link.take_line_errors(), (LineErrors{.framing = true, .overrun = true}));
    EXPECT_FALSE(link.take_line_errors().any());
    link.close();

    SystemSerialFacility facility;
    EXPECT_FALSE(facility.open(pty.path, time_set_settings)->take_line_errors().any());
}

TEST(SystemSerialFacility, ManyOpeningsLeaveNoDescriptorBehind) {
    const auto open_descriptors = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    };
    Pty pty;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString missing = folder.filePath(QStringLiteral("missing-port"));
    SystemSerialFacility facility;
    const auto before = open_descriptors();
    for (int i = 0; i < 40; ++i) {
        auto link = facility.open(pty.path, time_set_settings);
        EXPECT_THROW(facility.open(pty.path, time_set_settings), SerialError);  // held
        link->write(get_id_command);
        link->flush();
        link->bytes_waiting();
        if (i % 2 == 0) link->close();  // the other half close as the link goes
        EXPECT_THROW(facility.open(missing, time_set_settings), SerialError);
    }
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
}  // namespace vedrikon
