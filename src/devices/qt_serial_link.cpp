#include "devices/qt_serial_link.h"

#include <linux/serial.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <QDeadlineTimer>
#include <QMetaEnum>
#include <QThread>
#include <algorithm>
#include <cerrno>

namespace vedrikon {
namespace {

// Upper bound of looks per question, so that a station flooding the line cannot keep one
// question going for ever.
constexpr int max_pulls = 64;
// How often a flush asks the driver what it still holds.
constexpr int drain_poll_ms = 5;

SerialError not_open() {
    return SerialError(SerialErrorKind::other, QStringLiteral("Port is not open (NotOpenError)"));
}

SerialError write_timed_out() {
    return SerialError(SerialErrorKind::timed_out, QStringLiteral("Write timeout (TimeoutError)"));
}

int remaining_ms(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

}  // namespace

QString serial_error_text(const QSerialPort& port) {
    const char* kind = QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(port.error());
    return QStringLiteral("%1 (%2)").arg(port.errorString(),
                                         QString::fromLatin1(kind ? kind : "UnknownError"));
}

QtSerialLink::TerminalQueries QtSerialLink::kernel_queries() {
    TerminalQueries queries;
    queries.unsent_bytes = [](int descriptor) {
        int unsent = 0;
        return ::ioctl(descriptor, TIOCOUTQ, &unsent) == 0 ? unsent : -1;
    };
    queries.error_counts = [](int descriptor) -> std::optional<ErrorCounts> {
        serial_icounter_struct counts{};
        if (::ioctl(descriptor, TIOCGICOUNT, &counts) != 0) return std::nullopt;
        return ErrorCounts{counts.frame, counts.parity, counts.overrun + counts.buf_overrun};
    };
    return queries;
}

QtSerialLink::QtSerialLink(const QString& name, const SerialSettings& settings,
                           TerminalQueries queries)
    : settings_(settings), queries_(std::move(queries)) {
    thread_.run([this, &name] {
        open_port(name);
        counted_ = queries_.error_counts(static_cast<int>(port_->handle()));
    });
}

void QtSerialLink::open_port(const QString& name) {
    port_ = std::make_unique<QSerialPort>();
    try {
        port_->setPortName(name);
        port_->setBaudRate(settings_.baud_rate);
        port_->setDataBits(QSerialPort::Data8);
        port_->setParity(QSerialPort::NoParity);
        port_->setStopBits(QSerialPort::OneStop);
        port_->setFlowControl(QSerialPort::NoFlowControl);
        if (!port_->open(QIODevice::ReadWrite)) {
            fail(QStringLiteral("could not open port %1: ").arg(name), true);
        }
        raise_data_terminal_ready();
    } catch (...) {
        port_.reset();  // here, on the port's thread, not in the failed constructor's
        throw;
    }
}

void QtSerialLink::raise_data_terminal_ready() {
    // A station restarts and prints its banner when DTR rises. Linux raises it on every
    // open by itself; raised here too for a driver that does not. A device without modem
    // lines (a pseudo-terminal) refuses: nothing to raise, and no failure of the exchange,
    // so whatever the call returns, nothing of it stays.
    port_->setDataTerminalReady(true);
    port_->clearError();
}

QtSerialLink::~QtSerialLink() {
    thread_.run([this] { port_.reset(); });  // the port closes itself as it goes
}

void QtSerialLink::fail(const QString& prefix, bool opening) {
    const SerialErrorKind kind = serial_error_kind(port_->error(), opening);
    const QString text = prefix + serial_error_text(*port_);
    port_->clearError();
    throw SerialError(kind, text);
}

void QtSerialLink::fail_unless_timed_out() {
    switch (port_->error()) {
        case QSerialPort::NoError:
            return;
        case QSerialPort::TimeoutError:
            port_->clearError();
            return;
        default:
            fail();
    }
}

void QtSerialLink::pull_received() {
    if (!port_->isOpen()) throw not_open();
    // Each wait of no time hands over everything the kernel holds.
    for (int i = 0; i < max_pulls; ++i) {
        if (port_->waitForReadyRead(0)) continue;
        fail_unless_timed_out();
        return;  // nothing more has come
    }
}

void QtSerialLink::discard_input() {
    thread_.run([this] {
        if (!port_->isOpen()) throw not_open();
        if (!port_->clear(QSerialPort::Input)) fail();
    });
}

qint64 QtSerialLink::bytes_waiting() {
    return thread_.run([this] {
        pull_received();
        return port_->bytesAvailable();
    });
}

QByteArray QtSerialLink::read(qint64 count) {
    return thread_.run([this, count] {
        if (!port_->isOpen()) throw not_open();
        QByteArray data;
        const QDeadlineTimer deadline(settings_.read_timeout);
        while (data.size() < count) {
            const QByteArray chunk = port_->read(count - data.size());
            data += chunk;
            if (data.size() >= count || deadline.hasExpired()) break;
            if (!port_->waitForReadyRead(remaining_ms(deadline))) {
                fail_unless_timed_out();  // a time-out ends the read with what came
                break;
            }
        }
        return data;
    });
}

void QtSerialLink::write(const QByteArray& bytes) {
    thread_.run([this, &bytes] {
        if (!port_->isOpen()) throw not_open();
        if (port_->write(bytes) != bytes.size()) fail();
        drain_writes(QDeadlineTimer(settings_.write_limit()));
    });
}

void QtSerialLink::drain_writes(const QDeadlineTimer& deadline) {
    // Without an event loop QSerialPort only buffers; the bytes leave during these waits.
    while (port_->bytesToWrite() > 0) {
        if (port_->waitForBytesWritten(remaining_ms(deadline))) continue;
        if (port_->error() == QSerialPort::TimeoutError || deadline.hasExpired()) {
            // What the kernel did not take stays out of the next write, and of the next
            // opening of the port.
            port_->clear(QSerialPort::Output);
            port_->clearError();
            throw write_timed_out();
        }
        fail();
    }
}

void QtSerialLink::drain_line(const QDeadlineTimer& deadline) {
    // tcdrain waits until the driver has sent everything, with no time-out: a device that
    // stops taking bytes (a native-USB board whose sketch stopped reading: the bus answers
    // NAK) would hold the caller for ever. So the driver's count of unsent bytes is
    // watched until it is 0, for at most the write limit; what is left then is dropped and
    // the flush fails as a time-out. tcdrain follows with the queue empty: it waits only for
    // what the hardware still holds. A driver that cannot count (-1) goes to tcdrain at once.
    const int descriptor = static_cast<int>(port_->handle());
    while (queries_.unsent_bytes(descriptor) > 0) {
        if (deadline.hasExpired()) {
            ::tcflush(descriptor, TCOFLUSH);
            throw write_timed_out();
        }
        QThread::msleep(
            static_cast<unsigned long>(std::min(drain_poll_ms, remaining_ms(deadline))));
    }
    while (::tcdrain(descriptor) != 0 && errno == EINTR) {
    }
}

void QtSerialLink::flush() {
    thread_.run([this] {
        if (!port_->isOpen()) throw not_open();
        const QDeadlineTimer deadline(settings_.write_limit());
        drain_writes(deadline);
        drain_line(deadline);
    });
}

LineErrors QtSerialLink::take_line_errors() {
    return thread_.run([this] {
        if (!port_->isOpen() || !counted_) return LineErrors{};
        const std::optional<ErrorCounts> now =
            queries_.error_counts(static_cast<int>(port_->handle()));
        if (!now) return LineErrors{};
        const LineErrors errors{.framing = now->frame != counted_->frame,
                                .parity = now->parity != counted_->parity,
                                .overrun = now->overrun != counted_->overrun};
        counted_ = now;
        return errors;
    });
}

void QtSerialLink::close() {
    thread_.run([this] {
        if (port_->isOpen()) port_->close();
    });
}

}  // namespace vedrikon
