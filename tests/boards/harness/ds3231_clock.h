#pragma once

#include <cstdint>
#include <functional>
#include <string>

extern "C" {
#include <sim_avr.h>
}

namespace vedrikon::boards {

// A DS3231 real-time clock on the board's I2C bus (address 0x68), battery-backed: it keeps
// counting through every reset of the microcontroller, for as long as the board lives.
// Its registers as the chip has them: time and date in BCD at 0x00-0x06 (24-hour mode),
// the alarms, control and aging registers stored as written, the status register's
// oscillator-stop flag set at power-up until the firmware clears it, and 25 °C at
// 0x11-0x12. The time counts in the board's emulated time; writing the seconds register
// restarts the count of the second, so the clock's next second comes one second after it.
class Ds3231Clock {
  public:
    // What the firmware set: the time written and the emulated instant its second began.
    struct Setting {
        std::uint64_t emulated_ns;
        std::string date;  // YYYY-MM-DD
        std::string time;  // HH:MM:SS
    };
    using SettingSeen = std::function<void(const Setting&)>;

    Ds3231Clock(avr_t* avr, SettingSeen on_setting);

  private:
    static void on_bus(avr_irq_t* irq, std::uint32_t value, void* self);
    void bus_message(std::uint32_t value);
    void latch_time();                     // the running count into the time registers
    void take_time(bool seconds_written);  // the time registers back into the count
    std::uint8_t read_register();
    void write_register(std::uint8_t value);

    avr_t* avr_;
    SettingSeen on_setting_;
    avr_irq_t* to_bus_;  // the controller's input: the clock's acknowledgements and data
    std::uint8_t registers_[0x13] = {};
    std::uint8_t pointer_ = 0;
    bool selected_ = false;
    bool pointer_pending_ = false;  // the next byte written names the register
    bool seconds_written_ = false;
    std::int64_t count_at_origin_ = 0;  // seconds since 2000-01-01 00:00:00 at the origin
    avr_cycle_count_t origin_cycle_ = 0;
};

}  // namespace vedrikon::boards
