/*
 * Receives DTR reports as datagrams on an abstract unix socket and turns their text into values.
 * The constructor creates and binds the socket, so senders can reach it once the object exists.
 * take_datagrams empties the queue without blocking, and parse_dtr_report reads one datagram by
 * itself, needing no socket.
 */
#include "modem_line_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace vedrikon::wine {

std::optional<DtrReport> parse_dtr_report(const QByteArray& datagram) {
    QByteArray text = datagram;
    if (text.endsWith('\n')) text.chop(1);
    // The last space is the separator, so a path may itself hold spaces: "/dev/pts/5 1\n" gives
    // "/dev/pts/5" and high. -1 means no space and 0 an empty path.
    const qsizetype space = text.lastIndexOf(' ');
    if (space <= 0) return std::nullopt;
    const QByteArray level = text.mid(space + 1);
    if (level != "0" && level != "1") return std::nullopt;
    return DtrReport{QString::fromLocal8Bit(text.left(space)), level == "1"};
}

ModemLineSocket::ModemLineSocket(const std::string& name) {
    if (name.empty() || name.size() > max_name_length) {
        throw std::runtime_error("a socket name takes 1 to " + std::to_string(max_name_length) +
                                 " bytes");
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Abstract: a leading NUL, then the name, its length given by the address's length
    // (no terminating NUL), as the library addresses it.
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        // Copied before close, which may change errno. The destructor does not run for a
        // constructor that throws, so the descriptor is closed here.
        const std::string error = std::strerror(errno);
        ::close(fd_);
        throw std::runtime_error("cannot bind the abstract socket \"" + name + "\": " + error);
    }
}

ModemLineSocket::~ModemLineSocket() {
    ::close(fd_);
}

std::vector<QByteArray> ModemLineSocket::take_datagrams() {
    std::vector<QByteArray> datagrams;
    for (;;) {
        char buffer[512];
        // MSG_TRUNC: the datagram's whole length, so one cut short is seen as such.
        const ssize_t size = ::recv(fd_, buffer, sizeof buffer, MSG_TRUNC);
        if (size < 0) {
            if (errno == EINTR) continue;
            return datagrams;  // EAGAIN: nothing more waiting
        }
        // size may be 600 while only 512 bytes were stored; building the array from it would read
        // past the buffer.
        if (static_cast<std::size_t>(size) > sizeof buffer) continue;
        datagrams.emplace_back(buffer, static_cast<qsizetype>(size));
    }
}

}  // namespace vedrikon::wine
