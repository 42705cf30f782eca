/*
 * Emulates a DS3231 real-time clock as a device on the simulated microcontroller's I2C bus. The
 * time is held as seconds since 2000-01-01 at an origin cycle, and elapsed cycles are added
 * whenever it is needed. Bus messages select the chip, set a register pointer, then read or write
 * registers. Each START refreshes the time registers from the count, and each write to a time
 * register turns them back into a count. A write that included the seconds is reported to the
 * callback when the STOP arrives.
 */
#include "ds3231_clock.h"

#include <algorithm>
#include <cstdio>

extern "C" {
#include <avr_twi.h>
#include <sim_io.h>
#include <sim_time.h>
}

namespace vedrikon::boards {

namespace {

constexpr std::uint8_t bus_address = 0x68;
constexpr std::uint8_t last_time_register = 0x06;
constexpr std::uint8_t control_register = 0x0E;
constexpr std::uint8_t status_register = 0x0F;
constexpr std::uint8_t oscillator_stopped = 0x80;

std::uint8_t to_bcd(int value) {
    return static_cast<std::uint8_t>((value / 10) << 4 | (value % 10));
}
// Does not reject nibbles above 9 (0x0F gives 15), so take_time has to bound what it decodes.
int from_bcd(std::uint8_t value) {
    return (value >> 4) * 10 + (value & 0x0F);
}

bool leap(int year) {
    return year % 4 == 0;
}  // the chip's century, 2000-2099

int month_length(int year, int month) {
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return lengths[month - 1] + (month == 2 && leap(year) ? 1 : 0);
}

// Whole days since 2000-01-01, which is day 0: 2001-03-01 gives 366 + 31 + 28 + 0 = 425.
std::int64_t days_before(int year, int month, int day) {
    std::int64_t days = 0;
    for (int y = 2000; y < year; ++y) days += leap(y) ? 366 : 365;
    for (int m = 1; m < month; ++m) days += month_length(year, m);
    return days + day - 1;
}

}  // namespace

Ds3231Clock::Ds3231Clock(avr_t* avr, SettingSeen on_setting)
    : avr_(avr), on_setting_(std::move(on_setting)) {
    static const char* names[] = {"8<ds3231.in"};
    avr_irq_t* from_bus = avr_alloc_irq(&avr->irq_pool, 0, 1, names);
    // The IRQ keeps a raw pointer to this object, which must therefore stay at its address while
    // the simulation can raise it.
    avr_irq_register_notify(from_bus, &Ds3231Clock::on_bus, this);
    avr_connect_irq(avr_io_getirq(avr, AVR_IOCTL_TWI_GETIRQ(0), TWI_IRQ_OUTPUT), from_bus);
    to_bus_ = avr_io_getirq(avr, AVR_IOCTL_TWI_GETIRQ(0), TWI_IRQ_INPUT);
    // A fresh battery: 2000-01-01 00:00:00, the oscillator-stop flag raised.
    registers_[0x04] = 0x01;
    registers_[0x05] = 0x01;
    registers_[0x03] = 0x07;
    registers_[control_register] = 0x1C;
    registers_[status_register] = oscillator_stopped;
    registers_[0x11] = 25;
    origin_cycle_ = avr->cycle;
}

void Ds3231Clock::on_bus(avr_irq_t*, std::uint32_t value, void* self) {
    static_cast<Ds3231Clock*>(self)->bus_message(value);
}

void Ds3231Clock::bus_message(std::uint32_t value) {
    avr_twi_msg_irq_t message;
    message.u.v = value;
    const std::uint8_t kind = message.u.twi.msg;
    if (kind & TWI_COND_STOP) {
        // The report waits for the STOP because minutes, hours and date follow the seconds in the
        // register order.
        if (selected_ && seconds_written_) take_time(true);
        selected_ = false;
        seconds_written_ = false;
    }
    if (kind & TWI_COND_START) {
        // The message carries the address with the direction bit lowest: 0xD0 (write) and 0xD1
        // (read) both shift to 0x68.
        selected_ = (message.u.twi.addr >> 1) == bus_address;
        if (!selected_) return;
        // The chip copies its count into the registers at every start, so that a read
        // sees one instant throughout.
        latch_time();
        // The first byte of a write is the register pointer; a read continues from wherever the
        // pointer was left.
        pointer_pending_ = (message.u.twi.addr & 1) == 0;
        avr_raise_irq(to_bus_, avr_twi_irq_msg(TWI_COND_ACK, message.u.twi.addr, 1));
        return;
    }
    if (!selected_) return;
    if (kind & TWI_COND_WRITE) {
        avr_raise_irq(to_bus_, avr_twi_irq_msg(TWI_COND_ACK, message.u.twi.addr, 1));
        if (pointer_pending_) {
            pointer_ = message.u.twi.data % sizeof registers_;
            pointer_pending_ = false;
        } else {
            write_register(message.u.twi.data);
        }
    }
    if (kind & TWI_COND_READ) {
        avr_raise_irq(to_bus_, avr_twi_irq_msg(TWI_COND_READ, message.u.twi.addr, read_register()));
    }
}

std::uint8_t Ds3231Clock::read_register() {
    const std::uint8_t value = registers_[pointer_];
    pointer_ = static_cast<std::uint8_t>((pointer_ + 1) % sizeof registers_);
    return value;
}

void Ds3231Clock::write_register(std::uint8_t value) {
    const std::uint8_t address = pointer_;
    pointer_ = static_cast<std::uint8_t>((pointer_ + 1) % sizeof registers_);
    // The flag survives only if it is already set and written as 1: 0x80 stored and 0x88 written
    // gives 0x88, but 0 stored and 0x80 written gives 0. Bit 2 always ends up 0.
    if (address == status_register) {
        // The flag is cleared by writing 0 and never set by the firmware.
        registers_[address] = static_cast<std::uint8_t>(
            (registers_[address] & value & oscillator_stopped) | (value & 0x7F & ~0x04));
        return;
    }
    if (address > 0x10) return;  // the temperature is read-only
    registers_[address] = value;
    if (address > last_time_register) return;
    if (address == 0x00) {
        // The count of the second restarts now; the time is taken at the end of the write.
        origin_cycle_ = avr_->cycle;
        seconds_written_ = true;
        take_time(false);
        return;
    }
    // Recounted after each register, since the next START overwrites the registers from the count
    // and would otherwise lose this write.
    take_time(false);
}

// Only whole seconds count: at 16 MHz, 40,000,000 cycles after the origin add 2. The origin itself
// does not move, so the fraction is not lost.
void Ds3231Clock::latch_time() {
    const std::int64_t elapsed =
        static_cast<std::int64_t>((avr_->cycle - origin_cycle_) / avr_->frequency);
    std::int64_t count = count_at_origin_ + elapsed;
    const int seconds_of_day = static_cast<int>(count % 86400);
    std::int64_t days = count / 86400;
    // Day 0 gives 5 + 1 = 6, so Monday is 1.
    const int weekday = static_cast<int>((days + 5) % 7) + 1;  // 2000-01-01 was a Saturday
    int year = 2000;
    while (days >= (leap(year) ? 366 : 365)) days -= leap(year++) ? 366 : 365;
    // Day 59 of 2000 leaves 28 after January, less than February's 29, and so becomes 29 February.
    int month = 1;
    while (days >= month_length(year, month)) days -= month_length(year, month++);
    registers_[0x00] = to_bcd(seconds_of_day % 60);
    registers_[0x01] = to_bcd(seconds_of_day / 60 % 60);
    registers_[0x02] = to_bcd(seconds_of_day / 3600);
    registers_[0x03] = static_cast<std::uint8_t>(weekday);
    registers_[0x04] = to_bcd(static_cast<int>(days) + 1);
    registers_[0x05] = to_bcd(month);
    registers_[0x06] = to_bcd(year - 2000);
}

void Ds3231Clock::take_time(bool seconds_written) {
    const int seconds = from_bcd(registers_[0x00] & 0x7F) % 60;
    const int minutes = from_bcd(registers_[0x01] & 0x7F) % 60;
    const int hours = from_bcd(registers_[0x02] & 0x3F) % 24;
    // Zero would be no valid day or month; the bounds also keep month_length's table index in
    // range.
    const int day = std::max(1, from_bcd(registers_[0x04] & 0x3F));
    const int month = std::min(12, std::max(1, from_bcd(registers_[0x05] & 0x1F)));
    const int year = 2000 + from_bcd(registers_[0x06]);
    const std::int64_t count =
        days_before(year, month, day) * 86400 + hours * 3600 + minutes * 60 + seconds;
    // The count runs on from the origin: what the registers now say holds at this instant.
    const std::int64_t elapsed =
        static_cast<std::int64_t>((avr_->cycle - origin_cycle_) / avr_->frequency);
    // With 100 at the origin and 5 s elapsed, the registers read 105; rewriting the same minutes
    // gives 105 - 5 = 100, leaving the phase of the second untouched.
    count_at_origin_ = count - elapsed;
    if (!seconds_written || !on_setting_) return;
    char date[16];
    char time[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", hours, minutes, seconds);
    // The reported instant is when the seconds register was written, not when the STOP came.
    on_setting_(Setting{avr_cycles_to_nsec(avr_, origin_cycle_), date, time});
}

}  // namespace vedrikon::boards
