#include "devices/qt_serial_link.h"

#include <termios.h>

#include <QDeadlineTimer>
#include <QMetaEnum>
#include <cerrno>

namespace vedrikon {
namespace {

// Upper bound of looks per question, so that a station flooding the line cannot keep one
// question going for ever.
constexpr int max_pulls = 64;

SerialError not_open() {
    return SerialError(SerialErrorKind::other, QStringLiteral("Port is not open (NotOpenError)"));
}

int remaining_ms(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

}  // namespace

SerialErrorKind serial_error_kind(QSerialPort::SerialPortError error, bool opening) {
    // Also a port that another program holds: Qt reports its lock as a refused permission.
    if (error == QSerialPort::PermissionError) return SerialErrorKind::busy_or_denied;
    // A port that will not open is one the operator cannot use, whatever the cause.
    if (opening || error == QSerialPort::DeviceNotFoundError) return SerialErrorKind::missing;
    if (error == QSerialPort::TimeoutError) return SerialErrorKind::timed_out;
    return SerialErrorKind::other;
}

QString serial_error_text(const QSerialPort& port) {
    const char* kind = QMetaEnum::fromType<QSerialPort::SerialPortError>().valueToKey(port.error());
    return QStringLiteral("%1 (%2)").arg(port.errorString(),
                                         QString::fromLatin1(kind ? kind : "UnknownError"));
}

QtSerialLink::QtSerialLink(const QString& name, const SerialSettings& settings)
    : settings_(settings) {
    thread_.run([this, &name] { open_port(name); });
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
        drain_writes(settings_.write_timeout);
    });
}

void QtSerialLink::drain_writes(std::optional<std::chrono::milliseconds> limit) {
    // Without an event loop QSerialPort only buffers; the bytes leave during these waits.
    const QDeadlineTimer deadline =
        limit ? QDeadlineTimer(*limit) : QDeadlineTimer(QDeadlineTimer::Forever);
    while (port_->bytesToWrite() > 0) {
        if (port_->waitForBytesWritten(limit ? remaining_ms(deadline) : -1)) continue;
        if (port_->error() == QSerialPort::TimeoutError || deadline.hasExpired()) {
            port_->clearError();
            throw SerialError(SerialErrorKind::timed_out,
                              QStringLiteral("Write timeout (TimeoutError)"));
        }
        fail();
    }
}

void QtSerialLink::flush() {
    thread_.run([this] {
        if (!port_->isOpen()) throw not_open();
        drain_writes(settings_.write_timeout);
        // The bytes are with the system now; wait until the line has sent them.
        while (::tcdrain(port_->handle()) != 0 && errno == EINTR) {
        }
    });
}

void QtSerialLink::close() {
    thread_.run([this] {
        if (port_->isOpen()) port_->close();
    });
}

}  // namespace vedrikon
