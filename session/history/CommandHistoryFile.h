#pragma once

#include <QByteArray>
#include <QStringList>

// The file the kept command history lives in: UTF-8, LF line ends, a first line that names the
// format, then one command a line, oldest first. A backslash, a line feed and a carriage return
// inside a command are written "\\", "\n" and "\r", so that any command is one record and reads
// back as it was written.
//
//     #rd-command-history 1
//     ls -l /system/bin
//     echo one\ntwo
namespace historyfile {

// The first line, written always; read back it is skipped (only as the first line).
inline constexpr char kHeader[] = "#rd-command-history 1";

// The whole file for `commands`, oldest first.
[[nodiscard]] QByteArray encode(const QStringList& commands);

// The commands a file holds, in its order. Whatever cannot be one of them is left out and the
// rest is read: a line that is not UTF-8, holds a NUL or an unknown escape, is empty or blank, or
// is longer than `longest` characters. A line may end in CR LF (a file copied from Windows);
// blanks around a command are dropped. Repeats are returned as they stand.
[[nodiscard]] QStringList decode(const QByteArray& bytes, int longest);

} // namespace historyfile
