#pragma once

#include <QtGlobal>

// The waits of a device session in real time, or divided by `speedUp` so that a test can run
// the same sequence of events in a fraction of the time.
struct SessionTiming {
    // The shortest wait the real pace gives a box to answer a connection test (one expiry on the
    // direct route).
    static constexpr int kRealAttemptWaitMs = 2000;

    int speedUp = 1;

    [[nodiscard]] int scaled(int ms) const { return speedUp > 1 ? qMax(1, ms / speedUp) : ms; }

    // How many expiries of `intervalMs` an attempt's connection test waits for its answer,
    // `expiries` at the real pace. A sped-up run never gives the box less time than the real
    // pace's shortest wait: on a loaded machine a box (or a sandbox process) answers a few
    // hundred milliseconds late, which is no silence.
    [[nodiscard]] int attemptExpiries(int expiries, int intervalMs) const
    {
        if (speedUp <= 1 || intervalMs <= 0)
            return expiries;
        return qMax(expiries, (kRealAttemptWaitMs + intervalMs - 1) / intervalMs);
    }
};
