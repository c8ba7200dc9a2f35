#pragma once
/* keymox_ioctl_recorder: an LD_PRELOAD library that records the modem-line ioctls
 * (TIOCMBIS, TIOCMBIC, TIOCMSET, TIOCMGET) of a process, with their times.
 *
 * Use:
 *     LD_PRELOAD=/path/libkeymox_ioctl_recorder.so KEYMOX_IOCTL_LOG=/tmp/x.log program
 * (for a program built with AddressSanitizer add ASAN_OPTIONS=verify_asan_link_order=0).
 *
 * On a pseudo-terminal, which has no modem lines, the four calls succeed on lines
 * kept by the recorder per terminal device; a terminal first met has RTS and DTR on,
 * as a real serial port has after open. On other descriptors the real call runs.
 * With KEYMOX_IOCTL_HANGUP_FAILS=1 a pseudo-terminal that has been hung up (its
 * master closed) refuses the calls with EIO, as a serial port that has gone (a USB
 * adapter unplugged) does; a refused call is not recorded.
 *
 * Log: each successful call becomes one line, in call order,
 *     <CLOCK_MONOTONIC ns> <pid> <fd> <request> <bits>
 * with request one of TIOCMBIS, TIOCMBIC, TIOCMSET, TIOCMGET and bits in decimal
 * (TIOCM_DTR 2, TIOCM_RTS 4): the argument for the first three, the lines read for
 * TIOCMGET. Lines are kept in memory and appended to the file when the process
 * exits (with KEYMOX_IOCTL_LOG_LIVE=1 also right after each call, for a test
 * that watches the lines while the program runs; this costs each call a write), and when it is
 * ended by one of SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
 * SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2 whose disposition was the default when the library loaded.
 * Several processes may share one file: each appends its own lines, told apart by the pid. A forked
 * child starts with no lines of its own. A process keeps at most 1048576 lines; later calls are not
 * recorded. */
