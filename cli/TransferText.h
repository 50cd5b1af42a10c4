#pragma once

#include "cli/BoxResult.h"

#include <QString>

// What rd-exec says of a file it copies, on standard error.

// How a transfer ended, on one line: "pulled /data/x -> out/x: 4.00 MiB (4194304 bytes) in 2.1 s,
// MD5 <sum>", "pull /data/x -> out/x failed: <why>", "... cancelled", "... not started".
[[nodiscard]] QString transferOutcomeText(const TransferOutcome& transfer);

// A running transfer for a line redrawn in place, at most columns - 1 columns wide: both paths,
// the bytes done out of all, the share, the rate and the time left. Where it does not fit, the
// paths are shortened first (their end kept: the file's name), then the time left goes, then the
// line is cut.
[[nodiscard]] QString transferProgressText(const TransferJob& job, qint64 done, qint64 total, double bytesPerSecond,
                                           qint64 msLeft, int columns);
