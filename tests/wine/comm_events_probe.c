/* What a COM port's wait for comm events gives a Windows program under wine, with the
 * three ways a program can be told (test harness, cross-built with mingw-w64):
 *
 *   comm_events_probe.exe COM3
 *
 * The port is opened for overlapped I/O and tied to an I/O completion port, as Qt Serial
 * Port does. The other side (pty_peer.py) answers "PING ..." lines.
 *   1. WaitCommEvent(EV_RXCHAR) with an event in the OVERLAPPED: is the event set when the
 *      answer arrives, and does a completion packet reach the port for that OVERLAPPED?
 *   2. ReadFile overlapped: does its completion packet reach the port?
 *   3. WaitCommEvent with no event in the OVERLAPPED (as Qt calls it), nothing waiting:
 *      does the call return at once (ERROR_IO_PENDING) or block until data comes?
 * Prints one line per finding; exit status 0 when all three behave as on Windows.
 */
#include <windows.h>
#include <stdio.h>
#include <string.h>

static HANDLE port_handle;

static double now_ms(void)
{
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return 1000.0 * (double)counter.QuadPart / (double)frequency.QuadPart;
}

static BOOL write_line(const char *text)
{
    OVERLAPPED ov;
    DWORD done = 0;
    memset(&ov, 0, sizeof ov);
    ov.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    if (!WriteFile(port_handle, text, (DWORD)strlen(text), NULL, &ov) && GetLastError() != ERROR_IO_PENDING)
        return FALSE;
    BOOL ok = GetOverlappedResult(port_handle, &ov, &done, TRUE);
    CloseHandle(ov.hEvent);
    return ok && done == strlen(text);
}

/* Drains the completion port for up to ms; reports whether a packet for target came. */
static BOOL packet_for(HANDLE iocp, OVERLAPPED *target, DWORD ms)
{
    double until = now_ms() + ms;
    for (;;) {
        DWORD bytes = 0;
        ULONG_PTR key = 0;
        OVERLAPPED *got = NULL;
        double left = until - now_ms();
        if (left <= 0) return FALSE;
        BOOL ok = GetQueuedCompletionStatus(iocp, &bytes, &key, &got, (DWORD)left);
        if (!got) return FALSE;
        printf("  packet: overlapped %s, %lu bytes, %s\n", got == target ? "TARGET" : "other",
               (unsigned long)bytes, ok ? "ok" : "error");
        if (got == target) return TRUE;
    }
}

static DWORD WINAPI ping_later(void *arg)
{
    (void)arg;
    Sleep(2000);
    write_line("PING late\n");
    return 0;
}

int main(int argc, char **argv)
{
    const char *name = argc > 1 ? argv[1] : "COM3";
    char path[64];
    int failures = 0;
    DCB dcb;
    COMMTIMEOUTS timeouts;

    setvbuf(stdout, NULL, _IONBF, 0);
    snprintf(path, sizeof path, "\\\\.\\%s", name);
    port_handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, NULL);
    if (port_handle == INVALID_HANDLE_VALUE) {
        printf("open %s: error %lu\n", name, GetLastError());
        return 2;
    }
    memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    GetCommState(port_handle, &dcb);
    dcb.BaudRate = 9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    if (!SetCommState(port_handle, &dcb)) printf("SetCommState: error %lu\n", GetLastError());
    memset(&timeouts, 0, sizeof timeouts);
    timeouts.ReadIntervalTimeout = MAXDWORD; /* as Qt: a read returns what is waiting */
    SetCommTimeouts(port_handle, &timeouts);
    SetCommMask(port_handle, EV_RXCHAR);
    printf("EscapeCommFunction(SETDTR): %s\n", EscapeCommFunction(port_handle, SETDTR) ? "ok" : "failed");
    DWORD modem = 0;
    if (GetCommModemStatus(port_handle, &modem))
        printf("GetCommModemStatus: %#lx (CTS %d DSR %d RLSD %d)\n", modem, !!(modem & MS_CTS_ON),
               !!(modem & MS_DSR_ON), !!(modem & MS_RLSD_ON));
    else
        printf("GetCommModemStatus: error %lu\n", GetLastError());

    HANDLE iocp = CreateIoCompletionPort(port_handle, NULL, 1, 0);
    if (!iocp) {
        printf("CreateIoCompletionPort: error %lu\n", GetLastError());
        return 2;
    }

    /* 1. WaitCommEvent with an event, then data arrives. */
    OVERLAPPED wait_ov;
    DWORD mask = 0;
    memset(&wait_ov, 0, sizeof wait_ov);
    wait_ov.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    BOOL at_once = WaitCommEvent(port_handle, &mask, &wait_ov);
    printf("1. WaitCommEvent (with event): %s\n",
           at_once ? "returned TRUE at once" : GetLastError() == ERROR_IO_PENDING ? "pending" : "error");
    packet_for(iocp, NULL, 200); /* nothing should be queued yet */
    write_line("PING one\n");
    DWORD signalled = WaitForSingleObject(wait_ov.hEvent, 5000);
    printf("   event %s, mask %#lx, Internal (status) %#lx\n",
           signalled == WAIT_OBJECT_0 ? "SET" : "not set", mask, (unsigned long)wait_ov.Internal);
    if (signalled != WAIT_OBJECT_0) failures++;
    BOOL wait_packet = packet_for(iocp, &wait_ov, 2000);
    printf("   completion packet for the WaitCommEvent: %s\n", wait_packet ? "YES" : "NONE");
    if (!wait_packet) failures++;

    /* 2. ReadFile overlapped: its completion packet. */
    OVERLAPPED read_ov;
    char buffer[256];
    DWORD got = 0;
    memset(&read_ov, 0, sizeof read_ov);
    Sleep(100);
    BOOL read_at_once = ReadFile(port_handle, buffer, sizeof buffer - 1, NULL, &read_ov);
    DWORD read_error = read_at_once ? 0 : GetLastError();
    BOOL read_packet = packet_for(iocp, &read_ov, 3000);
    GetOverlappedResult(port_handle, &read_ov, &got, FALSE);
    buffer[got] = 0;
    printf("2. ReadFile: %s, completion packet %s, %lu bytes: %s", read_at_once ? "TRUE at once"
           : read_error == ERROR_IO_PENDING ? "pending" : "error", read_packet ? "YES" : "NONE",
           (unsigned long)got, got ? buffer : "\n");
    if (!read_packet || got == 0) failures++;

    /* 3. WaitCommEvent without an event, nothing waiting: the answer comes 2 s later. */
    OVERLAPPED bare_ov;
    memset(&bare_ov, 0, sizeof bare_ov);
    mask = 0;
    HANDLE later = CreateThread(NULL, 0, ping_later, NULL, 0, NULL);
    double start = now_ms();
    BOOL bare = WaitCommEvent(port_handle, &mask, &bare_ov);
    DWORD bare_error = bare ? 0 : GetLastError();
    double took = now_ms() - start;
    printf("3. WaitCommEvent (no event): %s after %.0f ms, mask %#lx\n",
           bare ? "returned TRUE" : bare_error == ERROR_IO_PENDING ? "pending" : "error", took, mask);
    if (took > 1000) {
        printf("   the call BLOCKED the calling thread until data came\n");
        failures++;
    }
    BOOL bare_packet = packet_for(iocp, &bare_ov, 3000);
    printf("   completion packet for it: %s\n", bare_packet ? "YES" : "NONE");
    if (!bare_packet) failures++;
    WaitForSingleObject(later, 5000);

    CloseHandle(port_handle);
    printf("%s: %d finding(s) unlike Windows\n", failures ? "DIFFERS" : "AS ON WINDOWS", failures);
    return failures ? 1 : 0;
}
