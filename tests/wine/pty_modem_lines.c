/* Modem lines for pseudo-terminals, for running the Windows build under wine with
 * pseudo-terminals registered as COM ports (test harness only, never shipped).
 *
 *   cc -shared -fPIC -O2 -o pty_modem_lines.so pty_modem_lines.c -ldl
 *   LD_PRELOAD=$PWD/pty_modem_lines.so wine program.exe
 *
 * Wine's serial code asks the device for its modem lines each time it looks for comm
 * events, and gives up waiting when the device has none, as a pseudo-terminal has none.
 * For the slave side of a pseudo-terminal this library answers:
 *   TIOCMGET                     DSR, CTS and CD up; DTR and RTS as last set (down at first,
 *                                as on a port nobody has opened)
 *   TIOCMSET, TIOCMBIS, TIOCMBIC DTR and RTS kept per terminal
 *   TIOCGICOUNT                  rx = bytes read from the terminal so far + bytes waiting,
 *                                tx = bytes written; never going backwards; no errors
 *   TIOCSERGETLSR                TIOCSER_TEMT when nothing is left in the output queue
 * Everything else, and every other file, goes to the real ioctl.
 *
 * The station at the other end hears DTR as a real one does: every request that sets the
 * lines sends the terminal's DTR as a datagram "<slave path> <0|1>\n" (e.g. "/dev/pts/5 1")
 * to the abstract unix socket named by PTY_MODEM_LINES_NOTIFY, when it is set.
 *   PTY_MODEM_LINES_LOG=path     one line per answered request, appended to path
 *
 * Wine reads a terminal inside a signal handler, which may interrupt this library in the
 * middle of an answer on the same thread. So nothing here takes a lock or allocates: the
 * terminals are a fixed table claimed and updated with atomic operations, and the
 * socket, the log and the real functions are set up when the library is loaded.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

/* Linux: slaves of /dev/ptmx are character devices of majors 136 to 143, numbered
 * (major - 136) * 256 + minor under /dev/pts. */
#define PTY_SLAVE_MAJOR_FIRST 136
#define PTY_SLAVE_MAJOR_LAST 143
#define MAX_TERMINALS 64

struct terminal {
    unsigned long long rdev; /* 0: the slot is free */
    int lines;               /* TIOCM_DTR | TIOCM_RTS as last set */
    unsigned long long bytes_read;
    unsigned long long bytes_written;
    long long last_rx;
};

static struct terminal terminals[MAX_TERMINALS];

static int (*real_ioctl)(int, unsigned long, ...);
static ssize_t (*real_read)(int, void *, size_t);
static ssize_t (*real_write)(int, const void *, size_t);

static int notify_fd = -1;
static struct sockaddr_un notify_address;
static socklen_t notify_address_length;
static int log_fd = -1;

static void find_real(void)
{
    if (!real_ioctl) real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    if (!real_read) real_read = (ssize_t (*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
    if (!real_write) real_write = (ssize_t (*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
}

__attribute__((constructor)) static void set_up(void)
{
    const char *name = getenv("PTY_MODEM_LINES_NOTIFY");
    const char *log_path = getenv("PTY_MODEM_LINES_LOG");

    find_real();
    if (name && *name && strlen(name) < sizeof notify_address.sun_path - 1) {
        notify_address.sun_family = AF_UNIX;
        notify_address.sun_path[0] = '\0'; /* abstract: no file, gone with its owner */
        memcpy(notify_address.sun_path + 1, name, strlen(name));
        notify_address_length = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + 1 + strlen(name));
        notify_fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    }
    if (log_path && *log_path) log_fd = open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

/* A small text buffer filled without the C library's formatting. */
struct text {
    char bytes[160];
    size_t length;
};

static void add_string(struct text *t, const char *s)
{
    while (*s && t->length < sizeof t->bytes) t->bytes[t->length++] = *s++;
}

static void add_number(struct text *t, unsigned long long n)
{
    char digits[24];
    int count = 0;
    do {
        digits[count++] = (char)('0' + n % 10);
        n /= 10;
    } while (n);
    while (count && t->length < sizeof t->bytes) t->bytes[t->length++] = digits[--count];
}

static unsigned long long terminal_number(unsigned long long rdev)
{
    return (unsigned long long)(major(rdev) - PTY_SLAVE_MAJOR_FIRST) * 256 + minor(rdev);
}

static void tell_station(const struct terminal *t, int lines)
{
    struct text message = {.length = 0};
    if (notify_fd < 0) return;
    add_string(&message, "/dev/pts/");
    add_number(&message, terminal_number(t->rdev));
    add_string(&message, (lines & TIOCM_DTR) ? " 1\n" : " 0\n");
    /* Nobody listening, or a full queue: the station simply hears nothing. */
    sendto(notify_fd, message.bytes, message.length, MSG_DONTWAIT, (const struct sockaddr *)&notify_address,
           notify_address_length);
}

static void log_request(int fd, const struct terminal *t, unsigned long request)
{
    struct text line = {.length = 0};
    if (log_fd < 0) return;
    add_string(&line, "fd ");
    add_number(&line, (unsigned long long)fd);
    add_string(&line, " pts ");
    add_number(&line, terminal_number(t->rdev));
    add_string(&line, " ioctl ");
    add_number(&line, request);
    add_string(&line, " lines ");
    add_number(&line, (unsigned long long)__atomic_load_n(&t->lines, __ATOMIC_SEQ_CST));
    add_string(&line, "\n");
    real_write(log_fd, line.bytes, line.length);
}

/* The terminal behind fd when fd is the slave side of a pseudo-terminal, else NULL.
 * Kept by device number: wine opens the same port under several descriptors. */
static struct terminal *terminal_of(int fd)
{
    struct stat st;
    unsigned long long rdev;
    int i;

    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return NULL;
    if (major(st.st_rdev) < PTY_SLAVE_MAJOR_FIRST || major(st.st_rdev) > PTY_SLAVE_MAJOR_LAST) return NULL;
    rdev = st.st_rdev;
    for (i = 0; i < MAX_TERMINALS; i++) {
        unsigned long long seen = __atomic_load_n(&terminals[i].rdev, __ATOMIC_ACQUIRE);
        if (seen == rdev) return &terminals[i];
        if (seen == 0) {
            unsigned long long expected = 0;
            if (__atomic_compare_exchange_n(&terminals[i].rdev, &expected, rdev, 0, __ATOMIC_ACQ_REL,
                                            __ATOMIC_ACQUIRE))
                return &terminals[i];
            if (expected == rdev) return &terminals[i]; /* claimed by another thread meanwhile */
        }
    }
    return NULL;
}

static int waiting_bytes(int fd)
{
    int waiting = 0;
    if (real_ioctl(fd, FIONREAD, &waiting) != 0) waiting = 0;
    return waiting;
}

static void set_lines(struct terminal *t, unsigned long request, int value)
{
    int old = __atomic_load_n(&t->lines, __ATOMIC_SEQ_CST), lines;
    const int kept = TIOCM_DTR | TIOCM_RTS;
    do {
        if (request == TIOCMSET)
            lines = value & kept;
        else if (request == TIOCMBIS)
            lines = old | (value & kept);
        else
            lines = old & ~(value & kept);
    } while (!__atomic_compare_exchange_n(&t->lines, &old, lines, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST));
    tell_station(t, lines);
}

static void count_received(int fd, struct terminal *t, struct serial_icounter_struct *counts)
{
    long long rx = (long long)__atomic_load_n(&t->bytes_read, __ATOMIC_SEQ_CST) + waiting_bytes(fd);
    long long last = __atomic_load_n(&t->last_rx, __ATOMIC_SEQ_CST);
    /* A purge drops waiting bytes: the count never goes backwards. */
    while (rx > last && !__atomic_compare_exchange_n(&t->last_rx, &last, rx, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
    if (rx < last) rx = last;
    memset(counts, 0, sizeof *counts);
    counts->rx = (int)rx;
    counts->tx = (int)__atomic_load_n(&t->bytes_written, __ATOMIC_SEQ_CST);
    counts->dsr = counts->cts = counts->dcd = 1;
}

static void answer(int fd, struct terminal *t, unsigned long request, void *argument)
{
    int *value = argument;

    switch (request) {
    case TIOCMGET:
        *value = __atomic_load_n(&t->lines, __ATOMIC_SEQ_CST) | TIOCM_DSR | TIOCM_CTS | TIOCM_CAR;
        break;
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
        set_lines(t, request, *value);
        break;
    case TIOCGICOUNT:
        count_received(fd, t, argument);
        break;
    case TIOCSERGETLSR: {
        int queued = 0;
        if (real_ioctl(fd, TIOCOUTQ, &queued) != 0) queued = 0;
        *value = queued == 0 ? TIOCSER_TEMT : 0;
        break;
    }
    }
    log_request(fd, t, request);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    void *argument;
    struct terminal *t;

    va_start(args, request);
    argument = va_arg(args, void *);
    va_end(args);
    find_real();
    switch (request) {
    case TIOCMGET:
    case TIOCMSET:
    case TIOCMBIS:
    case TIOCMBIC:
    case TIOCGICOUNT:
    case TIOCSERGETLSR:
        if (argument && (t = terminal_of(fd)) != NULL) {
            int saved = errno;
            answer(fd, t, request, argument);
            errno = saved;
            return 0;
        }
        break;
    }
    return real_ioctl(fd, request, argument);
}

static void count_bytes(int fd, unsigned long long *(*which)(struct terminal *), ssize_t done)
{
    struct terminal *t;
    int saved = errno;
    if (done > 0 && (t = terminal_of(fd)) != NULL)
        __atomic_add_fetch(which(t), (unsigned long long)done, __ATOMIC_SEQ_CST);
    errno = saved;
}

static unsigned long long *read_count(struct terminal *t) { return &t->bytes_read; }
static unsigned long long *written_count(struct terminal *t) { return &t->bytes_written; }

ssize_t read(int fd, void *buffer, size_t size)
{
    ssize_t done;
    find_real();
    done = real_read(fd, buffer, size);
    count_bytes(fd, read_count, done);
    return done;
}

ssize_t write(int fd, const void *buffer, size_t size)
{
    ssize_t done;
    find_real();
    done = real_write(fd, buffer, size);
    count_bytes(fd, written_count, done);
    return done;
}
