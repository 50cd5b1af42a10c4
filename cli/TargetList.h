#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// The boxes of a fleet, read from a targets file: one target a line; "#" starts a comment
// (a target never holds one); blank lines are skipped. A line with blanks inside its target is
// an error, so that a stray word never turns into a box nobody meant.
struct TargetList {
    Q_DECLARE_TR_FUNCTIONS(TargetList)

public:
    QStringList targets;
    QVector<int> lines; // the line of each target in the file, from 1

    // Parses the file's text. False with "<line>: <reason>" for the first bad line, or when the
    // file names no target at all.
    [[nodiscard]] bool parse(const QByteArray& text, QString* error);
    // Reads and parses the file ("-": standard input); false with a reason.
    [[nodiscard]] bool read(const QString& path, QString* error);
};

// The log file name of a box: the target with ":" replaced by "-" (as the console's own file
// names have it) and ".log" added. Whatever else could leave the --out folder, hide the file or
// be refused by Windows ("/", "\", "..", a leading dot, control characters, * ? " < > |) becomes
// "_"; a name Windows takes for a device (CON, NUL, COM1 ...) gets "_" in front. A name already
// in `used` (whatever its case) gets "-2", "-3" ... before ".log"; the name returned is added.
[[nodiscard]] QString logFileName(const QString& target, QSet<QString>& used);
// The folder of a box under a fleet's --to for its pulled files: the same name without ".log"
// (a MAC address 02:4D:56:01:02:03 gives 02-4D-56-01-02-03), a trailing dot made "_".
[[nodiscard]] QString transferFolderName(const QString& target, QSet<QString>& used);
