#pragma once

#include <QString>

class FileTransfer;

// The text of a transfer's row: while it runs, both paths and its progress (bytes, rate, time
// left); at the end, its outcome with both paths, the size and the MD5.
[[nodiscard]] QString transferRowText(const FileTransfer& transfer);
// How a finished transfer ended, in one line: "已拉取 <subject>", "推送失败：<why>", "已取消拉取
// <subject>"; `subject` names the file (its paths in the row, its name in a tip). Empty while it runs.
[[nodiscard]] QString transferOutcomeText(const FileTransfer& transfer, const QString& subject);
// "812 B", "3.0 KiB", "1.5 MiB", "2.25 GiB".
[[nodiscard]] QString readableBytes(double bytes);
