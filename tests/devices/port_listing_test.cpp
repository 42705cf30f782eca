#include <gtest/gtest.h>

#include <QRegularExpression>

#include "devices/system_serial_facility.h"

namespace vedrikon {
namespace {

// The ports of this computer, as the operator will see them listed: COM3 on Windows (not
// the system location \\.\COM3), a device path under /dev/ elsewhere. Skipped where the
// system lists no port at all.
TEST(PortListing, NamesAreAsThisSystemNamesItsPorts) {
    SystemSerialFacility facility;
    const std::vector<PortInfo> ports = facility.list_ports();
    if (ports.empty()) GTEST_SKIP() << "no serial port on this computer";
#ifdef Q_OS_WIN
    const QRegularExpression listed(QStringLiteral("^COM[0-9]+$"));
#else
    const QRegularExpression listed(QStringLiteral("^/dev/"));
#endif
    for (const PortInfo& port : ports) {
        EXPECT_TRUE(listed.match(port.device).hasMatch()) << port.device.toStdString();
        EXPECT_FALSE(port.description && port.description->isEmpty()) << port.device.toStdString();
    }
}

}  // namespace
}  // namespace vedrikon
