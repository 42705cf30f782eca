#include "devices/qt_serial_link.h"

#include <QDeadlineTimer>
#include <QMetaEnum>
#include <stdexcept>

#include "devices/serial_platform.h"

namespace vedrikon {
namespace {

// Upper bound of looks per question, so neither a station that floods the line nor bytes
// the system is slow to hand over can keep one question going for ever.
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
    if (settings.baud_rate <= 0) {
        throw std::invalid_argument("Not a valid baudrate: " + std::to_string(settings.baud_rate));
    }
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
    // open by itself; Windows leaves it as the driver had it, so it is raised here on both.
    // A device without modem lines (a pseudo-terminal) refuses: nothing to raise. On
    // Windows Qt also asks the driver for the line state first, and a driver that does not
    // answer that query leaves an error behind although DTR was raised. Neither is a
    // failure of the exchange, so whatever the call returns, nothing of it stays.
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

void QtSerialLink::fresh_call() {
    // Qt keeps an error until it is cleared, also one left by a call that went on to
    // succeed, and some calls report a failure by their return without setting a new one.
    // Each call starts clean, so the error read after a failed return is that call's own.
    port_->clearError();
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
    for (int i = 0; i < max_pulls; ++i) {
        fresh_call();
        if (port_->waitForReadyRead(received_bytes_wait_ms())) continue;
        fail_unless_timed_out();
        // Nothing more has come: the usual end, unless the system still holds bytes the
        // port has yet to take in. They are part of what has arrived.
        if (!bytes_left_with_system(*port_)) return;
    }
}

void QtSerialLink::discard_input() {
    thread_.run([this] {
        if (!port_->isOpen()) throw not_open();
        fresh_call();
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
            fresh_call();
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
        fresh_call();
        if (port_->write(bytes) != bytes.size()) fail();
        drain_writes(settings_.write_timeout);
    });
}

void QtSerialLink::drain_writes(std::optional<std::chrono::milliseconds> limit) {
    // Without an event loop QSerialPort only buffers; the bytes leave during these waits.
    const QDeadlineTimer deadline =
        limit ? QDeadlineTimer(*limit) : QDeadlineTimer(QDeadlineTimer::Forever);
    while (port_->bytesToWrite() > 0) {
        fresh_call();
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
        wait_until_transmitted(*port_);
    });
}

void QtSerialLink::close() {
    thread_.run([this] {
        if (port_->isOpen()) port_->close();
    });
}

}  // namespace vedrikon
