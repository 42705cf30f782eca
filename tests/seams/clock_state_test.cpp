/*
 * Checks how facts about the Windows time service become a clock status, using a table that needs
 * no such service. A separate test asks the real system and requires only that no exception
 * escapes.
 */
#include "seams/clock_state.h"

#include <gtest/gtest.h>

namespace vedrikon {
namespace {

using namespace std::chrono_literals;
using Service = TimeServiceFacts::Service;

// What Windows' time service says, and what the operator is told.
TEST(TimeServiceClockState, WhatTheTimeServiceSays) {
    struct Case {
        const char* name;
        TimeServiceFacts facts;
        ClockSync sync;
    };
    // The facts are the service's state, whether it is steering the clock, and the age of the last
    // sync. For a running service 144h still counts but 216h does not, even while steering.
    // Without a sync time, steering decides between synchronised and unknown. A disabled service
    // is unsynchronised even one hour after a sync.
    const Case cases[] = {
        {"running, synced an hour ago", {Service::running, false, 1h}, ClockSync::synchronised},
        {"running, synced six days ago", {Service::running, false, 144h}, ClockSync::synchronised},
        {"running, last sync nine days ago",
         {Service::running, true, 216h},
         ClockSync::unsynchronised},
        {"stopped, last sync nine days ago",
         {Service::stopped, false, 216h},
         ClockSync::unsynchronised},
        {"stopped between its weekly runs", {Service::stopped, false, 48h}, ClockSync::unknown},
        {"running and steering the clock, no sync time",
         {Service::running, true, std::nullopt},
         ClockSync::synchronised},
        {"running, not steering, no sync time",
         {Service::running, false, std::nullopt},
         ClockSync::unknown},
        {"switched off", {Service::disabled, false, std::nullopt}, ClockSync::unsynchronised},
        {"switched off after a recent sync",
         {Service::disabled, false, 1h},
         ClockSync::unsynchronised},
        {"nothing could be asked", {Service::unknown, false, std::nullopt}, ClockSync::unknown},
    };
    for (const Case& c : cases) {
        const ClockStatus status = clock_status_from_time_service(c.facts);
        EXPECT_EQ(status.sync, c.sync) << c.name;
        // In these cases the service's facts yield no error estimate, so the field must stay
        // empty.
        EXPECT_EQ(status.estimated_error, std::nullopt) << c.name;
    }
}

// Whatever the system answers (a wine prefix has no time service), asking never fails.
TEST(OsClockState, AnswersWithoutFailing) {
    const OsClockState state;
    // The status is discarded because its value depends on the machine running the test.
    EXPECT_NO_THROW((void)state.status());
}

}  // namespace
}  // namespace vedrikon
