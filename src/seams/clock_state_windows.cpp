/*
 * Gathers three facts about the Windows time service: its state, whether the clock is being
 * adjusted, and the age of the last good sample. status() passes them to
 * clock_status_from_time_service, which draws the conclusion. Each reader turns its own failure
 * into a neutral value, so the others still count.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "seams/clock_state.h"

namespace vedrikon {
namespace {

using Service = TimeServiceFacts::Service;

Service time_service_state() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) return Service::unknown;
    Service state = Service::unknown;
    if (SC_HANDLE service =
            OpenServiceW(manager, L"W32Time", SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG)) {
        SERVICE_STATUS status{};
        if (QueryServiceStatus(service, &status)) {
            // Anything but fully running, a pending start or a pause included, counts as stopped.
            state = status.dwCurrentState == SERVICE_RUNNING ? Service::running : Service::stopped;
        }
        // The start type says whether it may ever run again.
        DWORD needed = 0;
        // Called without a buffer, this fails but stores the size that the configuration needs.
        QueryServiceConfigW(service, nullptr, 0, &needed);
        if (needed > 0) {
            auto* config = static_cast<QUERY_SERVICE_CONFIGW*>(LocalAlloc(LPTR, needed));
            if (config && QueryServiceConfigW(service, config, needed, &needed) &&
                config->dwStartType == SERVICE_DISABLED) {
                // Disabled overrides the state read above, even for a service still running. If
                // the configuration cannot be read, that state stands.
                state = Service::disabled;
            }
            LocalFree(config);
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return state;
}

bool time_service_adjusts_clock() {
    DWORD adjustment = 0;
    DWORD increment = 0;
    BOOL disabled = TRUE;
    if (!GetSystemTimeAdjustment(&adjustment, &increment, &disabled)) return false;
    return !disabled;
}

// The time service keeps the time of its last good sample in its configuration key.
std::optional<std::chrono::seconds> since_last_sync() {
    ULONGLONG last = 0;
    DWORD size = sizeof last;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\W32Time\\Config",
                     L"LastKnownGoodTime", RRF_RT_QWORD, nullptr, &last, &size) != ERROR_SUCCESS ||
        last == 0) {
        return std::nullopt;
    }
    FILETIME now_ft{};
    GetSystemTimeAsFileTime(&now_ft);
    // FILETIME comes as two 32-bit halves, joined here into one count that can be compared with
    // the registry value.
    const ULONGLONG now =
        (static_cast<ULONGLONG>(now_ft.dwHighDateTime) << 32) | now_ft.dwLowDateTime;
    if (last > now) return std::nullopt;  // a clock set back since: the age means nothing
    // A difference of 6,048,000,000,000 units gives 604,800 seconds, which is seven days; a
    // fraction of a second is dropped.
    return std::chrono::seconds((now - last) / 10'000'000);  // FILETIME counts 100 ns
}

}  // namespace

ClockStatus OsClockState::status() const {
    TimeServiceFacts facts;
    facts.service = time_service_state();
    facts.adjusting_clock = time_service_adjusts_clock();
    facts.since_last_sync = since_last_sync();
    return clock_status_from_time_service(facts);
}

}  // namespace vedrikon
