#pragma once

#include "sim/SandboxConfig.h"

#include <QStringList>

// The command line of rd-sandbox, applied over the built-in defaults and the configuration file.
struct SandboxOptions {
    enum class Mode { Run, HashPassword, Help, Version };

    Mode mode = Mode::Run;
    bool verbose = false;
    QString helpText;
    SandboxConfig config;

    // Parses the arguments (program name first), reads the configuration file when one is
    // named, then applies the other options over it. Returns false with a reason.
    [[nodiscard]] bool parse(const QStringList& arguments, QString* error);
};
