#pragma once

#include <QtGlobal>

// The peak resident memory of this process from a starting point on, as the kernel
// counts it (VmHWM, reset through /proc/self/clear_refs). A test program using it runs
// with a small AddressSanitizer quarantine (PeakMemory.cpp).
class PeakMemory {
public:
    // Resets the peak to the current resident size.
    PeakMemory();

    // Whether the kernel let the peak be reset; without it the peak is the process's.
    bool Reset() const { return m_reset; }
    // The peak since construction, in MiB.
    qint64 PeakMiB() const;
    // The resident size when constructed, in MiB.
    qint64 StartMiB() const { return m_startMiB; }

private:
    static qint64 StatusMiB(const char* field);

    bool m_reset = false;
    qint64 m_startMiB = 0;
};
