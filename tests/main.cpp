#include <gtest/gtest.h>

#include <QApplication>

#include "seams/text_locale.h"

int main(int argc, char** argv) {
    vedrikon::choose_utf8_locale();
    // Widget tests need a platform; the offscreen one needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
