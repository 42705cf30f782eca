#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>

extern "C" {
#include <avr_uart.h>
#include <sim_avr.h>
}

namespace vedrikon::boards {

class EventRecord;

// The board's USB serial adapter: the microcontroller's UART bridged to a pseudo-terminal
// whose other side the computer opens as the station's port. The line keeps its timing:
// each byte takes its frame (start, 8 data and stop bits) at the line's baud rate, in
// emulated time, both ways, and reaches the other end when its stop bit ends. Opening
// the port resets the board, as the adapter's DTR line does through the reset capacitor;
// what the board sends while the port is closed is lost, as the adapter drops it.
//
// simavr's UART counts a parity bit into every frame and hands the firmware the next
// waiting byte at once when it reads one; so the bridge keeps its own time on the line,
// hands over one byte a frame, and runs the UART's transmitter at ten bits a frame.
class SerialBridge {
  public:
    // `on_open` resets the board. Throws std::runtime_error without a pseudo-terminal.
    SerialBridge(avr_t* avr, int baud_rate, EventRecord& record, std::function<void()> on_open);
    ~SerialBridge();
    SerialBridge(const SerialBridge&) = delete;
    SerialBridge& operator=(const SerialBridge&) = delete;

    const std::string& path() const { return path_; }
    // Between slices of emulated time: the terminal's state and bytes, and the bytes due
    // at the computer by now. `wall_cycle` is the wall clock's instant in cycles of
    // emulated time: bytes from the computer are on the line from then, whether the board
    // is a little ahead of the wall clock or behind it.
    // `since_last_look` is the wall-clock time since the previous call: how long bytes
    // taken up now may have waited in the terminal, written with them to the record.
    void service(avr_cycle_count_t wall_cycle, std::int64_t since_last_look_ns);
    // No byte on its way in either direction.
    bool quiet() const { return to_board_.empty() && to_computer_.empty(); }
    bool port_open() const { return port_open_; }
    // The terminal's descriptor, to wait on for the computer's bytes and opening.
    int descriptor() const { return master_; }
    // After a reset, which cancelled the pending hand-over of the next byte.
    void after_reset();
    // The emulated boot section's start (byte address): bytes handed over while the
    // program counter is at or above it reach the bootloader.
    void set_boot_start(std::uint32_t address) { boot_start_ = address; }

  private:
    struct Pending {
        avr_cycle_count_t due;  // the cycle the byte's stop bit ends
        std::uint8_t byte;
        bool readable;  // sent at the rate the other end listens at
    };
    static avr_cycle_count_t hand_over(avr_t* avr, avr_cycle_count_t when, void* self);
    static void on_output(avr_irq_t* irq, std::uint32_t value, void* self);
    avr_cycle_count_t deliver_due(avr_cycle_count_t now);
    void transmitted(std::uint8_t byte);
    void keep_frame_time();
    double uart_baud() const;
    bool rates_match() const;
    std::uint64_t ns(avr_cycle_count_t cycle) const;

    avr_t* avr_;
    avr_uart_t* uart_ = nullptr;
    avr_irq_t* uart_input_;
    int baud_rate_;
    avr_cycle_count_t frame_cycles_;
    EventRecord& record_;
    std::function<void()> on_open_;
    std::string path_;
    int master_ = -1;
    bool port_open_ = false;
    std::uint32_t boot_start_ = 0x8000;
    std::deque<Pending> to_board_;
    avr_cycle_count_t to_board_free_ = 0;  // when the line towards the board is free
    std::deque<Pending> to_computer_;
    avr_cycle_count_t to_computer_free_ = 0;
};

}  // namespace vedrikon::boards
