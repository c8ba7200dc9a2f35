/*
 * Wraps ioctl so that the four modem-line requests are timed and passed on, and on a
 * pseudo-terminal whose real call fails they are served from a per-device table of lines. Each
 * successful call is stored in a lock-free array: a writer claims a slot by bumping count and
 * marks it ready last, and flush_log appends the ready entries after the flushed mark to the log
 * file. Flushing happens at exit, on fatal signals, and after each call in live mode; a forked
 * child resets the counters.
 */
#define _GNU_SOURCE
#include "IoctlRecorder.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

typedef int (*ioctl_fn)(int, unsigned long, ...);

/* kCapacity bounds the in-memory entries; kDevices bounds how many pseudo-terminals emulate
   tracks. */
enum { kCapacity = 1 << 20, kDevices = 64 };

struct Entry {
    int64_t ns;
    int32_t fd;
    int32_t request;
    int32_t bits;
    /* Stored with release ordering after the other fields, so a flusher that reads 1 also sees the
       whole entry. */
    atomic_int ready;
};

static ioctl_fn real_ioctl;
static struct Entry* entries;
/* Slots claimed so far; it keeps counting past kCapacity, so readers clamp it. */
static atomic_long count;
static atomic_long flushed;
/* Set while a flush runs, so a signal arriving mid-flush or a second thread does not write the
   same entries twice. */
static atomic_int flushing;
static char log_path[4096];
static char out[1 << 16];

static pthread_mutex_t devices_lock = PTHREAD_MUTEX_INITIALIZER;
static struct {
    dev_t rdev;
    int lines;
} devices[kDevices];
static int device_count;

static const int signals[] = {SIGTERM, SIGINT, SIGHUP,  SIGQUIT, SIGABRT, SIGSEGV, SIGBUS,
                              SIGFPE,  SIGILL, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

static const char* request_name(unsigned long request) {
    switch (request) {
    case TIOCMBIS:
        return "TIOCMBIS";
    case TIOCMBIC:
        return "TIOCMBIC";
    case TIOCMSET:
        return "TIOCMSET";
    default:
        /* Only the four modem requests are ever recorded, so anything reaching here is TIOCMGET. */
        return "TIOCMGET";
    }
}

static int64_t now_ns(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000000 + ts.tv_nsec;
}

/* Appends a decimal number; async-signal-safe. */
static size_t put_number(char* at, int64_t value) {
    char digits[24];
    size_t n = 0, len = 0;
    /* Negating value+1 avoids overflow for INT64_MIN: -(INT64_MIN+1) is INT64_MAX, and adding 1 as
       unsigned gives 2^63. */
    uint64_t v = value < 0 ? (uint64_t)(-(value + 1)) + 1 : (uint64_t)value;
    if (value < 0)
        at[len++] = '-';
    /* Digits come out least significant first and are copied back reversed; the do-while writes
       "0" for zero. */
    do {
        digits[n++] = (char)('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        at[len++] = digits[--n];
    return len;
}

static void write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        data += n;
        size -= (size_t)n;
    }
}

/* Appends the recorded lines not yet written; async-signal-safe. */
static void flush_log(void) {
    if (entries == NULL || log_path[0] == '\0' || atomic_exchange(&flushing, 1) != 0)
        return;
    /* errno is put back at the end because this runs inside signal handlers and after intercepted
       calls whose errno the caller reads. */
    const int saved_errno = errno;
    const int fd = open(log_path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const int64_t pid = getpid();
        long last = atomic_load(&count);
        if (last > kCapacity)
            last = kCapacity;
        long i = atomic_load(&flushed);
        size_t used = 0;
        /* Stops at the first slot not yet marked ready, leaving an entry still being filled for a
           later flush. */
        for (; i < last && atomic_load_explicit(&entries[i].ready, memory_order_acquire); ++i) {
            /* A line is at most 75 bytes (two 20-digit numbers, two 11-character ones, an 8-letter
               name, five separators), so keeping 128 free means no line overruns out. */
            if (used + 128 > sizeof out) {
                write_all(fd, out, used);
                used = 0;
            }
            const struct Entry* e = &entries[i];
            used += put_number(out + used, e->ns);
            out[used++] = ' ';
            used += put_number(out + used, pid);
            out[used++] = ' ';
            used += put_number(out + used, e->fd);
            out[used++] = ' ';
            const char* name = request_name((unsigned long)(uint32_t)e->request);
            const size_t name_len = strlen(name);
            memcpy(out + used, name, name_len);
            used += name_len;
            out[used++] = ' ';
            used += put_number(out + used, e->bits);
            out[used++] = '\n';
        }
        write_all(fd, out, used);
        /* Reached only after a successful open; when open fails flushed stays put and the entries
           wait for a later flush. */
        atomic_store(&flushed, i);
        close(fd);
    }
    errno = saved_errno;
    atomic_store(&flushing, 0);
}

static int live;
/* KEYMOX_IOCTL_HANGUP_FAILS: the EIO of a hung-up pseudo-terminal is passed on. */
static int hangup_fails;

/* Writes every recorded line at once (KEYMOX_IOCTL_LOG_LIVE): a thread that finds
 * another one flushing leaves its line to that one, which looks again afterwards.
 * A log that cannot be opened (its folder removed) leaves the lines for a later
 * call instead of holding the calling thread. */
static void flush_live(void) {
    for (;;) {
        long last = atomic_load(&count);
        if (last > kCapacity)
            last = kCapacity;
        const long before = atomic_load(&flushed);
        /* Stops when nothing is new or another flush is under way. */
        if (before >= last || atomic_load(&flushing) != 0)
            return;
        flush_log();
        /* No progress means the log could not be opened; returning keeps the caller from spinning. */
        if (atomic_load(&flushed) == before)
            return;
    }
}

static void record(int64_t ns, int fd, unsigned long request, int bits) {
    if (entries == NULL)
        return;
    const long i = atomic_fetch_add(&count, 1);
    /* Beyond capacity the call is dropped, yet count still grows, which the clamps in the flushers
       allow for. */
    if (i >= kCapacity)
        return;
    entries[i].ns = ns;
    entries[i].fd = fd;
    entries[i].request = (int32_t)request;
    entries[i].bits = bits;
    atomic_store_explicit(&entries[i].ready, 1, memory_order_release);
    if (live)
        flush_live();
}

static int is_pseudo_terminal(int fd, dev_t* rdev) {
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return 0;
    const unsigned maj = major(st.st_rdev), min = minor(st.st_rdev);
    *rdev = st.st_rdev;
    /* True for character devices in the major and minor ranges the code treats as
       pseudo-terminals. */
    return (maj >= 136 && maj <= 143) || (maj == 5 && min == 2);
}

/* The modem lines of a pseudo-terminal, emulated; 0 on success. */
static int emulate(dev_t rdev, unsigned long request, int* arg) {
    pthread_mutex_lock(&devices_lock);
    int k = 0;
    while (k < device_count && devices[k].rdev != rdev)
        ++k;
    /* A device met for the first time starts with RTS and DTR on; when all kDevices slots are
       taken it returns -1, leaving the real call's failure in place. */
    if (k == device_count) {
        if (device_count == kDevices) {
            pthread_mutex_unlock(&devices_lock);
            return -1;
        }
        devices[k].rdev = rdev;
        devices[k].lines = TIOCM_RTS | TIOCM_DTR;
        ++device_count;
    }
    switch (request) {
    case TIOCMBIS:
        devices[k].lines |= *arg;
        break;
    case TIOCMBIC:
        devices[k].lines &= ~*arg;
        break;
    case TIOCMSET:
        devices[k].lines = *arg;
        break;
    default:
        *arg = devices[k].lines;
        break;
    }
    pthread_mutex_unlock(&devices_lock);
    return 0;
}

int ioctl(int fd, unsigned long request, ...) {
    va_list ap;
    va_start(ap, request);
    /* The single optional argument is read as a pointer and forwarded as such for every request. */
    void* arg = va_arg(ap, void*);
    va_end(ap);
    if (real_ioctl == NULL)
        real_ioctl = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
    if (request != TIOCMBIS && request != TIOCMBIC && request != TIOCMSET && request != TIOCMGET)
        return real_ioctl(fd, request, arg);

    const int64_t ns = now_ns();
    int result = real_ioctl(fd, request, arg);
    dev_t rdev;
    if (result != 0 && arg != NULL &&
        (errno == ENOTTY || errno == EINVAL || (errno == EIO && !hangup_fails)) &&
        is_pseudo_terminal(fd, &rdev)) {
        const int saved_errno = errno;
        result = emulate(rdev, request, (int*)arg);
        if (result == 0)
            errno = saved_errno;
    }
    /* For TIOCMGET the argument now holds the lines read, so the log records those lines rather
       than an input. */
    if (result == 0)
        record(ns, fd, request, *(int*)arg);
    return result;
}

static void on_signal(int sig) {
    flush_log();
    /* The disposition is the default again (SA_RESETHAND): end as the signal would. */
    raise(sig);
}

static void forget_parent_lines(void) {
    /* Runs in a forked child: the copied entries belong to the parent, which writes them itself,
       so the child starts empty and with no flush marked as running. */
    atomic_store(&count, 0);
    atomic_store(&flushed, 0);
    atomic_store(&flushing, 0);
}

__attribute__((constructor)) static void recorder_start(void) {
    if (real_ioctl == NULL)
        real_ioctl = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
    const char* hangup_flag = getenv("KEYMOX_IOCTL_HANGUP_FAILS");
    hangup_fails = hangup_flag != NULL && hangup_flag[0] == '1';
    const char* path = getenv("KEYMOX_IOCTL_LOG");
    /* Without a usable log path nothing is recorded, though the pseudo-terminal emulation still
       works. */
    if (path == NULL || path[0] == '\0' || strlen(path) >= sizeof log_path)
        return;
    /* A private anonymous mapping with MAP_NORESERVE, so the large array takes memory only as
       entries are written. */
    void* memory = mmap(NULL, sizeof(struct Entry) * kCapacity, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED)
        return;
    entries = memory;
    strcpy(log_path, path);
    const char* live_flag = getenv("KEYMOX_IOCTL_LOG_LIVE");
    live = live_flag != NULL && live_flag[0] == '1';
    pthread_atfork(NULL, NULL, forget_parent_lines);
    for (size_t k = 0; k < sizeof signals / sizeof signals[0]; ++k) {
        struct sigaction old;
        /* Signals that already have their own handler, an SA_SIGINFO handler or an ignored
           disposition are left to the program. */
        if (sigaction(signals[k], NULL, &old) != 0 || (old.sa_flags & SA_SIGINFO) != 0 ||
            old.sa_handler != SIG_DFL)
            continue;
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = on_signal;
        /* SA_RESETHAND restores the default before on_signal runs, so its raise ends the process. */
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(signals[k], &action, NULL);
    }
}

/* Writes whatever is still in memory when the process exits normally or the library is unloaded. */
__attribute__((destructor)) static void recorder_stop(void) {
    flush_log();
}
