#include "app/application.h"
#include "devices/qt_serial_facility.h"

int main(int argc, char** argv) {
    vedrikon::QtSerialFacility serial;
    return vedrikon::run_application(argc, argv, serial);
}
