#include "devices/port_thread.h"

#include <gtest/gtest.h>

#include <QThread>
#include <stdexcept>
#include <vector>

#include "seams/serial_facility.h"

namespace vedrikon {
namespace {

// Every call runs on one thread, not the caller's, in the order asked, and gives back what
// it returned.
TEST(PortThread, RunsEveryCallOnOneThreadOfItsOwn) {
    PortThread thread;
    std::vector<QThread*> ran_on;
    for (int i = 0; i < 3; ++i) {
        const int returned = thread.run([&ran_on, i] {
            ran_on.push_back(QThread::currentThread());
            return i * 10;
        });
        EXPECT_EQ(returned, i * 10);
    }
    ASSERT_EQ(ran_on.size(), 3U);
    EXPECT_NE(ran_on[0], QThread::currentThread());
    EXPECT_EQ(ran_on[1], ran_on[0]);
    EXPECT_EQ(ran_on[2], ran_on[0]);
}

// A serial failure reaches the caller as what it is: the operator's line depends on its
// kind. The thread goes on serving after it.
TEST(PortThread, AFailureReachesTheCallerWithItsKind) {
    PortThread thread;
    try {
        thread.run(
            [] { throw SerialError(SerialErrorKind::busy_or_denied, QStringLiteral("held")); });
        ADD_FAILURE() << "nothing thrown";
    } catch (const SerialError& error) {
        EXPECT_EQ(error.kind(), SerialErrorKind::busy_or_denied);
    }
    EXPECT_THROW(thread.run([] { throw std::invalid_argument("baud"); }), std::invalid_argument);
    EXPECT_EQ(thread.run([] { return QStringLiteral("after"); }), QStringLiteral("after"));
}

// Several threads sharing one port take turns: no call is lost or run twice.
TEST(PortThread, CallersFromSeveralThreadsTakeTurns) {
    PortThread thread;
    int calls = 0;  // touched only on the port's thread
    std::vector<std::unique_ptr<QThread>> callers;
    for (int c = 0; c < 4; ++c) {
        callers.emplace_back(QThread::create([&] {
            for (int i = 0; i < 250; ++i) thread.run([&calls] { ++calls; });
        }));
        callers.back()->start();
    }
    for (auto& caller : callers) caller->wait();
    EXPECT_EQ(thread.run([&calls] { return calls; }), 1000);
}

}  // namespace
}  // namespace vedrikon
