#pragma once

#include <QSerialPort>
#include <atomic>
#include <memory>

#include "sim/station_line.h"

namespace vedrikon::sim {

// A Linux pseudo-terminal: the tool opens its slave side (path) with the real Qt serial
// code; the station holds the master side, which reports a hang-up while nobody has the
// slave open. Throws std::runtime_error when no pseudo-terminal can be had.
class PtyLine final : public StationLine {
  public:
    // How another program holds the port (a busy station).
    enum class Holding {
        // Opened with Qt's serial code on the station's thread: a Linux program's open
        // meets Qt's lock file, as a port held by another Qt program does.
        qt_lock,
        // The terminal locked, so that opening it fails whoever tries (wine, which knows
        // nothing of Linux lock files, included), as Windows refuses a held COM port.
        locked_terminal,
    };

    explicit PtyLine(Holding holding = Holding::qt_lock);
    ~PtyLine() override;
    PtyLine(const PtyLine&) = delete;
    PtyLine& operator=(const PtyLine&) = delete;

    QString where() const override { return path_; }
    Heard listen(std::chrono::milliseconds limit) override;
    qint64 send(const QByteArray& bytes) override;
    void drop_unread() override;
    void unplug() override;
    void hold() override;
    void release() override;
    std::unique_ptr<SerialLink> connect(const QString& name, const SerialSettings& settings,
                                        SerialFacility& opener) override;

  private:
    void set_terminal_lock(bool locked);

    QString path_;
    int master_fd_ = -1;
    std::atomic<bool> unplugged_{false};
    Holding holding_;
    std::unique_ptr<QSerialPort> holder_;  // the other program's open port, while held
};

}  // namespace vedrikon::sim
