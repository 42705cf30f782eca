#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <vector>

#include "model/app_context.h"
#include "model/time_base.h"
#include "sim/fault_mode.h"
#include "support/recording_ui.h"
#include "workflows/time_set_exchange.h"

namespace vedrikon::testing {

// The operator's lines of a time-set that went well on `port`: the banner of the station's
// restart arrives during the second wait and is shown, then the command and its answer.
inline QStringList healthy_time_set_log(const QString& port, int id, const QString& command,
                                        int time_seconds) {
    return {"   🔍 Опит 1: Отваряне на " + port + "...",
            "   ✅ Портът е отворен успешно",
            QStringLiteral("   📥 Получено INIT: WRITER_READY:%1").arg(id),
            "   📤 Изпращане: " + command,
            "   ⏳ Чакане за отговор...",
            QStringLiteral("   📥 Получен отговор: TIME_SYNC_OK:%1:").arg(id) +
                seconds_to_time(time_seconds),
            QStringLiteral("   ✅ Device ID съвпада: %1").arg(id),
            "   🔒 Портът е затворен"};
}

// How one time-set ends with a station of each kind of fault, whatever the line.
struct FaultExchangeCase {
    int id;
    sim::FaultMode fault;
    int device_id;  // the ID sent
    bool success;
    QString info_or_error;  // empty: not compared; %1: the port
};

inline const QString port_unavailable =
    QStringLiteral("Порт %1 не е достъпен (зает или несъществуващ)");

// Station 14's port is listed as СОМ7 in Cyrillic letters, which the tool repairs.
inline std::vector<FaultExchangeCase> fault_exchange_cases() {
    using sim::FaultMode;
    return {
        {1, FaultMode::none, 1, true, "Device 1"},
        {2, FaultMode::silent, 2, false, "Няма отговор от устройството (опит 1)"},
        // A station answering with its banner restarted: the command was not confirmed.
        {3, FaultMode::banner_only, 3, false,
         "Устройството се рестартира по време на изпращането на времето (опит 1)"},
        {4, FaultMode::late, 4, false, "Няма отговор от устройството (опит 1)"},
        {5, FaultMode::wrong_id, 11, true, "Device 11"},
        {6, FaultMode::garbage, 6, true, ""},  // noise with printable bytes: an odd answer
        {7, FaultMode::flood, 7, true, ""},
        {8, FaultMode::unplug, 8, false, ""},
        {9, FaultMode::busy, 9, false, port_unavailable},
        {14, FaultMode::none, 14, true, "Device 14"},
    };
}

// One time-set of every case at once, each on its own worker thread with its own log, as
// sync all's workers would run them if they ran side by side.
struct FaultExchangeOutcome {
    SyncResult result;
    RecordingUi ui;
};
inline std::vector<FaultExchangeOutcome> exchange_side_by_side(
    const AppContext& ctx, const std::vector<FaultExchangeCase>& cases,
    const std::function<QString(int id)>& port_of) {
    std::vector<FaultExchangeOutcome> outcomes(cases.size());
    std::vector<QThread*> threads;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        threads.push_back(QThread::create([&, i] {
            WorkerSleeper sleeper;
            const AppContext worker = ctx.with_worker_ui(outcomes[i].ui, outcomes[i].ui, sleeper);
            outcomes[i].result =
                sync_single_device(worker, cases[i].device_id, port_of(cases[i].id));
        }));
        threads.back()->start();
    }
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    return outcomes;
}

// Each outcome is its case's: success or failure, the operator's line, and a port closed
// after every exchange that opened it.
inline void expect_fault_outcomes(const std::vector<FaultExchangeCase>& cases,
                                  const std::vector<FaultExchangeOutcome>& outcomes,
                                  const std::function<QString(int id)>& port_of) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const FaultExchangeCase& c = cases[i];
        const SyncResult& result = outcomes[i].result;
        EXPECT_EQ(result.success, c.success) << c.id << ": " << result.error.toStdString();
        QString expected = c.info_or_error;
        if (expected.contains(QLatin1String("%1"))) expected = expected.arg(port_of(c.id));
        if (!expected.isEmpty()) {
            EXPECT_EQ(c.success ? result.device_info : result.error, expected) << c.id;
        }
        if (c.fault != sim::FaultMode::busy && c.fault != sim::FaultMode::unplug) {
            EXPECT_EQ(outcomes[i].ui.log.last(), "   🔒 Портът е затворен")
                << c.id << ": " << outcomes[i].ui.log.join('\n').toStdString();
        }
    }
}

}  // namespace vedrikon::testing
