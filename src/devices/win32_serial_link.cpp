#include "devices/win32_serial_link.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace vedrikon {

using namespace win32;

Win32SerialLink::Win32SerialLink(const SerialCalls& calls, const QString& name,
                                 const SerialSettings& settings)
    : calls_(calls), name_(name) {
    handle_ = calls_.create_file(win32_device_path(name), generic_read | generic_write,
                                 0 /* no sharing */, open_existing, 0 /* no overlapped I/O */);
    if (handle_ == invalid_handle) fail(SerialStep::opening);
    try {
        configure(settings);
    } catch (...) {
        close();
        throw;
    }
}

Win32SerialLink::~Win32SerialLink() {
    close();
}

void Win32SerialLink::configure(const SerialSettings& settings) {
    // A size the driver may round or refuse: it only asks for queues larger than anything
    // an exchange sends or receives. A refusal leaves the driver's own, which serve too.
    calls_.setup_comm(handle_, queue_size, queue_size);

    LineState line;
    if (!calls_.get_comm_state(handle_, line)) fail(SerialStep::opening);
    line.baud_rate = static_cast<std::uint32_t>(settings.baud_rate);
    line.byte_size = 8;
    line.parity = no_parity;
    line.stop_bits = one_stop_bit;
    line.binary = true;
    line.parity_check = false;
    // No flow control of any kind; DTR and RTS up, as a Linux open leaves them.
    line.out_cts_flow = false;
    line.out_dsr_flow = false;
    line.dsr_sensitivity = false;
    line.out_x = false;
    line.in_x = false;
    line.tx_continue_on_xoff = true;
    line.dtr_control = dtr_control_enable;
    line.rts_control = rts_control_enable;
    line.error_char_replace = false;
    line.null_strip = false;
    line.abort_on_error = false;  // a line error never stops the reads and writes
    // Unused without XON/XOFF, but SetCommState refuses a state whose two are equal, and
    // some drivers hand both out as 0: every opening would fail.
    line.xon_char = 0x11;
    line.xoff_char = 0x13;
    if (!calls_.set_comm_state(handle_, line)) fail(SerialStep::opening);

    const CommTimeoutValues timeouts = comm_timeouts(settings);
    if (!calls_.set_comm_timeouts(handle_, timeouts)) fail(SerialStep::opening);
    write_limit_ms_ = timeouts.write_total_constant;

    // A station restarts and prints its banner when DTR rises. Some drivers leave DTR as
    // it was whatever the line state says, so it is raised here as well. A driver without
    // modem lines refuses: nothing to raise, and no failure of the exchange.
    calls_.escape_comm_function(handle_, set_dtr);
}

void Win32SerialLink::discard_input() {
    require_open();
    if (!calls_.purge_comm(handle_, purge_rx_abort | purge_rx_clear)) fail(SerialStep::discarding);
}

PortStatus Win32SerialLink::port_status(SerialStep step) {
    // Also clears a line error (framing, parity, overrun): the bytes around it are read all
    // the same, the exchange judges the text they make, and the error is kept for the
    // operator's warning.
    PortStatus status;
    if (!calls_.clear_comm_error(handle_, status)) fail(step);
    line_errors_ |= LineErrors{.framing = (status.errors & error_frame) != 0,
                               .parity = (status.errors & error_rx_parity) != 0,
                               .overrun = (status.errors & (error_overrun | error_rx_over)) != 0};
    return status;
}

qint64 Win32SerialLink::bytes_waiting() {
    require_open();
    return port_status(SerialStep::looking).in_queue;
}

QByteArray Win32SerialLink::read(qint64 count) {
    require_open();
    constexpr qint64 most_at_once = std::numeric_limits<int>::max();
    QByteArray data(static_cast<qsizetype>(std::clamp<qint64>(count, 0, most_at_once)), '\0');
    qsizetype taken = 0;
    while (taken < data.size()) {
        std::uint32_t got = 0;
        if (!calls_.read_file(handle_, data.data() + taken,
                              static_cast<std::uint32_t>(data.size() - taken), got)) {
            fail(SerialStep::reading);
        }
        if (got == 0) break;  // the read returns at once: nothing more is there
        taken += static_cast<qsizetype>(got);
    }
    data.truncate(taken);
    return data;
}

void Win32SerialLink::write(const QByteArray& bytes) {
    require_open();
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        std::uint32_t taken = 0;
        if (!calls_.write_file(handle_, bytes.constData() + sent,
                               static_cast<std::uint32_t>(bytes.size() - sent), taken)) {
            const std::uint32_t code = calls_.last_error();
            // A time-out reads as Linux words it, whatever the system's language.
            if (classify_win32_error(code, SerialStep::writing).kind == SerialErrorKind::timed_out)
                throw serial_write_timed_out();
            fail(SerialStep::writing, code);
        }
        // The write time-out ends a write with what the line took by then.
        if (taken < bytes.size() - sent) throw serial_write_timed_out();
        sent += static_cast<qsizetype>(taken);
    }
}

void Win32SerialLink::flush() {
    require_open();
    // FlushFileBuffers returns only when the driver has sent everything, and no time-out
    // bounds it (flow control does, which the line has none of): a device that stops taking
    // bytes (a native-USB board whose sketch stopped reading) would hold the caller, the
    // window, for ever. So the driver's own count of unsent bytes is watched until it is
    // 0, for at most the write limit; what is left then is purged (a later opening must not
    // send it) and the flush fails as a time-out. FlushFileBuffers comes after, with nothing
    // left in the driver's queue: it passes on what a layer below the queue may still hold
    // (a USB adapter's own buffer) before the port is closed, and cannot wait long.
    const std::uint64_t deadline = calls_.tick_ms() + write_limit_ms_;
    for (;;) {
        if (port_status(SerialStep::flushing).out_queue == 0) break;
        const std::uint64_t now = calls_.tick_ms();
        if (now >= deadline) {
            calls_.purge_comm(handle_, purge_tx_abort | purge_tx_clear);  // given up either way
            throw serial_write_timed_out();
        }
        calls_.sleep(
            static_cast<std::uint32_t>(std::min<std::uint64_t>(drain_poll_ms, deadline - now)));
    }
    // A driver that cannot flush has sent its queue all the same: its count said so.
    calls_.flush_file_buffers(handle_);
}

void Win32SerialLink::close() {
    if (handle_ == invalid_handle) return;
    calls_.close_handle(handle_);  // nothing to do about a failure: the handle is gone
    handle_ = invalid_handle;
}

LineErrors Win32SerialLink::take_line_errors() {
    return std::exchange(line_errors_, LineErrors{});
}

void Win32SerialLink::require_open() const {
    if (handle_ == invalid_handle) {
        throw SerialError(SerialErrorKind::other,
                          QStringLiteral("Port is not open (NotOpenError)"));
    }
}

void Win32SerialLink::fail(SerialStep step) {
    fail(step, calls_.last_error());
}

void Win32SerialLink::fail(SerialStep step, std::uint32_t code) {
    throw win32_serial_error(code, step, name_, calls_.system_text(code));
}

}  // namespace vedrikon
