/* Comm events to the I/O completion port under wine 8 (test harness only, never shipped;
 * cross-built with mingw-w64 as a DLL that the probe loads when asked).
 *
 * Wine 8.0 ends a WaitCommEvent by filling the caller's OVERLAPPED and setting its event;
 * when the OVERLAPPED has no event it waits inside the call until a comm event comes.
 * It never queues a packet on the completion port that the handle is tied to, and that
 * packet is the only thing Qt Serial Port's Windows code waits for before it reads.
 *
 * Loaded, this library rewrites Qt6SerialPort.dll's imports of CreateIoCompletionPort (to
 * note which port and key each file handle is tied to) and of WaitCommEvent: the wait is
 * made with an OVERLAPPED and event of our own (so wine never blocks the caller), and when
 * it ends the caller's mask and OVERLAPPED are filled and a packet is queued on the port,
 * as Windows does.
 */
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#define MAX_FILES 64

struct tie {
    HANDLE file, port;
    ULONG_PTR key;
};

struct wait {
    HANDLE file, port, registration;
    ULONG_PTR key;
    DWORD *caller_mask;
    OVERLAPPED *caller;
    DWORD mask;
    OVERLAPPED own;
    LONG references; /* the call that registered the wait, and the wait's callback */
};

static struct tie ties[MAX_FILES];
static CRITICAL_SECTION lock;

static HANDLE(WINAPI *real_create_port)(HANDLE, HANDLE, ULONG_PTR, DWORD);
static BOOL(WINAPI *real_wait_comm_event)(HANDLE, LPDWORD, LPOVERLAPPED);

static BOOL tie_of(HANDLE file, HANDLE *port, ULONG_PTR *key)
{
    BOOL found = FALSE;
    EnterCriticalSection(&lock);
    for (int i = 0; i < MAX_FILES; i++)
        if (ties[i].file == file && ties[i].port) {
            *port = ties[i].port;
            *key = ties[i].key;
            found = TRUE;
        }
    LeaveCriticalSection(&lock);
    return found;
}

static HANDLE WINAPI bridge_create_port(HANDLE file, HANDLE existing, ULONG_PTR key, DWORD threads)
{
    HANDLE port = real_create_port(file, existing, key, threads);
    if (port && file != INVALID_HANDLE_VALUE) {
        EnterCriticalSection(&lock);
        int slot = -1;
        for (int i = 0; i < MAX_FILES; i++)
            if (ties[i].file == file || (slot < 0 && !ties[i].port)) slot = i;
        if (slot >= 0) {
            ties[slot].file = file;
            ties[slot].port = port;
            ties[slot].key = key;
        }
        LeaveCriticalSection(&lock);
    }
    return port;
}

#define CANCELLED 0xC0000120 /* STATUS_CANCELLED, as wine ends a wait it gives up */

/* ok: the wait ended with a mask, else it was given up. */
static void finish(struct wait *w, BOOL ok)
{
    *w->caller_mask = ok ? w->mask : 0;
    w->caller->Internal = ok ? 0 : CANCELLED;
    w->caller->InternalHigh = ok ? sizeof(DWORD) : 0;
    PostQueuedCompletionStatus(w->port, (DWORD)w->caller->InternalHigh, w->key, w->caller);
}

/* The callback can run before RegisterWaitForSingleObject has stored the registration:
 * whichever of the two ends last unregisters and frees. */
static void release(struct wait *w)
{
    if (InterlockedDecrement(&w->references) != 0) return;
    UnregisterWaitEx(w->registration, NULL);
    CloseHandle(w->own.hEvent);
    free(w);
}

static void CALLBACK waited(void *context, BOOLEAN timed_out)
{
    struct wait *w = context;
    DWORD done = 0;
    (void)timed_out;
    finish(w, GetOverlappedResult(w->file, &w->own, &done, FALSE));
    release(w);
}

static BOOL WINAPI bridge_wait_comm_event(HANDLE file, LPDWORD mask, LPOVERLAPPED caller)
{
    HANDLE port;
    ULONG_PTR key;
    if (!caller || !tie_of(file, &port, &key)) return real_wait_comm_event(file, mask, caller);

    struct wait *w = calloc(1, sizeof *w);
    if (!w) return real_wait_comm_event(file, mask, caller);
    w->file = file;
    w->port = port;
    w->key = key;
    w->caller_mask = mask;
    w->caller = caller;
    w->own.hEvent = CreateEventW(NULL, TRUE, FALSE, NULL);
    caller->Internal = STATUS_PENDING;
    if (real_wait_comm_event(file, &w->mask, &w->own)) {
        /* At once: Windows still queues the packet on the port. */
        finish(w, TRUE);
        CloseHandle(w->own.hEvent);
        free(w);
        return TRUE;
    }
    DWORD error = GetLastError();
    if (error != ERROR_IO_PENDING) {
        CloseHandle(w->own.hEvent);
        free(w);
        SetLastError(error);
        return FALSE;
    }
    w->references = 2;
    if (!RegisterWaitForSingleObject(&w->registration, w->own.hEvent, waited, w, INFINITE,
                                     WT_EXECUTEONLYONCE)) {
        /* Wine's wait is still under way and writes into w: kept, as is the wait. */
        return FALSE;
    }
    release(w);
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

/* Points module's imports of name (from any DLL) at replacement; returns the old target. */
static void *patch_import(HMODULE module, const char *name, void *replacement)
{
    BYTE *base = (BYTE *)module;
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    void *old = NULL;
    for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name; d++) {
        IMAGE_THUNK_DATA *names = (IMAGE_THUNK_DATA *)(base + (d->OriginalFirstThunk ? d->OriginalFirstThunk : d->FirstThunk));
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
        for (; names->u1.AddressOfData; names++, slots++) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            IMAGE_IMPORT_BY_NAME *by_name = (IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
            if (strcmp((const char *)by_name->Name, name) != 0) continue;
            DWORD protection;
            VirtualProtect(&slots->u1.Function, sizeof(void *), PAGE_READWRITE, &protection);
            old = (void *)slots->u1.Function;
            slots->u1.Function = (ULONG_PTR)replacement;
            VirtualProtect(&slots->u1.Function, sizeof(void *), protection, &protection);
        }
    }
    return old;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, void *reserved)
{
    (void)instance;
    (void)reserved;
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    HMODULE serial = GetModuleHandleW(L"Qt6SerialPort.dll");
    if (!serial) return FALSE;
    InitializeCriticalSection(&lock);
    real_create_port = (HANDLE(WINAPI *)(HANDLE, HANDLE, ULONG_PTR, DWORD))
        patch_import(serial, "CreateIoCompletionPort", (void *)bridge_create_port);
    real_wait_comm_event = (BOOL(WINAPI *)(HANDLE, LPDWORD, LPOVERLAPPED))
        patch_import(serial, "WaitCommEvent", (void *)bridge_wait_comm_event);
    return real_create_port && real_wait_comm_event;
}
