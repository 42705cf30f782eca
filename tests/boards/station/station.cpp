// A writer station's serial side, as an Arduino sketch for an ATmega328P at 16 MHz (an Uno,
// a Nano): the commands the desktop tool sends, answered over the USB serial line, and the
// clock kept in a battery-backed DS3231 real-time clock on I2C, so that it survives the
// reset every opening of the port causes. Built for the emulated boards of the tests,
// never shipped. STATION_ID is fixed at build time, as each station's firmware fixes it.
// Between commands the station idles in the processor's sleep mode, woken by every
// interrupt, so an emulated board costs little while it waits.
//
//   at start                   "WRITER_READY:{id}"
//   "GET_ID"                   "Device ID: {id}"
//   "GET_STATUS"               "STATUS:OK ID:{id} TIME:{HH:MM:SS} EPOCH={0|1}"
//                              (EPOCH=1 once the clock has been set since it lost power)
//   "SET_TIME:{s}:{id}:{base}" "TIME_SYNC_OK:{id}:{HH:MM:SS}", the clock set to {s} seconds
//                              of the day {base} seconds after 2025-01-01 00:00 falls on;
//                              another station's ID: "ERROR:ID_MISMATCH:{id}", clock kept
//   anything else              "ERROR:UNKNOWN_COMMAND"
// A command ends with LF; a CR before it is dropped; a longer line than the buffer is lost.
#include <Arduino.h>
#include <Wire.h>
#include <avr/interrupt.h>
#include <avr/sleep.h>
#include <stdlib.h>

#ifndef STATION_ID
#error "STATION_ID must be defined"
#endif

namespace {

const uint8_t rtc_address = 0x68;
const uint8_t rtc_seconds = 0x00;
const uint8_t rtc_status = 0x0F;
const uint8_t oscillator_stopped = 0x80;  // set by the chip when it lost its battery

const uint8_t line_capacity = 64;
char line[line_capacity + 1];
uint8_t line_length = 0;
bool line_overflowed = false;

struct ClockTime {
    uint8_t hours, minutes, seconds;
    uint8_t day, month, year;  // year of the century, 25 = 2025
};

uint8_t to_bcd(uint8_t value) {
    return static_cast<uint8_t>((value / 10) << 4 | (value % 10));
}
uint8_t from_bcd(uint8_t value) {
    return static_cast<uint8_t>((value >> 4) * 10 + (value & 0x0F));
}

// The civil date `days` days after 2025-01-01 (negative: before it).
void date_after_base(long days, ClockTime& time) {
    int year = 2025;
    while (days < 0) {
        --year;
        days += (year % 4 == 0) ? 366 : 365;
    }
    for (;;) {
        const int length = (year % 4 == 0) ? 366 : 365;  // 2000-2099: every fourth year
        if (days < length) break;
        days -= length;
        ++year;
    }
    static const uint8_t month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    uint8_t month = 0;
    for (;;) {
        const int length = month_days[month] + ((month == 1 && year % 4 == 0) ? 1 : 0);
        if (days < length) break;
        days -= length;
        ++month;
    }
    time.year = static_cast<uint8_t>(year - 2000);
    time.month = static_cast<uint8_t>(month + 1);
    time.day = static_cast<uint8_t>(days + 1);
}

// Writing the seconds register restarts the chip's count of the second: the clock's second
// begins with that byte, which goes first.
bool write_clock(const ClockTime& time) {
    Wire.beginTransmission(rtc_address);
    Wire.write(rtc_seconds);
    Wire.write(to_bcd(time.seconds));
    Wire.write(to_bcd(time.minutes));
    Wire.write(to_bcd(time.hours));       // 24-hour mode
    Wire.write(static_cast<uint8_t>(1));  // day of the week: not kept
    Wire.write(to_bcd(time.day));
    Wire.write(to_bcd(time.month));
    Wire.write(to_bcd(time.year));
    if (Wire.endTransmission() != 0) return false;
    Wire.beginTransmission(rtc_address);
    Wire.write(rtc_status);
    Wire.write(static_cast<uint8_t>(0));  // the time is valid from now on
    return Wire.endTransmission() == 0;
}

bool read_registers(uint8_t first, uint8_t* values, uint8_t count) {
    Wire.beginTransmission(rtc_address);
    Wire.write(first);
    if (Wire.endTransmission(false) != 0) return false;
    if (Wire.requestFrom(rtc_address, count) != count) return false;
    for (uint8_t i = 0; i < count; ++i) values[i] = static_cast<uint8_t>(Wire.read());
    return true;
}

void print_two_digits(uint8_t value) {
    if (value < 10) Serial.print('0');
    Serial.print(value);
}

void print_time_of_day(uint8_t hours, uint8_t minutes, uint8_t seconds) {
    print_two_digits(hours);
    Serial.print(':');
    print_two_digits(minutes);
    Serial.print(':');
    print_two_digits(seconds);
}

// A whole decimal number filling `text` entirely, with an optional leading '-'.
bool parse_number(const char* text, long& value) {
    if (*text == '\0') return false;
    char* end = nullptr;
    value = strtol(text, &end, 10);
    return *end == '\0' && (*text == '-' || (*text >= '0' && *text <= '9'));
}

void answer_status() {
    uint8_t clock[3];
    uint8_t status = 0;
    if (!read_registers(rtc_seconds, clock, 3) || !read_registers(rtc_status, &status, 1)) {
        Serial.println(F("ERROR:RTC"));
        return;
    }
    Serial.print(F("STATUS:OK ID:"));
    Serial.print(STATION_ID);
    Serial.print(F(" TIME:"));
    print_time_of_day(from_bcd(clock[2] & 0x3F), from_bcd(clock[1]), from_bcd(clock[0] & 0x7F));
    Serial.print(F(" EPOCH="));
    Serial.println((status & oscillator_stopped) ? '0' : '1');
}

// "SET_TIME:" already matched; `fields` is what follows it.
void answer_set_time(char* fields) {
    char* parts[3];
    uint8_t count = 0;
    parts[count++] = fields;
    for (char* c = fields; *c != '\0'; ++c) {
        if (*c != ':') continue;
        if (count == 3) {
            count = 4;  // one field too many
            break;
        }
        *c = '\0';
        parts[count++] = c + 1;
    }
    long seconds = 0, device_id = 0, since_base = 0;
    if (count != 3 || !parse_number(parts[0], seconds) || !parse_number(parts[1], device_id) ||
        !parse_number(parts[2], since_base) || seconds < 0 || seconds >= 86400L) {
        Serial.println(F("ERROR:BAD_COMMAND"));
        return;
    }
    if (device_id != STATION_ID) {
        Serial.print(F("ERROR:ID_MISMATCH:"));
        Serial.println(STATION_ID);
        return;
    }
    ClockTime time;
    time.hours = static_cast<uint8_t>(seconds / 3600);
    time.minutes = static_cast<uint8_t>(seconds / 60 % 60);
    time.seconds = static_cast<uint8_t>(seconds % 60);
    // The day the base count falls on: its midnight lies `seconds` before it.
    const long midnight = since_base - seconds;
    const long days =
        midnight >= 0 ? (midnight + 43200L) / 86400L : -((-midnight + 43200L) / 86400L);
    date_after_base(days, time);
    if (!write_clock(time)) {
        Serial.println(F("ERROR:RTC"));
        return;
    }
    Serial.print(F("TIME_SYNC_OK:"));
    Serial.print(STATION_ID);
    Serial.print(':');
    print_time_of_day(time.hours, time.minutes, time.seconds);
    Serial.println();
}

void answer(char* command) {
    if (strcmp(command, "GET_ID") == 0) {
        Serial.print(F("Device ID: "));
        Serial.println(STATION_ID);
    } else if (strcmp(command, "GET_STATUS") == 0) {
        answer_status();
    } else if (strncmp(command, "SET_TIME:", 9) == 0) {
        answer_set_time(command + 9);
    } else {
        Serial.println(F("ERROR:UNKNOWN_COMMAND"));
    }
}

}  // namespace

// A slow starter (SLOW_SETUP_MS): set-up that takes that long, as bringing up an RFID
// reader, a clock chip or a display does, before Serial.begin (SLOW_BEFORE_SERIAL: the
// UART is off meanwhile and loses what comes in) or after it (what comes in waits in the
// receive buffer and is answered when the set-up is done).
void setup() {
#if defined(SLOW_SETUP_MS) && defined(SLOW_BEFORE_SERIAL)
    delay(SLOW_SETUP_MS);
#endif
    Serial.begin(9600);
#if defined(SLOW_SETUP_MS) && !defined(SLOW_BEFORE_SERIAL)
    delay(SLOW_SETUP_MS);
#endif
    Wire.begin();
    Wire.setClock(400000);  // the DS3231's fast mode: the seconds byte is out in 50 us
    Serial.print(F("WRITER_READY:"));
    Serial.println(STATION_ID);
}

void loop() {
    while (Serial.available() > 0) {
        const char c = static_cast<char>(Serial.read());
        if (c != '\n') {
            if (line_length < line_capacity) {
                line[line_length++] = c;
            } else {
                line_overflowed = true;
            }
            continue;
        }
        if (line_length > 0 && line[line_length - 1] == '\r') --line_length;
        line[line_length] = '\0';
        if (!line_overflowed && line_length > 0) answer(line);
        line_length = 0;
        line_overflowed = false;
    }
    // Idle until the next interrupt (a received byte, the millisecond timer): the check and
    // the sleep are one step, so a byte that arrives between them still wakes the station.
    set_sleep_mode(SLEEP_MODE_IDLE);
    cli();
    if (Serial.available() == 0) {
        sleep_enable();
        sei();
        sleep_cpu();
        sleep_disable();
    }
    sei();
}
