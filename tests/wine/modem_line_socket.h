#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace vedrikon::wine {

// One report of the modem-line library: the program in wine set DTR of the pseudo-terminal
// slave `device` high or low.
struct DtrReport {
    QString device;
    bool high = false;
};

// Reads a datagram "<device path> <0|1>", with or without a trailing newline; nullopt for
// anything else.
std::optional<DtrReport> parse_dtr_report(const QByteArray& datagram);

// Where the modem-line library of the wine processes sends its reports: a Linux abstract
// unix datagram socket (no file to clean up; the name is free again when the socket
// closes). Throws std::runtime_error when the name cannot be had (in use, too long).
class ModemLineSocket {
  public:
    // The longest name an abstract address holds (sun_path less its leading NUL).
    static constexpr std::size_t max_name_length = 107;

    explicit ModemLineSocket(const std::string& name);
    ~ModemLineSocket();
    ModemLineSocket(const ModemLineSocket&) = delete;
    ModemLineSocket& operator=(const ModemLineSocket&) = delete;

    // For a readiness notifier.
    int descriptor() const { return fd_; }
    // Every datagram waiting now, oldest first, without blocking. One longer than any
    // report is dropped.
    std::vector<QByteArray> take_datagrams();

  private:
    int fd_ = -1;
};

}  // namespace vedrikon::wine
