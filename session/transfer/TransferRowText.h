#pragma once

#include <QString>

class FileTransfer;

// The text of a transfer's row: while it runs, both paths and its progress (bytes, rate, time
// left); at the end, its outcome with both paths, the size and the MD5.
[[nodiscard]] QString transferRowText(const FileTransfer& transfer);
// "812 B", "3.0 KiB", "1.5 MiB", "2.25 GiB".
[[nodiscard]] QString readableBytes(double bytes);
