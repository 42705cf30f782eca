/*
 * Imitates the Windows serial calls in memory, so that a Win32SerialLink runs against a script and
 * a virtual clock. The constructor fills a table of functions; those that act on the port go
 * through `call`, which records them and applies scripted stalls and failures, and then work on
 * the public driver fields that a test sets and reads. ScriptedWin32Facility keeps one such script
 * per port name and opens links over it, so it has to outlive those links.
 */
#include "support/scripted_win32_calls.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace vedrikon::testing {
namespace {

using namespace win32;

// "A|B" of the flags set in `value`, by the names winbase.h gives them.
QString flag_names(std::uint32_t value,
                   std::initializer_list<std::pair<std::uint32_t, const char*>> names) {
    QStringList set;
    for (const auto& [flag, name] : names) {
        if (value & flag) {
            set << QString::fromLatin1(name);
            value &= ~flag;
        }
    }
    // Bits without a name stay visible as one decimal number after the names, and a value without
    // flags gives "0" instead of an empty text.
    if (value != 0 || set.isEmpty()) set << QString::number(value);
    return set.join(QLatin1Char('|'));
}

QString escape_name(std::uint32_t function) {
    switch (function) {
        case set_dtr:
            return QStringLiteral("SETDTR");
        case clear_dtr:
            return QStringLiteral("CLRDTR");
        case set_rts:
            return QStringLiteral("SETRTS");
        case clear_rts:
            return QStringLiteral("CLRRTS");
        default:
            return QString::number(function);
    }
}

constexpr Handle the_handle = 0x5A;
constexpr std::uint64_t longest_wait_ms = 600'000;
constexpr qsizetype most_calls = 100'000;

}  // namespace

// `from` counts all calls made under that name, including those before `fail` was called: with
// from = 3, two succeed and the third and later ones fail. The name is the bare one,
// "SetCommTimeouts" without the "write=" part of its line. A second `fail` for the same name
// replaces the first.
void ScriptedWin32Calls::fail(const QString& name, std::uint32_t code, int from) {
    failures_[name] = {code, from};
}

// The limit throws only once: `stopped_` lets later calls through, so a link can still close its
// port while the exception unwinds.
bool ScriptedWin32Calls::call(const QString& line, const QString& name) {
    calls << line;
    // A link that would call for ever fails its test at once instead of hanging it.
    if (calls.size() > most_calls && !std::exchange(stopped_, true))
        throw std::runtime_error("the link never stops calling");
    // Counted apart from `calls`, so a test that clears the list does not restart the count. A
    // stalled call takes its time even when it then fails.
    const int count = ++counts_[name];
    if (const auto stall = stalls_.find(name); stall != stalls_.end()) tick_ms += stall->second;
    const auto failure = failures_.find(name);
    if (failure != failures_.end() && count >= failure->second.second) {
        last_error_ = failure->second.first;
        return false;
    }
    return true;
}

// The lambdas capture `this`, so the table works only while this object lives at the same address.
// They read the driver fields at each call, so a test can change them between calls.
ScriptedWin32Calls::ScriptedWin32Calls() {
    table_.create_file = [this](const QString& path, std::uint32_t access, std::uint32_t share,
                                std::uint32_t creation, std::uint32_t flags) {
        const QString line = QStringLiteral("CreateFile %1 access=%2 share=%3 creation=%4 flags=%5")
                                 .arg(path,
                                      flag_names(access, {{generic_read, "GENERIC_READ"},
                                                          {generic_write, "GENERIC_WRITE"}}),
                                      QString::number(share),
                                      creation == open_existing ? QStringLiteral("OPEN_EXISTING")
                                                                : QString::number(creation),
                                      QString::number(flags));
        if (!call(line, QStringLiteral("CreateFile"))) return invalid_handle;
        open = true;
        return the_handle;
    };
    table_.get_comm_state = [this](Handle, LineState& line) {
        if (!call(QStringLiteral("GetCommState"), QStringLiteral("GetCommState"))) return false;
        // Gives what the test put there; a state taken by SetCommState goes to `state_set` and
        // does not come back here.
        line = driver_state;
        return true;
    };
    table_.set_comm_state = [this](Handle, const LineState& line) {
        if (!call(QStringLiteral("SetCommState"), QStringLiteral("SetCommState"))) return false;
        // The system refuses a state whose XON and XOFF characters are equal.
        if (line.xon_char == line.xoff_char) {
            last_error_ = 87;  // ERROR_INVALID_PARAMETER
            return false;
        }
        state_set = line;
        return true;
    };
    table_.set_comm_timeouts = [this](Handle, const CommTimeoutValues& values) {
        if (!call(QStringLiteral("SetCommTimeouts write=%1").arg(values.write_total_constant),
                  QStringLiteral("SetCommTimeouts")))
            return false;
        timeouts_set = values;
        return true;
    };
    table_.setup_comm = [this](Handle, std::uint32_t in_queue, std::uint32_t out_queue) {
        return call(QStringLiteral("SetupComm in=%1 out=%2").arg(in_queue).arg(out_queue),
                    QStringLiteral("SetupComm"));
    };
    table_.escape_comm_function = [this](Handle, std::uint32_t function) {
        return call(QStringLiteral("EscapeCommFunction ") + escape_name(function),
                    QStringLiteral("EscapeCommFunction"));
    };
    table_.purge_comm = [this](Handle, std::uint32_t flags) {
        const QString line =
            QStringLiteral("PurgeComm ") + flag_names(flags, {{purge_tx_abort, "TXABORT"},
                                                              {purge_rx_abort, "RXABORT"},
                                                              {purge_tx_clear, "TXCLEAR"},
                                                              {purge_rx_clear, "RXCLEAR"}});
        if (!call(line, QStringLiteral("PurgeComm"))) return false;
        // Only the clear flags change the driver; the abort flags are just recorded, as no
        // transfer is ever pending here.
        if (flags & purge_rx_clear) received.clear();
        if (flags & purge_tx_clear) unsent = {0};
        return true;
    };
    table_.clear_comm_error = [this](Handle, PortStatus& status) {
        if (!call(QStringLiteral("ClearCommError"), QStringLiteral("ClearCommError"))) return false;
        status.errors = std::exchange(line_error_mask, 0);
        status.in_queue = static_cast<std::uint32_t>(received.size());
        // With unsent = {8, 3, 0}, successive calls report 8, 3, 0, 0. The deque must hold at
        // least one entry for front(), which is why the last one is never popped.
        status.out_queue = unsent.front();
        if (unsent.size() > 1) unsent.pop_front();
        return true;
    };
    table_.read_file = [this](Handle, char* into, std::uint32_t count, std::uint32_t& got) {
        got = 0;
        if (!call(QStringLiteral("ReadFile %1").arg(count), QStringLiteral("ReadFile")))
            return false;
        // Never waits for more: with 5 bytes there and 12 asked for, it gives 5, and with none it
        // succeeds with 0.
        got = std::min<std::uint32_t>(count, static_cast<std::uint32_t>(received.size()));
        std::copy_n(received.constData(), got, into);
        received.remove(0, got);
        return true;
    };
    table_.write_file = [this](Handle, const char* from, std::uint32_t count,
                               std::uint32_t& taken) {
        taken = 0;
        if (!call(QStringLiteral("WriteFile %1").arg(count), QStringLiteral("WriteFile")))
            return false;
        // With write_takes = 3, a WriteFile of 8 succeeds with `taken` at 3, a partial write,
        // while its recorded line still says 8.
        taken = std::min(count, write_takes);
        written.append(from, taken);
        // Comes last, so the station finds the bytes in `written` and can put its reply into
        // `received` for the next read.
        if (on_write && taken > 0) on_write(QByteArray(from, taken));
        return true;
    };
    table_.flush_file_buffers = [this](Handle) {
        return call(QStringLiteral("FlushFileBuffers"), QStringLiteral("FlushFileBuffers"));
    };
    table_.close_handle = [this](Handle) {
        // Set before `call`, so the port counts as closed even when the script makes CloseHandle
        // fail.
        open = false;
        return call(QStringLiteral("CloseHandle"), QStringLiteral("CloseHandle"));
    };
    table_.last_error = [this] { return last_error_; };
    table_.system_text = [this](std::uint32_t code) {
        // Works on a copy, since replace() changes its own string and the next code needs the
        // {code} mark again.
        return QString(system_text).replace(QStringLiteral("{code}"), QString::number(code));
    };
    table_.sleep = [this](std::uint32_t ms) {
        calls << QStringLiteral("Sleep %1").arg(ms);
        // No real time passes. Sleep does not go through `call`, so `fail` and `stall` have no
        // effect on it. Stalls count towards the limit too, but only a Sleep checks it, and
        // exactly 600,000 ms still passes.
        tick_ms += ms;
        // A link that would wait for ever fails its test at once instead of hanging it.
        if (tick_ms > longest_wait_ms && !std::exchange(stopped_, true))
            throw std::runtime_error("the link waited ten minutes");
    };
    table_.tick_ms = [this] { return tick_ms; };
}

ScriptedWin32Calls& ScriptedWin32Facility::port(const QString& name) {
    // A new name starts as a null pointer and gets its script here. Later uses return the same
    // one, so a test can set failures before the link opens, and a reopened port goes on with its
    // earlier calls and counts.
    auto& script = scripts_[name];
    if (!script) script = std::make_unique<ScriptedWin32Calls>();
    return *script;
}

std::vector<PortInfo> ScriptedWin32Facility::list_ports() {
    std::vector<PortInfo> listed;
    for (const QString& name : ports_) listed.push_back(PortInfo{name, {}, {}, {}, {}, {}});
    return listed;
}

std::unique_ptr<SerialLink> ScriptedWin32Facility::open(const QString& name,
                                                        const SerialSettings& settings) {
    return std::make_unique<Win32SerialLink>(port(name).table(), name, settings);
}

}  // namespace vedrikon::testing
