#pragma once

#include <QString>

// A span of whole seconds as minutes and seconds, "m:ss" ("0:07", "12:00", "75:03"): how the
// console and rd-exec show time elapsed and time left. The caller rounds (up for time left, so
// that "0:00" means done; down for time elapsed).
[[nodiscard]] QString clockText(qint64 seconds);
