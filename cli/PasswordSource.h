#pragma once

#include "cli/ExecOptions.h"

#include <QString>

class QIODevice;

// Where rd-exec's password comes from, never from an option value (it would show in the process
// list) and never written anywhere: the first line of a file or of standard input, or the
// console's credential store entry when the user is the one the console remembers.
namespace password_source {

// The first line of `in`, without its line end (LF or CRLF).
[[nodiscard]] QString firstLine(QIODevice& in);

// The password for `options.user`; false with a reason (which never holds the password).
[[nodiscard]] bool obtain(const ExecOptions& options, QString* password, QString* error);

} // namespace password_source
