# Stations on emulated Arduino boards: our own station firmware, built with Debian's
# Arduino core for an ATmega328P at 16 MHz, behind the bootloaders boards carry, run by
# simavr on a pseudo-terminal with the line's real timing (`vedrikon-board`), and the
# tests that drive the program's real serial link against them (`ctest -L boards`,
# `make boards-test`). Linux only; included from tests/CMakeLists.txt.

set(VEDRIKON_ARDUINO_AVR /usr/share/arduino/hardware/arduino/avr CACHE PATH
    "Debian's Arduino AVR core (arduino-core-avr)")
find_program(AVR_GCC avr-gcc REQUIRED)
find_program(AVR_GXX avr-g++ REQUIRED)
find_program(AVR_OBJCOPY avr-objcopy REQUIRED)
# simavr's shared library (libsimavr-dev), which brings its own libelf: its pkg-config
# file asks for libelf's development files, which nothing here needs.
find_path(SIMAVR_INCLUDE_DIR sim_avr.h PATH_SUFFIXES simavr REQUIRED)
find_library(SIMAVR_LIBRARY simavr REQUIRED)
if(NOT EXISTS ${VEDRIKON_ARDUINO_AVR}/cores/arduino/Arduino.h)
  message(FATAL_ERROR "no Arduino AVR core in ${VEDRIKON_ARDUINO_AVR} (scripts/bootstrap.sh "
                      "installs arduino-core-avr)")
endif()

set(board_out ${CMAKE_CURRENT_BINARY_DIR}/boards)
set(core ${VEDRIKON_ARDUINO_AVR}/cores/arduino)
set(wire ${VEDRIKON_ARDUINO_AVR}/libraries/Wire/src)
set(bootloaders ${VEDRIKON_ARDUINO_AVR}/bootloaders)

# As the Arduino IDE builds for an Uno (its platform.txt), without link-time optimisation.
set(avr_flags -mmcu=atmega328p -DF_CPU=16000000L -DARDUINO=10807 -DARDUINO_AVR_UNO
    -DARDUINO_ARCH_AVR -Os -g -ffunction-sections -fdata-sections
    -I${core} -I${VEDRIKON_ARDUINO_AVR}/variants/standard -I${wire} -I${wire}/utility)
set(avr_c_flags -std=gnu11 -w)
set(avr_cxx_flags -std=gnu++11 -fno-exceptions -fno-threadsafe-statics -fpermissive -w)

# One object of the core or a library: board_avr_object(<out var> <source> <C|CXX> [flags])
function(board_avr_object out source language)
  get_filename_component(name ${source} NAME)
  set(object ${board_out}/obj/${name}.o)
  if(language STREQUAL "C")
    set(compiler ${AVR_GCC})
    set(flags ${avr_c_flags})
  else()
    set(compiler ${AVR_GXX})
    set(flags ${avr_cxx_flags})
  endif()
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${board_out}/obj
    COMMAND ${compiler} -c ${avr_flags} ${flags} ${ARGN} ${source} -o ${object}
    DEPENDS ${source} VERBATIM)
  set(${out} ${object} PARENT_SCOPE)
endfunction()

# The parts of the core and of the Wire library a serial sketch uses (WString.cpp, which
# the sketch does not use, needs a newer compiler than Debian's avr-gcc 5).
set(core_objects)
foreach(source hooks.c wiring.c wiring_digital.c WInterrupts.c)
  board_avr_object(object ${core}/${source} C)
  list(APPEND core_objects ${object})
endforeach()
foreach(source HardwareSerial.cpp HardwareSerial0.cpp Print.cpp Stream.cpp main.cpp abi.cpp
               new.cpp)
  board_avr_object(object ${core}/${source} CXX)
  list(APPEND core_objects ${object})
endforeach()
board_avr_object(object ${wire}/utility/twi.c C)
list(APPEND core_objects ${object})
board_avr_object(object ${wire}/Wire.cpp CXX)
list(APPEND core_objects ${object})

# One firmware per station, its ID fixed in it: station-<id>.elf; and the slow starters,
# 1.5 s of set-up before or after Serial.begin: station-<id>-slow-before-serial.elf and
# station-<id>-slow-after-serial.elf. The sketch itself is built with every warning, as
# errors.
set(station_sketch ${CMAKE_CURRENT_SOURCE_DIR}/boards/station/station.cpp)
set(board_images)
function(station_image name)
  set(object ${board_out}/obj/${name}.o)
  set(elf ${board_out}/${name}.elf)
  add_custom_command(OUTPUT ${object}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${board_out}/obj
    COMMAND ${AVR_GXX} -c ${avr_flags} -std=gnu++11 -fno-exceptions -fno-threadsafe-statics
            -Wall -Wextra -Werror ${ARGN} ${station_sketch} -o ${object}
    DEPENDS ${station_sketch} VERBATIM)
  add_custom_command(OUTPUT ${elf}
    COMMAND ${AVR_GCC} -mmcu=atmega328p -Os -Wl,--gc-sections ${object} ${core_objects}
            -o ${elf}
    DEPENDS ${object} ${core_objects} VERBATIM)
  set(board_images ${board_images} ${elf} PARENT_SCOPE)
endfunction()
foreach(id 1 2 3 4 5 6 7 8 9 10 13 14 15)
  station_image(station-${id} -DSTATION_ID=${id})
  station_image(station-${id}-slow-before-serial -DSTATION_ID=${id} -DSLOW_SETUP_MS=1500
                -DSLOW_BEFORE_SERIAL)
  station_image(station-${id}-slow-after-serial -DSTATION_ID=${id} -DSLOW_SETUP_MS=1500)
endforeach()

# The bootloaders, rebuilt from the core's sources. Optiboot as the Uno carries it (115200
# baud, 512-byte boot section at 0x7E00): Debian's shipped image is 532 bytes and
# overflows its section, while these options make the same sources fit (504 bytes). The
# older ATmegaBOOT of many Nano clones (57600 baud, 2 KiB at 0x7800).
# Optiboot leaves through its watchdog 1 s after a reset; boards shipped with a 2 s or
# 4 s watchdog are the same sources with that one period changed (optiboot-2s.hex,
# optiboot-4s.hex), copied with the change beside the others.
function(optiboot_image name watchdog)
  set(source ${bootloaders}/optiboot/optiboot.c)
  if(NOT watchdog STREQUAL "WATCHDOG_1S")
    set(source ${board_out}/${name}/optiboot.c)
    add_custom_command(OUTPUT ${source}
      COMMAND ${CMAKE_COMMAND} -DIN=${bootloaders}/optiboot/optiboot.c -DOUT=${source}
              -DWATCHDOG=${watchdog}
              -P ${CMAKE_CURRENT_SOURCE_DIR}/boards/optiboot_watchdog.cmake
      DEPENDS ${bootloaders}/optiboot/optiboot.c
              ${CMAKE_CURRENT_SOURCE_DIR}/boards/optiboot_watchdog.cmake VERBATIM)
  endif()
  set(elf ${board_out}/${name}.elf)
  add_custom_command(OUTPUT ${board_out}/${name}.hex
    COMMAND ${AVR_GCC} -g -Wall -Os -fno-inline-small-functions -fno-split-wide-types
            -mshort-calls -fno-tree-scev-cprop -ffunction-sections -fno-jump-tables
            -mmcu=atmega328p -DF_CPU=16000000L -DLED_START_FLASHES=3 -DBAUD_RATE=115200
            -Wl,--section-start=.text=0x7e00 -Wl,--section-start=.version=0x7ffe -Wl,--relax
            -Wl,--gc-sections -nostartfiles -nostdlib -I${bootloaders}/optiboot
            ${source} -o ${elf}
    COMMAND ${CMAKE_COMMAND} -DELF=${elf} -DHEX=${board_out}/${name}.hex -DLIMIT=512
            -DOBJCOPY=${AVR_OBJCOPY} -DSECTIONS=.text,.data,.version
            -P ${CMAKE_CURRENT_SOURCE_DIR}/boards/bootloader_image.cmake
    DEPENDS ${source} ${CMAKE_CURRENT_SOURCE_DIR}/boards/bootloader_image.cmake
    VERBATIM)
endfunction()
optiboot_image(optiboot WATCHDOG_1S)
optiboot_image(optiboot-2s WATCHDOG_2S)
optiboot_image(optiboot-4s WATCHDOG_4S)
set(atmegaboot_elf ${board_out}/atmegaboot.elf)
add_custom_command(OUTPUT ${board_out}/atmegaboot.hex
  COMMAND ${AVR_GCC} -g -Wall -Os -mmcu=atmega328p -DF_CPU=16000000L
          "-DMAX_TIME_COUNT=F_CPU>>4" -DNUM_LED_FLASHES=1 -DBAUD_RATE=57600
          -Wl,--section-start=.text=0x7800 ${bootloaders}/atmega/ATmegaBOOT_168.c
          -o ${atmegaboot_elf}
  COMMAND ${CMAKE_COMMAND} -DELF=${atmegaboot_elf} -DHEX=${board_out}/atmegaboot.hex
          -DLIMIT=2048 -DOBJCOPY=${AVR_OBJCOPY} -DSECTIONS=.text,.data
          -P ${CMAKE_CURRENT_SOURCE_DIR}/boards/bootloader_image.cmake
  DEPENDS ${bootloaders}/atmega/ATmegaBOOT_168.c
          ${CMAKE_CURRENT_SOURCE_DIR}/boards/bootloader_image.cmake VERBATIM)
list(APPEND board_images ${board_out}/optiboot.hex ${board_out}/optiboot-2s.hex
     ${board_out}/optiboot-4s.hex ${board_out}/atmegaboot.hex)
add_custom_target(vedrikon_board_images ALL DEPENDS ${board_images})

# The board itself: simavr, paced to the wall clock. Its own warnings, no sanitizer.
add_executable(vedrikon-board
  boards/harness/board_main.cpp
  boards/harness/ds3231_clock.cpp boards/harness/ds3231_clock.h
  boards/harness/event_record.cpp boards/harness/event_record.h
  boards/harness/serial_bridge.cpp boards/harness/serial_bridge.h)
set_target_properties(vedrikon-board PROPERTIES AUTOMOC OFF AUTORCC OFF)  # no Qt in it
target_include_directories(vedrikon-board SYSTEM PRIVATE ${SIMAVR_INCLUDE_DIR})
target_link_libraries(vedrikon-board PRIVATE ${SIMAVR_LIBRARY} Threads::Threads)
target_compile_options(vedrikon-board PRIVATE -Wall -Wextra -Wpedantic
  $<$<BOOL:${VEDRIKON_WERROR}>:-Werror>)
add_dependencies(vedrikon-board vedrikon_board_images)

# The program against the boards, through the real Qt serial link: minutes of real waits.
# Not in `make test`: `make boards-test` (ctest -L boards) runs them. Each takes eight of
# ctest's slots, so that they run one at a time: every board's clock is judged to 5 ms.
vedrikon_test_program(vedrikon_board_tests LABELS boards TIMEOUT 1200 COST 200 PROCESSORS 8
  SOURCES
  boards/board_checks.h
  boards/board_course.cpp boards/board_course.h
  boards/board_sync_test.cpp
  boards/board_slow_start_test.cpp
  boards/board_course_test.cpp)
target_link_libraries(vedrikon_board_tests PRIVATE vedrikon_sim)
add_dependencies(vedrikon_board_tests vedrikon-board)
target_compile_definitions(vedrikon_board_tests PRIVATE
  VEDRIKON_BOARD_PROGRAM="$<TARGET_FILE:vedrikon-board>"
  VEDRIKON_BOARD_IMAGES="${board_out}")

# The boards' own verdict on time-sets another program made on them: the Windows build
# under wine (scripts/windows_boards_test.sh). Not a ctest.
add_executable(vedrikon_board_record_judge
  boards/board_checks.h boards/board_record_judge.cpp
  boards/board_course.cpp boards/board_course.h)
target_include_directories(vedrikon_board_record_judge PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vedrikon_board_record_judge PRIVATE vedrikon_test_support vedrikon_sim)
target_compile_definitions(vedrikon_board_record_judge PRIVATE
  VEDRIKON_BOARD_PROGRAM="$<TARGET_FILE:vedrikon-board>"
  VEDRIKON_BOARD_IMAGES="${board_out}")
add_dependencies(vedrikon_board_record_judge vedrikon-board)

# The synchronisation benchmark's workflows over thirteen emulated boards (`make bench`;
# bench/sync_bench.cpp), beside the same over the simulated stations.
add_executable(vedrikon_bench_board_sync EXCLUDE_FROM_ALL
  ${PROJECT_SOURCE_DIR}/bench/sync_bench.cpp ${PROJECT_SOURCE_DIR}/bench/bench_course.h
  boards/board_bench_course.cpp boards/board_course.cpp boards/board_course.h)
target_include_directories(vedrikon_bench_board_sync PRIVATE ${PROJECT_SOURCE_DIR}/bench
  ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vedrikon_bench_board_sync PRIVATE vedrikon_gui vedrikon_sim)
target_compile_definitions(vedrikon_bench_board_sync PRIVATE
  VEDRIKON_BOARD_PROGRAM="$<TARGET_FILE:vedrikon-board>"
  VEDRIKON_BOARD_IMAGES="${board_out}")
set_target_properties(vedrikon_bench_board_sync PROPERTIES
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench)
add_dependencies(vedrikon_bench_board_sync vedrikon-board)
add_dependencies(vedrikon_benchmarks vedrikon_bench_board_sync)
