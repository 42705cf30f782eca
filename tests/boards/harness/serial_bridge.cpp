#include "serial_bridge.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "event_record.h"

extern "C" {
#include <sim_cycle_timers.h>
#include <sim_io.h>
#include <sim_time.h>
}

namespace vedrikon::boards {

namespace {

// The ATmega328P's USART0 registers (data space addresses) and bits.
constexpr int ucsr0a = 0xC0;
constexpr int ucsr0b = 0xC1;
constexpr int ubrr0l = 0xC4;
constexpr int ubrr0h = 0xC5;
constexpr std::uint8_t u2x0 = 1 << 1;
constexpr std::uint8_t rxen0 = 1 << 4;

// A UART samples each bit in its middle: a frame read at a rate more than this far from
// the sender's lands its stop bit outside it, and the byte is garbled.
constexpr double rate_tolerance = 0.045;

std::string hex(std::uint8_t byte) {
    char text[4];
    std::snprintf(text, sizeof text, "%02x", byte);
    return text;
}

}  // namespace

SerialBridge::SerialBridge(avr_t* avr, int baud_rate, EventRecord& record,
                           std::function<void()> on_open)
    : avr_(avr),
      uart_input_(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_INPUT)),
      baud_rate_(baud_rate),
      frame_cycles_(static_cast<avr_cycle_count_t>(
          std::llround(10.0 * avr->frequency / static_cast<double>(baud_rate)))),
      record_(record),
      on_open_(std::move(on_open)) {
    for (avr_io_t* io = avr->io_port; io != nullptr; io = io->next) {
        if (std::strcmp(io->kind, "uart") == 0) {
            auto* uart = reinterpret_cast<avr_uart_t*>(io);
            if (uart->name == '0') uart_ = uart;
        }
    }
    if (uart_ == nullptr) throw std::runtime_error("the microcontroller has no UART 0");
    // Neither a pause when the firmware polls its status register nor a copy of its
    // output on the console.
    std::uint32_t flags = 0;
    avr_ioctl(avr, AVR_IOCTL_UART_SET_FLAGS('0'), &flags);
    avr_irq_register_notify(avr_io_getirq(avr, AVR_IOCTL_UART_GETIRQ('0'), UART_IRQ_OUTPUT),
                            &SerialBridge::on_output, this);

    int slave = -1;
    char name[128] = {};
    if (openpty(&master_, &slave, name, nullptr, nullptr) != 0) {
        throw std::runtime_error(std::string("openpty: ") + std::strerror(errno));
    }
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    ::close(slave);  // from now on the master hangs up until the computer opens the port
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    path_ = name;
}

SerialBridge::~SerialBridge() {
    if (master_ >= 0) ::close(master_);
}

std::uint64_t SerialBridge::ns(avr_cycle_count_t cycle) const {
    return avr_cycles_to_nsec(avr_, cycle);
}

double SerialBridge::uart_baud() const {
    const unsigned divisor = avr_->data[ubrr0l] | ((avr_->data[ubrr0h] & 0x0F) << 8);
    const double cycles_per_bit = (divisor + 1.0) * ((avr_->data[ucsr0a] & u2x0) ? 8.0 : 16.0);
    return avr_->frequency / cycles_per_bit;
}

bool SerialBridge::rates_match() const {
    return std::fabs(uart_baud() - baud_rate_) <= rate_tolerance * baud_rate_;
}

void SerialBridge::keep_frame_time() {
    const unsigned divisor = avr_->data[ubrr0l] | ((avr_->data[ubrr0h] & 0x0F) << 8);
    const avr_cycle_count_t cycles_per_bit =
        (divisor + 1) * ((avr_->data[ucsr0a] & u2x0) ? 8u : 16u);
    uart_->cycles_per_byte = 10 * cycles_per_bit;
}

void SerialBridge::service(avr_cycle_count_t wall_cycle, std::int64_t since_last_look_ns) {
    keep_frame_time();
    pollfd watch{master_, POLLIN, 0};
    ::poll(&watch, 1, 0);
    const bool hung_up = (watch.revents & POLLHUP) != 0;
    if (port_open_ && hung_up) {
        port_open_ = false;
        record_.add("close " + std::to_string(ns(avr_->cycle)));
    } else if (!port_open_ && !hung_up) {
        port_open_ = true;
        record_.add("open " + std::to_string(ns(avr_->cycle)));
        on_open_();
    }
    if (port_open_ && (watch.revents & POLLIN)) {
        std::uint8_t buffer[256];
        const ssize_t count = ::read(master_, buffer, sizeof buffer);
        const bool idle = to_board_.empty();
        if (count > 0) {
            record_.add("taken " + std::to_string(ns(wall_cycle)) + " " +
                        std::to_string(since_last_look_ns / 1000) + " " + std::to_string(count));
        }
        for (ssize_t i = 0; i < count; ++i) {
            const avr_cycle_count_t start = std::max(wall_cycle, to_board_free_);
            to_board_free_ = start + frame_cycles_;
            // A board ahead of the wall clock (asleep, see board_main.cpp) has passed a
            // frame's end shorter than its lead: the byte comes at once.
            to_board_.push_back(
                Pending{std::max(to_board_free_, avr_->cycle + 1), buffer[i], true});
        }
        if (idle) after_reset();
    }
    // A reset (the port's DTR, or the watchdog, which bootloaders use to leave) cancels
    // every cycle timer, the hand-over's too.
    if (avr_cycle_timer_status(avr_, &SerialBridge::hand_over, this) == 0) after_reset();
    while (!to_computer_.empty() && to_computer_.front().due <= avr_->cycle) {
        const Pending sent = to_computer_.front();
        to_computer_.pop_front();
        const bool delivered = port_open_ && sent.readable;
        if (delivered) {
            if (::write(master_, &sent.byte, 1) != 1) {
                record_.add("tx-lost " + std::to_string(ns(sent.due)) + " " + hex(sent.byte));
                continue;
            }
        }
        record_.add(std::string(delivered ? "tx " : "tx-lost ") + std::to_string(ns(sent.due)) +
                    " " + hex(sent.byte));
    }
}

void SerialBridge::after_reset() {
    if (!to_board_.empty() && avr_cycle_timer_status(avr_, &SerialBridge::hand_over, this) == 0) {
        const avr_cycle_count_t due = std::max(to_board_.front().due, avr_->cycle + 1);
        avr_cycle_timer_register(avr_, due - avr_->cycle, &SerialBridge::hand_over, this);
    }
}

avr_cycle_count_t SerialBridge::hand_over(avr_t*, avr_cycle_count_t when, void* self) {
    return static_cast<SerialBridge*>(self)->deliver_due(when);
}

avr_cycle_count_t SerialBridge::deliver_due(avr_cycle_count_t now) {
    while (!to_board_.empty() && to_board_.front().due <= now) {
        const Pending byte = to_board_.front();
        to_board_.pop_front();
        // Who reads it: the bootloader, the program, or nobody (the receiver is off).
        const char* reader = (avr_->data[ucsr0b] & rxen0) == 0 ? "off"
                             : avr_->pc >= boot_start_         ? "boot"
                                                               : "app";
        const bool readable = rates_match();
        record_.add("rx " + std::to_string(ns(byte.due)) + " " + hex(byte.byte) + " " + reader +
                    (readable ? "" : " garbled"));
        // A byte at the wrong rate is a broken frame whose bits are not the byte's.
        const std::uint32_t value = readable ? byte.byte : (UART_INPUT_FE | 0x00);
        // The UART raises its flag a frame after a byte is handed to it; this byte's frame
        // has just ended, so it is handed over with a frame of one cycle.
        const avr_cycle_count_t frame = uart_->cycles_per_byte;
        uart_->cycles_per_byte = 1;
        avr_raise_irq(uart_input_, value);
        uart_->cycles_per_byte = frame;
    }
    return to_board_.empty() ? 0 : to_board_.front().due;
}

void SerialBridge::on_output(avr_irq_t*, std::uint32_t value, void* self) {
    static_cast<SerialBridge*>(self)->transmitted(static_cast<std::uint8_t>(value));
}

void SerialBridge::transmitted(std::uint8_t byte) {
    const avr_cycle_count_t start = std::max(avr_->cycle, to_computer_free_);
    to_computer_free_ = start + frame_cycles_;
    to_computer_.push_back(Pending{to_computer_free_, byte, rates_match()});
}

}  // namespace vedrikon::boards
