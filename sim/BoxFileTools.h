#pragma once

#include "sim/ToolContext.h"

#include <QStringList>

// The box's commands that look at files or change the tree, with the wording of
// toybox/busybox: test and [, stat -c, mv, rm, touch, mkdir, and the sandbox tool mkrandom.
class BoxFileTools {
public:
    [[nodiscard]] static bool has(const QString& name);
    // Runs command `name` with its operands; returns the exit status.
    static int run(const QString& name, const QStringList& args, const ToolContext& context);
};
