#define _GNU_SOURCE
#include "StopKeymoxd.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

typedef int (*accept4_fn)(int, struct sockaddr*, socklen_t*, int);

/* This process stops as its broker takes its first connection. */
static int stop_at_broker;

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
    else if (strcmp(at, "broker") == 0)
        stop_at_broker = 1;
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

/* The broker's thread takes each connection with accept4 once one waits. */
int accept4(int fd, struct sockaddr* addr, socklen_t* length, int flags) {
    static accept4_fn real_accept4;
    if (real_accept4 == NULL)
        real_accept4 = (accept4_fn)dlsym(RTLD_NEXT, "accept4");
    if (stop_at_broker && is_broker(fd)) {
        stop_at_broker = 0;
        raise(SIGSTOP);
    }
    return real_accept4(fd, addr, length, flags);
}
