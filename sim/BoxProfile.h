#pragma once

#include "sim/VirtualFileSystem.h"

#include <QStringList>

// What a box's shell has and what it may write: tools it lacks (they answer "not found"),
// folders mounted read-only, and the free space for the bytes its commands write.
struct BoxProfile {
    QStringList missingTools;
    QStringList readOnlyDirs; // absolute, normalised
    qint64 diskBytes = VirtualFileSystem::kDefaultCapacity;

    static constexpr qint64 kMaxDiskBytes = qint64(1) << 30;
};
