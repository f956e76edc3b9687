#pragma once
#include <QtGlobal>

// What /proc says about a process: the figures the memory and idle-CPU benchmarks report.
namespace ProcStats {

struct Memory {
    qint64 rssKib = -1;  // VmRSS: resident now
    qint64 hwmKib = -1;  // VmHWM: the highest resident size so far
};

Memory memory(qint64 pid);
// The process and every process below it, summed: a program may run its work in children.
Memory treeMemory(qint64 pid);
// utime + stime in milliseconds (the kernel counts in clock ticks, usually 10 ms).
qint64 cpuMs(qint64 pid);
// This process's CPU time in milliseconds, all its threads (also those that ended), to the
// nanosecond: a benchmark that runs the program in its own process measures idle figures
// far below one clock tick with it.
double ownCpuMs();

}  // namespace ProcStats
