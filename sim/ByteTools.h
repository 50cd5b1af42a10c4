#pragma once

#include "sim/ToolContext.h"

#include <QStringList>

// The byte tools of a box, binary-safe and with the wording of toybox/busybox: printf, base64
// (also -d), od -An -tx1 [-v], dd, md5sum and wc. They read their standard input or the
// box's files and write bytes; nothing reaches the host.
class ByteTools {
public:
    [[nodiscard]] static bool has(const QString& name);
    // Runs tool `name` with its operands; returns the exit status.
    static int run(const QString& name, const QStringList& args, const ToolContext& context);
};
