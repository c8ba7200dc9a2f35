#pragma once
/* keymox_stop_keymoxd: an LD_PRELOAD library that makes one chosen Keymoxd
 * hang (stopped by SIGSTOP, as a process stuck on a failing adapter looks to
 * others) at a chosen moment, and lists every Keymoxd started.
 *
 * Use, preloaded into Keymox (which hands it on to each Keymoxd it starts):
 *     LD_PRELOAD="/path/libkeymox_ioctl_recorder.so /path/libkeymox_stop_keymoxd.so"
 *     KEYMOX_STOP_LIST=/tmp/x/keymoxd.list KEYMOX_STOP_RUN=2 KEYMOX_STOP_AT=broker Keymox
 *
 * Only a process whose executable is named "Keymoxd" takes part; any other
 * one (Keymox itself) runs untouched.
 *
 * KEYMOX_STOP_LIST: each Keymoxd appends its process id to this file before
 * its main runs, as one line of kListLineLength characters (the id
 * right-aligned, then a line feed); line n (from 1) is the nth Keymoxd
 * started, and that number is the one KEYMOX_STOP_RUN names.
 * KEYMOX_STOP_RUN: the number of the Keymoxd that stops (none when unset or 0).
 * KEYMOX_STOP_AT: when it stops:
 *     "start"  before its main runs;
 *     "broker" as its port broker (listening on a socket whose path ends in
 *              "broker.<its pid>") takes its first connection: the first
 *              hand-over has connected and sent its request, and never gets
 *              an answer. Not earlier: the broker sets up its socket under
 *              the runtime folder's lock, which a stopped process would keep
 *              from everybody else. */

enum { kListLineLength = 11 };
