// quarnel-calc as a function: the whole command line, run in-process, with
// its output on the streams given. The program's main and the fuzz target of
// the command line both call it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace quarnel {

// Exit statuses of quarnel-calc.
inline constexpr int kCalcListed = 0;
inline constexpr int kCalcNotListed = 1;
inline constexpr int kCalcUsageError = 2;
inline constexpr int kCalcCheckFailed = 3;
inline constexpr int kCalcNetlistNotWritten = 4;
inline constexpr int kCalcOutputNotWritten = 5;

// The largest N of --sweep.
inline constexpr int kCalcMaxSweepPoints = 1000000;

// Runs quarnel-calc with `args`, the arguments after the program name.
// What the program prints on stdout goes to `out`, what it prints on stderr
// to `err`; --spice and --touchstone write their files themselves. Returns
// the exit status.
int RunCalcCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The same for main's argc and argv.
int RunCalcCommand(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

// `text` with every byte that could steer a terminal shown as \xNN: the C0
// and C1 control characters, DEL, and bytes that are not UTF-8.
std::string PrintableText(const std::string& text);

}  // namespace quarnel
