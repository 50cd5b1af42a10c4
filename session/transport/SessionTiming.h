#pragma once

#include <QtGlobal>

// The waits of a device session in real time, or divided by `speedUp` so that a test can run
// the same sequence of events in a fraction of the time.
struct SessionTiming {
    int speedUp = 1;

    [[nodiscard]] int scaled(int ms) const { return speedUp > 1 ? qMax(1, ms / speedUp) : ms; }
};
