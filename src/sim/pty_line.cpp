#include "sim/pty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace vedrikon::sim {

namespace {

void throw_errno(const char* what) {
    throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

PtyLine::PtyLine(Holding holding) : holding_(holding) {
    int slave_fd = -1;
    char name[128] = {};
    if (openpty(&master_fd_, &slave_fd, name, nullptr, nullptr) != 0) throw_errno("openpty");
    // A fresh terminal echoes and waits for whole lines; a serial line does neither. The
    // setting stays with the terminal after this descriptor is closed.
    termios raw{};
    tcgetattr(slave_fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_fd, TCSANOW, &raw);
    ::close(slave_fd);
    fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
    fcntl(master_fd_, F_SETFL, fcntl(master_fd_, F_GETFL) | O_NONBLOCK);
    path_ = QString::fromLocal8Bit(name);
}

PtyLine::~PtyLine() {
    holder_.reset();
    if (master_fd_ >= 0) ::close(master_fd_);
}

Heard PtyLine::listen(std::chrono::milliseconds limit) {
    Heard heard;
    if (master_fd_ < 0) {
        std::this_thread::sleep_for(limit);
        return heard;
    }
    pollfd watch{master_fd_, POLLIN, 0};
    ::poll(&watch, 1, static_cast<int>(limit.count()));
    heard.port_open = (watch.revents & POLLHUP) == 0;
    if (!heard.port_open) {
        // A hung-up master polls ready at once: wait out the limit, as for bytes.
        std::this_thread::sleep_for(limit);
        return heard;
    }
    if (watch.revents & POLLIN) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(master_fd_, buffer, sizeof buffer)) > 0) heard.bytes.append(buffer, n);
    }
    heard.arrived = std::chrono::system_clock::now();
    return heard;
}

qint64 PtyLine::send(const QByteArray& bytes) {
    if (master_fd_ < 0) return 0;
    const ssize_t written = ::write(master_fd_, bytes.constData(), bytes.size());
    return written > 0 ? written : 0;
}

void PtyLine::drop_unread() {
    if (master_fd_ >= 0) tcflush(master_fd_, TCIOFLUSH);
}

void PtyLine::unplug() {
    // The terminal goes away under the open port.
    unplugged_ = true;
    if (master_fd_ >= 0) ::close(master_fd_);
    master_fd_ = -1;
}

void PtyLine::hold() {
    if (holding_ == Holding::locked_terminal) {
        // A locked terminal's slave side does not open, for root neither (EIO).
        set_terminal_lock(true);
        return;
    }
    // A serial port opened on the station's thread, so the tool's open meets Qt's lock.
    holder_ = std::make_unique<QSerialPort>(path_);
    if (!holder_->open(QIODevice::ReadWrite)) {
        const QString error = holder_->errorString();
        holder_.reset();
        throw std::runtime_error("cannot hold " + path_.toStdString() + ": " + error.toStdString());
    }
}

void PtyLine::release() {
    if (holding_ == Holding::locked_terminal) {
        if (master_fd_ >= 0) set_terminal_lock(false);
        return;
    }
    if (holder_) holder_->close();
    holder_.reset();
}

void PtyLine::set_terminal_lock(bool locked) {
    int lock = locked ? 1 : 0;
    if (::ioctl(master_fd_, TIOCSPTLCK, &lock) != 0) throw_errno("locking the terminal");
}

std::unique_ptr<SerialLink> PtyLine::connect(const QString& name, const SerialSettings& settings,
                                             SerialFacility& opener) {
    // An unplugged station's terminal is gone (and its number may be given to a new
    // terminal): the name is opened as it stands and fails as a missing port does.
    return opener.open(unplugged_ ? name : path_, settings);
}

}  // namespace vedrikon::sim
