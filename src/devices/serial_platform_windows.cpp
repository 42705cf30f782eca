#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <limits>

#include "devices/serial_platform.h"
#include "devices/win32_serial_rules.h"

namespace vedrikon {
namespace {

// The system's own text for an error code, in the user's language.
QString system_text(DWORD code) {
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text;
    if (length > 0 && buffer) text = QString::fromWCharArray(buffer, static_cast<int>(length));
    if (buffer) ::LocalFree(buffer);
    return text;
}

// One open COM port through the plain, synchronous serial calls: no overlapped I/O, no
// comm events, no completion port. A look at the port asks the driver how many bytes it
// holds and a read takes them at once, so nothing depends on the driver signalling their
// arrival (drivers that never complete a wait for received characters exist: redirected
// and some virtual COM ports, wine on a terminal without modem lines). The exchanges
// sleep their fixed waits themselves, so a read that never waits is all they need.
// Whichever thread calls, one at a time, as any link.
class Win32SerialLink final : public SerialLink {
  public:
    Win32SerialLink(const QString& name, const SerialSettings& settings) : name_(name) {
        handle_ = ::CreateFileW(reinterpret_cast<const wchar_t*>(win32_device_path(name).utf16()),
                                GENERIC_READ | GENERIC_WRITE, 0 /* no sharing */, nullptr,
                                OPEN_EXISTING, 0 /* no overlapped I/O */, nullptr);
        if (handle_ == INVALID_HANDLE_VALUE) fail(SerialStep::opening);
        try {
            configure(settings);
        } catch (...) {
            close();
            throw;
        }
    }
    ~Win32SerialLink() override { close(); }
    Win32SerialLink(const Win32SerialLink&) = delete;
    Win32SerialLink& operator=(const Win32SerialLink&) = delete;

    void discard_input() override {
        require_open();
        if (!::PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR)) fail(SerialStep::other);
    }

    qint64 bytes_waiting() override {
        require_open();
        // Also clears a line error (framing, parity, overrun): the bytes around it are
        // read all the same, and the exchange judges the text they make.
        DWORD errors = 0;
        COMSTAT status{};
        if (!::ClearCommError(handle_, &errors, &status)) fail(SerialStep::reading);
        return status.cbInQue;
    }

    QByteArray read(qint64 count) override {
        require_open();
        constexpr qint64 most_at_once = std::numeric_limits<int>::max();
        QByteArray data(static_cast<qsizetype>(std::clamp<qint64>(count, 0, most_at_once)), '\0');
        qsizetype taken = 0;
        while (taken < data.size()) {
            DWORD got = 0;
            if (!::ReadFile(handle_, data.data() + taken, static_cast<DWORD>(data.size() - taken),
                            &got, nullptr)) {
                fail(SerialStep::reading);
            }
            if (got == 0) break;  // the read returns at once: nothing more is there
            taken += static_cast<qsizetype>(got);
        }
        data.truncate(taken);
        return data;
    }

    void write(const QByteArray& bytes) override {
        require_open();
        qsizetype sent = 0;
        while (sent < bytes.size()) {
            DWORD taken = 0;
            if (!::WriteFile(handle_, bytes.constData() + sent,
                             static_cast<DWORD>(bytes.size() - sent), &taken, nullptr)) {
                const DWORD code = ::GetLastError();
                if (classify_win32_error(code, SerialStep::writing).kind ==
                    SerialErrorKind::timed_out) {
                    throw serial_write_timed_out();
                }
                fail(SerialStep::writing, code);
            }
            // The write time-out ends a write with what the line took by then.
            if (taken == 0 || (has_write_limit_ && taken < bytes.size() - sent))
                throw serial_write_timed_out();
            sent += static_cast<qsizetype>(taken);
        }
    }

    void flush() override {
        require_open();
        // On a serial handle it returns once the driver has sent every byte. A driver that
        // cannot tell has taken them, and the write above has failed where it did not.
        ::FlushFileBuffers(handle_);
    }

    void close() override {
        if (handle_ == INVALID_HANDLE_VALUE) return;
        ::CloseHandle(handle_);  // nothing to do about a failure: the handle is gone
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    void configure(const SerialSettings& settings) {
        DCB line{};
        line.DCBlength = sizeof(line);
        if (!::GetCommState(handle_, &line)) fail(SerialStep::opening);
        line.BaudRate = static_cast<DWORD>(settings.baud_rate);
        line.ByteSize = 8;
        line.Parity = NOPARITY;
        line.StopBits = ONESTOPBIT;
        line.fBinary = TRUE;
        line.fParity = FALSE;
        // No flow control of any kind; DTR and RTS up, as a Linux open leaves them.
        line.fOutxCtsFlow = FALSE;
        line.fOutxDsrFlow = FALSE;
        line.fDsrSensitivity = FALSE;
        line.fOutX = FALSE;
        line.fInX = FALSE;
        line.fTXContinueOnXoff = TRUE;
        line.fDtrControl = DTR_CONTROL_ENABLE;
        line.fRtsControl = RTS_CONTROL_ENABLE;
        line.fErrorChar = FALSE;
        line.fNull = FALSE;
        line.fAbortOnError = FALSE;  // a line error never stops the reads and writes
        if (!::SetCommState(handle_, &line)) fail(SerialStep::opening);

        const CommTimeoutValues values = comm_timeouts(settings);
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = values.read_interval;
        timeouts.ReadTotalTimeoutMultiplier = values.read_total_multiplier;
        timeouts.ReadTotalTimeoutConstant = values.read_total_constant;
        timeouts.WriteTotalTimeoutMultiplier = values.write_total_multiplier;
        timeouts.WriteTotalTimeoutConstant = values.write_total_constant;
        if (!::SetCommTimeouts(handle_, &timeouts)) fail(SerialStep::opening);
        has_write_limit_ = values.write_total_constant != 0;

        // A station restarts and prints its banner when DTR rises. Some drivers leave DTR
        // as it was whatever the DCB says, so it is raised here as well. A driver without
        // modem lines refuses: nothing to raise, and no failure of the exchange.
        ::EscapeCommFunction(handle_, SETDTR);
    }

    void require_open() const {
        if (handle_ == INVALID_HANDLE_VALUE) {
            throw SerialError(SerialErrorKind::other,
                              QStringLiteral("Port is not open (NotOpenError)"));
        }
    }

    [[noreturn]] void fail(SerialStep step) { fail(step, ::GetLastError()); }
    [[noreturn]] void fail(SerialStep step, DWORD code) {
        throw win32_serial_error(code, step, name_, system_text(code));
    }

    QString name_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    bool has_write_limit_ = false;
};

}  // namespace

QString listed_port_name(const QSerialPortInfo& info) {
    // systemLocation is \\.\COM3; the operator knows the port as COM3.
    return info.portName();
}

std::unique_ptr<SerialLink> open_serial_link(const QString& name, const SerialSettings& settings) {
    return std::make_unique<Win32SerialLink>(name, settings);
}

}  // namespace vedrikon
