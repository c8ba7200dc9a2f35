#pragma once
// The keying server's command interpreter, the read event of the command
// channel: it takes all pending text, splits it into lines and carries out
// each line as a command, in order. Nothing is sent back.
//
// Commands (upper-case keywords; '#' separates fields; radio "1" is radio 1,
// any other text radio 2):
//   QUIT                              ends the program's message loop and the batch
//   SETUPCOMPORT#radio#descriptor#pin a serial port handed over through the broker
//   SETUPOMNIRIG#radio#version#pin    the rig's port bit (version "1", else 2)
//   SETUPLPT#radio#name#pin           a parallel-port pin (LPT1, LPT2, LPT3)
//   CLOSEPORT#radio                   closes the radio's port
//   STARTCW1#, STARTCW2#              fixed columns: speed 10-13, dash 14-17,
//                                     element gap 18-21, letter gap 22-25 (dots x 100),
//                                     thread priority from 26 on
//   STOPCW1, STOPCW2                  stops keying after the current element, then "(R"
//   SETSPEED1#, SETSPEED2#            speed in columns 11-14, for a radio that keys
//   CW_ON1, CW_ON2, CW_OFF1, CW_OFF2  switches the line by hand (tuning)
//
// STOPCW answers with the ready reply "(R" in the character buffer once the
// keying has ended and the line has been switched off. The SETUP commands and
// CLOSEPORT stop the radio's keying and switch its line off before the record
// changes or a port is let go.

#include "Utils/InterProcessCommunicationUnit.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TIPCProc {
public:
    // Runs on the channel's reader thread, one batch at a time.
    static void ReadEventProc(TIPCCustomMox& Sender);
};

// The lines of a text: each CR, LF or CR LF ends one; a last line needs no end.
std::vector<std::string> SplitLines(std::string_view text);

// Columns BeginPos to EndPos of S, counted from 1 (fewer at the end of S), with
// blanks and control characters removed at both ends.
std::string StrFromTo(std::string_view S, std::int32_t BeginPos, std::int32_t EndPos);
// StrFromTo as a decimal integer; 0 when it is empty, not a number or out of range.
std::int32_t StrToIntFromTo(std::string_view S, std::int32_t BeginPos, std::int32_t EndPos);

// Carries out one command line; false when the rest of the batch must not run.
bool ExecuteCommand(TIPCCustomMox& Sender, const std::string& Line);
