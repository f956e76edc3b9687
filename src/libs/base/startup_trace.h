#pragma once

// Where start-up time goes, for bench/startup-breakdown: with VELMORA_STARTUP_TRACE set,
// each mark prints "startup-trace: <ms since main began> <what was done>" to standard
// error; the first also says how long the process ran before main (loading and relocating
// libraries, static constructors), at the resolution of a clock tick. Without the
// variable a mark costs one branch.
namespace StartupTrace {
void mark(const char *done);
}
