#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "devices/win32_serial_rules.h"

namespace vedrikon::win32 {

// The system's serial calls the Windows link makes, as a table of functions over types of
// our own, so that the link compiles on every platform and its tests can replace each call
// with a script: they see every call with its flags, and make any of them fail (with the
// error code GetLastError then gives) or take time. The real table
// (system_serial_calls, serial_platform_windows.cpp) turns each entry into the call of the
// same name, field by field.

using Handle = std::intptr_t;
inline constexpr Handle invalid_handle = -1;  // INVALID_HANDLE_VALUE

// Flags and values, as winbase.h and winnt.h number them.
inline constexpr std::uint32_t generic_read = 0x80000000U;
inline constexpr std::uint32_t generic_write = 0x40000000U;
inline constexpr std::uint32_t open_existing = 3;

inline constexpr std::uint32_t purge_tx_abort = 0x0001;
inline constexpr std::uint32_t purge_rx_abort = 0x0002;
inline constexpr std::uint32_t purge_tx_clear = 0x0004;
inline constexpr std::uint32_t purge_rx_clear = 0x0008;

inline constexpr std::uint32_t set_rts = 3;
inline constexpr std::uint32_t clear_rts = 4;
inline constexpr std::uint32_t set_dtr = 5;
inline constexpr std::uint32_t clear_dtr = 6;

// ClearCommError's error mask.
inline constexpr std::uint32_t error_rx_over = 0x0001;  // the input queue ran over
inline constexpr std::uint32_t error_overrun = 0x0002;  // the UART's buffer ran over
inline constexpr std::uint32_t error_rx_parity = 0x0004;
inline constexpr std::uint32_t error_frame = 0x0008;
inline constexpr std::uint32_t error_break = 0x0010;

inline constexpr std::uint8_t no_parity = 0;
inline constexpr std::uint8_t one_stop_bit = 0;
inline constexpr std::uint8_t dtr_control_disable = 0;
inline constexpr std::uint8_t dtr_control_enable = 1;
inline constexpr std::uint8_t rts_control_disable = 0;
inline constexpr std::uint8_t rts_control_enable = 1;

// The DCB, every field of it, so that what the driver gives is handed back unchanged
// wherever the link sets nothing.
struct LineState {
    std::uint32_t baud_rate = 0;
    bool binary = false;
    bool parity_check = false;
    bool out_cts_flow = false;
    bool out_dsr_flow = false;
    std::uint8_t dtr_control = 0;
    bool dsr_sensitivity = false;
    bool tx_continue_on_xoff = false;
    bool out_x = false;
    bool in_x = false;
    bool error_char_replace = false;
    bool null_strip = false;
    std::uint8_t rts_control = 0;
    bool abort_on_error = false;
    std::uint16_t xon_limit = 0;
    std::uint16_t xoff_limit = 0;
    std::uint8_t byte_size = 0;
    std::uint8_t parity = 0;
    std::uint8_t stop_bits = 0;
    char xon_char = 0;
    char xoff_char = 0;
    char error_char = 0;
    char eof_char = 0;
    char event_char = 0;
};

// What ClearCommError gives: the error mask it cleared and the driver's queue counts.
struct PortStatus {
    std::uint32_t errors = 0;
    std::uint32_t in_queue = 0;   // received bytes waiting
    std::uint32_t out_queue = 0;  // written bytes the driver has not sent yet
};

// One entry per call; each returns whether the call succeeded, and a failed call leaves its
// code for last_error, as the system's calls do.
struct SerialCalls {
    // CreateFileW(path, access, share, no security, creation, flags, no template).
    std::function<Handle(const QString& path, std::uint32_t access, std::uint32_t share,
                         std::uint32_t creation, std::uint32_t flags)>
        create_file;
    std::function<bool(Handle, LineState&)> get_comm_state;
    std::function<bool(Handle, const LineState&)> set_comm_state;
    std::function<bool(Handle, const CommTimeoutValues&)> set_comm_timeouts;
    std::function<bool(Handle, std::uint32_t in_queue, std::uint32_t out_queue)> setup_comm;
    std::function<bool(Handle, std::uint32_t function)> escape_comm_function;
    std::function<bool(Handle, std::uint32_t flags)> purge_comm;
    std::function<bool(Handle, PortStatus&)> clear_comm_error;
    std::function<bool(Handle, char* into, std::uint32_t count, std::uint32_t& got)> read_file;
    std::function<bool(Handle, const char* from, std::uint32_t count, std::uint32_t& taken)>
        write_file;
    std::function<bool(Handle)> flush_file_buffers;
    std::function<bool(Handle)> close_handle;
    std::function<std::uint32_t()> last_error;
    // FormatMessageW's text for a code, in the user's language; empty when there is none.
    std::function<QString(std::uint32_t code)> system_text;
    // Sleep and GetTickCount64: the link's own short waits while the driver drains.
    std::function<void(std::uint32_t milliseconds)> sleep;
    std::function<std::uint64_t()> tick_ms;
};

// The system's own calls (Windows only).
const SerialCalls& system_serial_calls();

}  // namespace vedrikon::win32
