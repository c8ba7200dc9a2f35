#define _GNU_SOURCE
#include "StopKeymoxd.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

typedef int (*accept4_fn)(int, struct sockaddr*, socklen_t*, int);
typedef int (*bind_fn)(int, const struct sockaddr*, socklen_t);
typedef ssize_t (*sendmsg_fn)(int, const struct msghdr*, int);
typedef int (*posix_spawn_fn)(pid_t*, const char*, const posix_spawn_file_actions_t*,
                              const posix_spawnattr_t*, char* const[], char* const[]);

/* This process stops as its broker's socket is bound, as its broker takes its
 * first connection, or once its broker has answered on that connection. Set
 * before main; read by the thread that makes or serves the broker. */
static int stop_at_bind;
static int stop_at_broker;
static int stop_at_port;
/* The broker's first connection while stop_at_port waits for its answer. */
static int port_connection = -1;

static void sleep_us(long us) {
    const struct timespec delay = {us / 1000000, (us % 1000000) * 1000};
    nanosleep(&delay, NULL);
}

/* Stops the whole process (SIGSTOP stops every thread) after a delay. */
static void* stop_later(void* microseconds) {
    sleep_us((long)(intptr_t)microseconds);
    kill(getpid(), SIGSTOP);
    return NULL;
}

/* The process's executable is named "Keymoxd". */
static int is_keymoxd(void) {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    const char* name = strrchr(path, '/');
    return strcmp(name != NULL ? name + 1 : path, "Keymoxd") == 0;
}

/* Appends this process's id to the list; its number there (from 1), 0 when
 * there is no list. */
static long note_start(const char* list) {
    const int fd = open(list, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    char line[kListLineLength + 1];
    snprintf(line, sizeof line, "%*d\n", kListLineLength - 1, (int)getpid());
    long number = 0;
    /* An appending write lands whole at the end: where it ended tells how
     * many lines came before. */
    if (write(fd, line, kListLineLength) == kListLineLength)
        number = (long)lseek(fd, 0, SEEK_CUR) / kListLineLength;
    close(fd);
    return number;
}

__attribute__((constructor)) static void stopper_start(void) {
    const char* list = getenv("KEYMOX_STOP_LIST");
    if (list == NULL || !is_keymoxd())
        return;
    const long number = note_start(list);
    const char* run = getenv("KEYMOX_STOP_RUN");
    const char* at = getenv("KEYMOX_STOP_AT");
    if (number == 0 || run == NULL || at == NULL || atol(run) != number)
        return;
    if (strcmp(at, "start") == 0)
        raise(SIGSTOP);
    else if (strcmp(at, "bind") == 0)
        stop_at_bind = 1;
    else if (strcmp(at, "broker") == 0)
        stop_at_broker = 1;
    else if (strcmp(at, "port") == 0)
        stop_at_port = 1;
    else if (strncmp(at, "after:", 6) == 0) {
        pthread_t thread;
        if (pthread_create(&thread, NULL, stop_later, (void*)(intptr_t)atol(at + 6)) == 0)
            pthread_detach(thread);
    }
}

/* The socket is bound to a path ending in "broker.<our pid>". */
static int is_broker(int fd) {
    struct sockaddr_un addr;
    socklen_t length = sizeof addr;
    memset(&addr, 0, sizeof addr);
    if (getsockname(fd, (struct sockaddr*)&addr, &length) != 0 || addr.sun_family != AF_UNIX)
        return 0;
    char suffix[32];
    snprintf(suffix, sizeof suffix, "broker.%d", (int)getpid());
    const size_t path_length = strnlen(addr.sun_path, sizeof addr.sun_path);
    const size_t suffix_length = strlen(suffix);
    return path_length >= suffix_length &&
           memcmp(addr.sun_path + path_length - suffix_length, suffix, suffix_length) == 0;
}

/* The broker's socket is bound under the runtime folder's lock. */
int bind(int fd, const struct sockaddr* addr, socklen_t length) {
    static bind_fn real_bind;
    if (real_bind == NULL)
        real_bind = (bind_fn)dlsym(RTLD_NEXT, "bind");
    const int result = real_bind(fd, addr, length);
    if (stop_at_bind && result == 0 && is_broker(fd)) {
        stop_at_bind = 0;
        raise(SIGSTOP);
    }
    return result;
}

/* The broker's thread takes each connection with accept4 once one waits. */
int accept4(int fd, struct sockaddr* addr, socklen_t* length, int flags) {
    static accept4_fn real_accept4;
    if (real_accept4 == NULL)
        real_accept4 = (accept4_fn)dlsym(RTLD_NEXT, "accept4");
    if (stop_at_broker && is_broker(fd)) {
        stop_at_broker = 0;
        raise(SIGSTOP);
    }
    const int connection = real_accept4(fd, addr, length, flags);
    if (stop_at_port && port_connection < 0 && connection >= 0 && is_broker(fd))
        port_connection = connection;
    return connection;
}

/* The broker answers a hand-over on the connection it came on. */
ssize_t sendmsg(int fd, const struct msghdr* message, int flags) {
    static sendmsg_fn real_sendmsg;
    if (real_sendmsg == NULL)
        real_sendmsg = (sendmsg_fn)dlsym(RTLD_NEXT, "sendmsg");
    const ssize_t sent = real_sendmsg(fd, message, flags);
    if (stop_at_port && fd == port_connection) {
        stop_at_port = 0;
        raise(SIGSTOP);
    }
    return sent;
}

/* Keymox (any process but Keymoxd) lags behind each process it starts, as on
 * a loaded machine: the new Keymoxd runs ahead of it. */
int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[]) {
    static posix_spawn_fn real_posix_spawn;
    if (real_posix_spawn == NULL)
        real_posix_spawn = (posix_spawn_fn)dlsym(RTLD_NEXT, "posix_spawn");
    const int result = real_posix_spawn(pid, path, actions, attributes, argv, envp);
    const char* lag = getenv("KEYMOX_SPAWN_LAG_US");
    if (result == 0 && lag != NULL && !is_keymoxd())
        sleep_us(atol(lag));
    return result;
}
