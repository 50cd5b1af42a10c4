#pragma once

#include <QString>
#include <QStringList>

struct Endpoints;

// The console's own command line, for tests and the sandbox only: "--console-port N" (0: any
// free port) and "--ports SPEC" (util/PortsSpec.h) put it beside another console or sandbox on
// this machine, as rd-exec's options of the same names do. Other arguments (Qt's own, such as
// -platform) are left alone. False with a one-line reason for a bad value.
[[nodiscard]] bool applyConsoleOptions(const QStringList& arguments, Endpoints& e, QString* error);
