/*
 * Turns exit codes into text and folds the codes of many boxes into one. A single table pairs a
 * code with its fixed word and its translatable meaning; the word lookup and the help table both
 * read it, so they cannot drift apart. Stops get names of their own, and a stop outranks whatever
 * the boxes reported.
 */
#include "cli/ExitCodes.h"

#include <QCoreApplication>

namespace {
struct CodeText {
    ExitCode code;
    const char* word;
    const char* meaning; // translated when printed
};

// Rows appear in the help table in this order. QT_TRANSLATE_NOOP only marks the text for
// extraction and leaves the English in place; exitCodeTable looks the translation up later, and
// its "ExitCodes" context has to match the one used here.
constexpr CodeText kCodes[] = {
    {ExitCode::Ok, "ok", QT_TRANSLATE_NOOP("ExitCodes", "every command answered, every file copied (what a command printed is not judged)")},
    {ExitCode::OutputFailed, "log-not-written", QT_TRANSLATE_NOOP("ExitCodes", "a log file or the --out folder could not be written")},
    {ExitCode::Usage, "usage", QT_TRANSLATE_NOOP("ExitCodes", "bad options or targets file, no password, a target that names no box")},
    {ExitCode::PortTaken, "port-taken", QT_TRANSLATE_NOOP("ExitCodes", "the console's UDP port is taken (the console is running)")},
    {ExitCode::CloudUnreachable, "cloud-unreachable", QT_TRANSLATE_NOOP("ExitCodes", "the cloud did not answer the login")},
    {ExitCode::LoginRefused, "login-refused", QT_TRANSLATE_NOOP("ExitCodes", "the cloud refused the login")},
    {ExitCode::BoxSilent, "silent", QT_TRANSLATE_NOOP("ExitCodes", "the box did not answer the connection test")},
    {ExitCode::CommandUnanswered, "unanswered", QT_TRANSLATE_NOOP("ExitCodes", "the box stopped answering while commands ran or files were copied")},
    {ExitCode::MixedFailures, "mixed", QT_TRANSLATE_NOOP("ExitCodes", "fleet: boxes failed in different ways (see the summary)")},
    {ExitCode::ConsoleClosed, "console-closed", QT_TRANSLATE_NOOP("ExitCodes", "the console whose port the run went through closed")},
    {ExitCode::TransferFailed, "transfer-failed", QT_TRANSLATE_NOOP("ExitCodes", "a file could not be copied or verified; the box's commands were not sent")},
    {ExitCode::HungUp, "hung-up", QT_TRANSLATE_NOOP("ExitCodes", "stopped: the terminal went away (SIGHUP)")},
    {ExitCode::Interrupted, "interrupted", QT_TRANSLATE_NOOP("ExitCodes", "interrupted (Ctrl+C)")},
    {ExitCode::Terminated, "terminated", QT_TRANSLATE_NOOP("ExitCodes", "stopped by a termination request (SIGTERM)")},
};
} // namespace

QString outcomeWord(ExitCode code)
{
    for (const CodeText& c : kCodes) {
        if (c.code == code)
            return QString::fromLatin1(c.word);
    }
    // A code without a row comes out as its number, so a missing row still gives a usable word.
    return QString::number(toInt(code));
}

QString stopName(ExitCode stop)
{
    switch (stop) {
    case ExitCode::HungUp:
        return QStringLiteral("SIGHUP");
    case ExitCode::Terminated:
        return QStringLiteral("SIGTERM");
    case ExitCode::ConsoleClosed:
        return QCoreApplication::translate("ExitCodes", "the console closing");
    // Also takes codes that are no stop at all, Ok included, so callers check isStop first.
    default:
        return QStringLiteral("Ctrl+C");
    }
}

ExitCode fleetExitCode(const QVector<ExitCode>& boxCodes, ExitCode stoppedBy)
{
    // Checked before the boxes: codes 6 and 4 with Interrupted give 130, not 8.
    if (isStop(stoppedBy))
        return stoppedBy;
    ExitCode failure = ExitCode::Ok;
    for (ExitCode code : boxCodes) {
        if (code == ExitCode::Ok)
            continue;
        // The second distinct failure settles it: 0, 6, 6 ends as 6, while 0, 6, 4 returns 8 at
        // the third code.
        if (failure != ExitCode::Ok && failure != code)
            return ExitCode::MixedFailures;
        failure = code;
    }
    // Still Ok when the list is empty.
    return failure;
}

QString exitCodeTable()
{
    QString text;
    // The number is padded to three places, so 0 and 143 line up. The meaning is translated on
    // each call, so the translator must be installed before this runs.
    for (const CodeText& c : kCodes)
        text += QStringLiteral("  %1  %2\n").arg(toInt(c.code), 3).arg(QCoreApplication::translate("ExitCodes", c.meaning));
    return text;
}
