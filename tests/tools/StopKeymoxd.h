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
 *     "bind"   as its port broker's socket appears in the runtime folder
 *              (bound, not yet listening): the broker sets up its socket under
 *              the runtime folder's lock, which the stopped process then keeps
 *              from everybody else;
 *     "broker" as its port broker (listening on a socket whose path ends in
 *              "broker.<its pid>") takes its first connection: the first
 *              hand-over has connected and sent its request, and never gets
 *              an answer;
 *     "port"   right after its broker has answered the first hand-over: it
 *              holds the port, and the port set-up command waits in the
 *              channel;
 *     "after:N" N microseconds after it started (before its main), wherever
 *              it then is: a point of its start chosen at random by the
 *              caller.
 * KEYMOX_SPAWN_LAG_US: Keymox sleeps this many microseconds after each
 * process it starts, as when a loaded machine gives it no time: the new
 * Keymoxd runs ahead of it (its broker may take the runtime folder's lock
 * before Keymox makes its own objects). */

enum { kListLineLength = 11 };
