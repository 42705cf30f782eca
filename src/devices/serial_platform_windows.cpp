/*
 * Wraps the Windows serial calls in a table of small callables and translates between the system's
 * structures and the link's plain ones. open_serial_link passes that table, the port's name and
 * its settings to a new Win32SerialLink. A failure comes back as false or invalid_handle with its
 * cause left in the thread's last error, so last_error has to be asked before another system call
 * on that thread replaces it. NOMINMAX is set ahead of windows.h because that header would
 * otherwise define min and max as macros.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "devices/serial_platform.h"
#include "devices/win32_serial_calls.h"
#include "devices/win32_serial_link.h"

namespace vedrikon {
namespace {

using namespace win32;

HANDLE native(Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

// The system's own text for an error code, in the user's language.
QString system_text(std::uint32_t code) {
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and store its address
    // through this pointer, hence the cast of its address below. Inserts are ignored because no
    // arguments are passed for placeholders such as %1.
    wchar_t* buffer = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text;
    if (length > 0 && buffer) text = QString::fromWCharArray(buffer, static_cast<int>(length));
    // The buffer is LocalAlloc memory and ours to free; text already holds its own copy. When no
    // message is found the buffer stays null and the result is empty.
    if (buffer) ::LocalFree(buffer);
    return text;
}

// Must stay the mirror of to_native: a field read here but not written there would lose the link's
// change without any error.
LineState from_native(const DCB& dcb) {
    LineState line;
    line.baud_rate = dcb.BaudRate;
    line.binary = dcb.fBinary;
    line.parity_check = dcb.fParity;
    line.out_cts_flow = dcb.fOutxCtsFlow;
    line.out_dsr_flow = dcb.fOutxDsrFlow;
    line.dtr_control = static_cast<std::uint8_t>(dcb.fDtrControl);
    line.dsr_sensitivity = dcb.fDsrSensitivity;
    line.tx_continue_on_xoff = dcb.fTXContinueOnXoff;
    line.out_x = dcb.fOutX;
    line.in_x = dcb.fInX;
    line.error_char_replace = dcb.fErrorChar;
    line.null_strip = dcb.fNull;
    line.rts_control = static_cast<std::uint8_t>(dcb.fRtsControl);
    line.abort_on_error = dcb.fAbortOnError;
    line.xon_limit = dcb.XonLim;
    line.xoff_limit = dcb.XoffLim;
    line.byte_size = dcb.ByteSize;
    line.parity = dcb.Parity;
    line.stop_bits = dcb.StopBits;
    line.xon_char = dcb.XonChar;
    line.xoff_char = dcb.XoffChar;
    line.error_char = dcb.ErrorChar;
    line.eof_char = dcb.EofChar;
    line.event_char = dcb.EvtChar;
    return line;
}

// Over the state GetCommState gave, so that the fields the link does not know (the
// reserved ones) go back as they came.
void to_native(const LineState& line, DCB& dcb) {
    dcb.BaudRate = line.baud_rate;
    dcb.fBinary = line.binary;
    dcb.fParity = line.parity_check;
    dcb.fOutxCtsFlow = line.out_cts_flow;
    dcb.fOutxDsrFlow = line.out_dsr_flow;
    dcb.fDtrControl = line.dtr_control;
    dcb.fDsrSensitivity = line.dsr_sensitivity;
    dcb.fTXContinueOnXoff = line.tx_continue_on_xoff;
    dcb.fOutX = line.out_x;
    dcb.fInX = line.in_x;
    dcb.fErrorChar = line.error_char_replace;
    dcb.fNull = line.null_strip;
    dcb.fRtsControl = line.rts_control;
    dcb.fAbortOnError = line.abort_on_error;
    dcb.XonLim = line.xon_limit;
    dcb.XoffLim = line.xoff_limit;
    dcb.ByteSize = line.byte_size;
    dcb.Parity = line.parity;
    dcb.StopBits = line.stop_bits;
    dcb.XonChar = line.xon_char;
    dcb.XoffChar = line.xoff_char;
    dcb.ErrorChar = line.error_char;
    dcb.EofChar = line.eof_char;
    dcb.EvtChar = line.event_char;
}

DCB current_state(Handle handle, bool& ok) {
    DCB dcb{};
    // GetCommState needs the structure's size filled in before the call. When ok comes back false,
    // the returned DCB holds no port state and must not be used.
    dcb.DCBlength = sizeof(dcb);
    ok = ::GetCommState(native(handle), &dcb);
    return dcb;
}

SerialCalls make_system_calls() {
    SerialCalls calls;
    calls.create_file = [](const QString& path, std::uint32_t access, std::uint32_t share,
                           std::uint32_t creation, std::uint32_t flags) {
        // utf16() is null-terminated and wchar_t has 16 bits on Windows, so the cast needs no
        // copy. The null security attributes keep child processes from inheriting the handle.
        const HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), access,
                                            share, nullptr, creation, flags, nullptr);
        return handle == INVALID_HANDLE_VALUE ? invalid_handle : reinterpret_cast<Handle>(handle);
    };
    calls.get_comm_state = [](Handle handle, LineState& line) {
        bool ok = false;
        const DCB dcb = current_state(handle, ok);
        if (ok) line = from_native(dcb);
        return ok;
    };
    calls.set_comm_state = [](Handle handle, const LineState& line) {
        bool ok = false;
        DCB dcb = current_state(handle, ok);
        // Without the current state there is nothing to lay the new fields over, so the port is
        // left as it was.
        if (!ok) return false;
        to_native(line, dcb);
        return ::SetCommState(native(handle), &dcb) != FALSE;
    };
    calls.set_comm_timeouts = [](Handle handle, const CommTimeoutValues& values) {
        COMMTIMEOUTS timeouts{};
        timeouts.ReadIntervalTimeout = values.read_interval;
        timeouts.ReadTotalTimeoutMultiplier = values.read_total_multiplier;
        timeouts.ReadTotalTimeoutConstant = values.read_total_constant;
        timeouts.WriteTotalTimeoutMultiplier = values.write_total_multiplier;
        timeouts.WriteTotalTimeoutConstant = values.write_total_constant;
        return ::SetCommTimeouts(native(handle), &timeouts) != FALSE;
    };
    calls.setup_comm = [](Handle handle, std::uint32_t in_queue, std::uint32_t out_queue) {
        return ::SetupComm(native(handle), in_queue, out_queue) != FALSE;
    };
    calls.escape_comm_function = [](Handle handle, std::uint32_t function) {
        return ::EscapeCommFunction(native(handle), function) != FALSE;
    };
    calls.purge_comm = [](Handle handle, std::uint32_t flags) {
        return ::PurgeComm(native(handle), flags) != FALSE;
    };
    calls.clear_comm_error = [](Handle handle, PortStatus& status) {
        // ClearCommError also resets the driver's error flags, so a line error is reported once: a
        // caller that drops this status loses it. The status is replaced whole, and only on
        // success.
        DWORD errors = 0;
        COMSTAT comstat{};
        if (!::ClearCommError(native(handle), &errors, &comstat)) return false;
        status = PortStatus{errors, comstat.cbInQue, comstat.cbOutQue};
        return true;
    };
    calls.read_file = [](Handle handle, char* into, std::uint32_t count, std::uint32_t& got) {
        // No OVERLAPPED is passed, so the call blocks until it is done or the port's time-outs end
        // it. A time-out counts as success with fewer bytes than count, even none, so got must be
        // looked at as well as the result.
        DWORD read = 0;
        const bool ok = ::ReadFile(native(handle), into, count, &read, nullptr) != FALSE;
        got = read;
        return ok;
    };
    calls.write_file = [](Handle handle, const char* from, std::uint32_t count,
                          std::uint32_t& taken) {
        DWORD written = 0;
        // As with reading, a true result does not prove that all count bytes went: taken tells how
        // many did.
        const bool ok = ::WriteFile(native(handle), from, count, &written, nullptr) != FALSE;
        taken = written;
        return ok;
    };
    calls.flush_file_buffers = [](Handle handle) {
        return ::FlushFileBuffers(native(handle)) != FALSE;
    };
    calls.close_handle = [](Handle handle) { return ::CloseHandle(native(handle)) != FALSE; };
    calls.last_error = [] { return static_cast<std::uint32_t>(::GetLastError()); };
    calls.system_text = system_text;
    calls.sleep = [](std::uint32_t milliseconds) { ::Sleep(milliseconds); };
    calls.tick_ms = [] { return static_cast<std::uint64_t>(::GetTickCount64()); };
    return calls;
}

}  // namespace

const SerialCalls& win32::system_serial_calls() {
    // Built at the first call, once even when several threads come together, and kept until the
    // program ends, so the reference stays valid for long-lived users.
    static const SerialCalls calls = make_system_calls();
    return calls;
}

QString listed_port_name(const QSerialPortInfo& info) {
    // systemLocation is \\.\COM3; the operator knows the port as COM3.
    return info.portName();
}

std::unique_ptr<SerialLink> open_serial_link(const QString& name, const SerialSettings& settings) {
    return std::make_unique<Win32SerialLink>(win32::system_serial_calls(), name, settings);
}

}  // namespace vedrikon
