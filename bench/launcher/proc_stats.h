#pragma once
#include <QtGlobal>

// What /proc says about a process: the figures the memory and idle-CPU benchmarks report.
namespace ProcStats {

struct Memory {
    qint64 rssKib = -1;  // VmRSS: resident now
    qint64 hwmKib = -1;  // VmHWM: the highest resident size so far
};

Memory memory(qint64 pid);
// utime + stime in milliseconds (the kernel counts in clock ticks, usually 10 ms).
qint64 cpuMs(qint64 pid);

}  // namespace ProcStats
