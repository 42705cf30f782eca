#include "app/application.h"
#include "app/command_line.h"
#include "devices/system_serial_facility.h"
#include "seams/text_locale.h"

int main(int argc, char** argv) {
    vedrikon::choose_utf8_locale();
    // --help and --version are answered before anything is made: no window, no folders.
    if (const auto status = vedrikon::answer_command_line(argc, argv)) return *status;
    vedrikon::SystemSerialFacility serial;
    return vedrikon::run_application(argc, argv, serial);
}
