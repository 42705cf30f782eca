/*
 * Keeps one serial facility alive on the stack until `run_application` returns.
 */
#include "app/application.h"
#include "devices/system_serial_facility.h"

int main(int argc, char** argv) {
    vedrikon::SystemSerialFacility serial;
    return vedrikon::run_application(argc, argv, serial);
}
