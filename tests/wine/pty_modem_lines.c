/* Modem lines for pseudo-terminals, for running the Windows build under wine with
 * pseudo-terminals registered as COM ports (test harness only, never shipped).
 *
 *   cc -shared -fPIC -O2 -o pty_modem_lines.so pty_modem_lines.c -ldl -lpthread
 *   LD_PRELOAD=$PWD/pty_modem_lines.so wine program.exe
 *
 * Wine's serial code asks the device for its modem lines (TIOCMGET) each time it looks
 * for comm events, and gives up waiting when the device has none, as a pseudo-terminal
 * has none. For the slave side of a pseudo-terminal this library answers:
 *   TIOCMGET                    DSR, CTS and CD up; DTR and RTS as last set (both up at first)
 *   TIOCMSET, TIOCMBIS, TIOCMBIC DTR and RTS kept per terminal
 *   TIOCGICOUNT                 rx = bytes read from the terminal so far + bytes waiting,
 *                               tx = bytes written; never going backwards; no errors
 *   TIOCSERGETLSR               TIOCSER_TEMT when nothing is left in the output queue
 * Everything else, and every other file, goes to the real ioctl.
 *   PTY_MODEM_LINES_LOG=path    one line per answered request, appended to path
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/serial.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

/* Linux: slaves of /dev/ptmx are character devices of majors 136 to 143. */
#define PTY_SLAVE_MAJOR_FIRST 136
#define PTY_SLAVE_MAJOR_LAST 143
#define MAX_TERMINALS 64

struct terminal {
    dev_t rdev;
    int lines;                  /* TIOCM_DTR | TIOCM_RTS as last set */
    unsigned long long bytes_read;
    unsigned long long bytes_written;
    int last_rx;
};

static struct terminal terminals[MAX_TERMINALS];
static int terminal_count;
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;

static int (*real_ioctl)(int, unsigned long, ...);
static ssize_t (*real_read)(int, void *, size_t);
static ssize_t (*real_write)(int, const void *, size_t);

static void find_real(void)
{
    if (!real_ioctl) real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    if (!real_read) real_read = (ssize_t (*)(int, void *, size_t))dlsym(RTLD_NEXT, "read");
    if (!real_write) real_write = (ssize_t (*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
}

static void log_line(const char *format, ...)
{
    static int log_fd = -2;
    char line[256];
    va_list args;
    int length;

    if (log_fd == -2) {
        const char *path = getenv("PTY_MODEM_LINES_LOG");
        log_fd = path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644) : -1;
    }
    if (log_fd < 0) return;
    va_start(args, format);
    length = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (length > 0) real_write(log_fd, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
}

/* The terminal behind fd when fd is the slave side of a pseudo-terminal, else NULL.
 * Kept by device number: wine opens the same port under several descriptors. */
static struct terminal *terminal_of(int fd)
{
    struct stat st;
    struct terminal *found = NULL;
    int i;

    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return NULL;
    if (major(st.st_rdev) < PTY_SLAVE_MAJOR_FIRST || major(st.st_rdev) > PTY_SLAVE_MAJOR_LAST)
        return NULL;
    pthread_mutex_lock(&lock);
    for (i = 0; i < terminal_count; i++)
        if (terminals[i].rdev == st.st_rdev) found = &terminals[i];
    if (!found && terminal_count < MAX_TERMINALS) {
        found = &terminals[terminal_count++];
        memset(found, 0, sizeof *found);
        found->rdev = st.st_rdev;
        found->lines = TIOCM_DTR | TIOCM_RTS;
    }
    pthread_mutex_unlock(&lock);
    return found;
}

static int waiting_bytes(int fd)
{
    int waiting = 0;
    if (real_ioctl(fd, FIONREAD, &waiting) != 0) waiting = 0;
    return waiting;
}

static int answer(int fd, struct terminal *t, unsigned long request, void *argument)
{
    int *value = argument;
    int result = 0;

    pthread_mutex_lock(&lock);
    switch (request) {
    case TIOCMGET:
        *value = t->lines | TIOCM_DSR | TIOCM_CTS | TIOCM_CAR;
        break;
    case TIOCMSET:
        t->lines = *value & (TIOCM_DTR | TIOCM_RTS);
        break;
    case TIOCMBIS:
        t->lines |= *value & (TIOCM_DTR | TIOCM_RTS);
        break;
    case TIOCMBIC:
        t->lines &= ~(*value & (TIOCM_DTR | TIOCM_RTS));
        break;
    case TIOCGICOUNT: {
        struct serial_icounter_struct *counts = argument;
        long long rx = (long long)t->bytes_read + waiting_bytes(fd);
        if (rx < t->last_rx) rx = t->last_rx; /* a purge drops waiting bytes: never backwards */
        t->last_rx = (int)rx;
        memset(counts, 0, sizeof *counts);
        counts->rx = (int)rx;
        counts->tx = (int)t->bytes_written;
        counts->dsr = counts->cts = counts->dcd = 1;
        break;
    }
    case TIOCSERGETLSR: {
        int queued = 0;
        if (real_ioctl(fd, TIOCOUTQ, &queued) != 0) queued = 0;
        *value = queued == 0 ? TIOCSER_TEMT : 0;
        break;
    }
    default:
        result = -2;
    }
    pthread_mutex_unlock(&lock);
    if (result == 0) log_line("fd %d ioctl %#lx lines %#x read %llu\n", fd, request, t->lines, t->bytes_read);
    return result;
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
    case TIOCMGET: case TIOCMSET: case TIOCMBIS: case TIOCMBIC:
    case TIOCGICOUNT: case TIOCSERGETLSR:
        if (argument && (t = terminal_of(fd)) != NULL) {
            int saved = errno;
            if (answer(fd, t, request, argument) == 0) {
                errno = saved;
                return 0;
            }
        }
        break;
    }
    return real_ioctl(fd, request, argument);
}

ssize_t read(int fd, void *buffer, size_t size)
{
    ssize_t done;
    struct terminal *t;
    int saved;

    find_real();
    done = real_read(fd, buffer, size);
    if (done > 0) {
        saved = errno;
        if ((t = terminal_of(fd)) != NULL) {
            pthread_mutex_lock(&lock);
            t->bytes_read += (unsigned long long)done;
            pthread_mutex_unlock(&lock);
        }
        errno = saved;
    }
    return done;
}

ssize_t write(int fd, const void *buffer, size_t size)
{
    ssize_t done;
    struct terminal *t;
    int saved;

    find_real();
    done = real_write(fd, buffer, size);
    if (done > 0) {
        saved = errno;
        if ((t = terminal_of(fd)) != NULL) {
            pthread_mutex_lock(&lock);
            t->bytes_written += (unsigned long long)done;
            pthread_mutex_unlock(&lock);
        }
        errno = saved;
    }
    return done;
}
