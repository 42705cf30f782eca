#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "devices/win32_serial_calls.h"
#include "devices/win32_serial_link.h"
#include "seams/serial_facility.h"

namespace vedrikon::testing {

// The Windows link's system calls as a script, the driver behind them a simple one: every
// call is recorded as one line with its flags, in order ("CreateFile \\.\COM5
// access=GENERIC_READ|GENERIC_WRITE share=0 creation=OPEN_EXISTING flags=0", "SetupComm
// in=4096 out=4096", "PurgeComm RXABORT|RXCLEAR", "EscapeCommFunction SETDTR",
// "ClearCommError", "ReadFile 12", "WriteFile 8", "FlushFileBuffers", "Sleep 5",
// "CloseHandle"), any call can fail with a chosen code, and any can take (virtual) time.
// Time passes only through the script: Sleep and a call's stall advance the tick.
class ScriptedWin32Calls {
  public:
    ScriptedWin32Calls();
    const win32::SerialCalls& table() const { return table_; }

    // Every call named `call` (as recorded: "ClearCommError") from its `from`-th on fails,
    // GetLastError giving `code`.
    void fail(const QString& call, std::uint32_t code, int from = 1);
    // Every call named `call` takes `ms` of the tick before it returns.
    void stall(const QString& call, std::uint32_t ms) { stalls_[call] = ms; }

    QStringList calls;
    std::uint64_t tick_ms = 0;
    // FormatMessage's text, {code} replaced by the code.
    QString system_text = QStringLiteral("System text {code}.");

    // The driver.
    win32::LineState driver_state;              // what GetCommState gives
    std::optional<win32::LineState> state_set;  // the last state SetCommState took
    std::optional<CommTimeoutValues> timeouts_set;
    QByteArray received;                      // bytes waiting to be read
    std::uint32_t line_error_mask = 0;        // ClearCommError's next mask (cleared by it)
    std::uint32_t write_takes = 0xFFFFFFFFU;  // how many bytes one WriteFile takes at most
    // The output counts successive ClearCommError calls report, the last one repeating.
    std::deque<std::uint32_t> unsent{0};
    QByteArray written;
    std::function<void(const QByteArray& taken)> on_write;  // a station answering
    bool open = false;

  private:
    bool call(const QString& line, const QString& name);  // records; false: it fails
    win32::SerialCalls table_;
    std::map<QString, std::pair<std::uint32_t, int>> failures_;  // code, from which call
    std::map<QString, int> counts_;
    std::map<QString, std::uint32_t> stalls_;
    std::uint32_t last_error_ = 0;
    bool stopped_ = false;  // a link that would never stop has been stopped once
};

// A serial facility whose every port is a Windows link over the script: the operations'
// path down to the system's calls.
class ScriptedWin32Facility final : public SerialFacility {
  public:
    explicit ScriptedWin32Facility(QStringList ports) : ports_(std::move(ports)) {}
    // The script of port `name`, made at its first use.
    ScriptedWin32Calls& port(const QString& name);

    std::vector<PortInfo> list_ports() override;
    std::unique_ptr<SerialLink> open(const QString& name, const SerialSettings& settings) override;

  private:
    QStringList ports_;
    std::map<QString, std::unique_ptr<ScriptedWin32Calls>> scripts_;
};

}  // namespace vedrikon::testing
