#include "cli/ExitCodes.h"

namespace {
struct CodeText {
    ExitCode code;
    const char* word;
    const char* meaning;
};

constexpr CodeText kCodes[] = {
    {ExitCode::Ok, "ok", "every command answered (what a command printed is not judged)"},
    {ExitCode::OutputFailed, "log-not-written", "a log file or the --out folder could not be written"},
    {ExitCode::Usage, "usage", "bad options or targets file, no password, a target that names no box"},
    {ExitCode::PortTaken, "port-taken", "the console's UDP port is taken (the console is running)"},
    {ExitCode::CloudUnreachable, "cloud-unreachable", "the cloud did not answer the login"},
    {ExitCode::LoginRefused, "login-refused", "the cloud refused the login"},
    {ExitCode::BoxSilent, "silent", "the box did not answer the connection test"},
    {ExitCode::CommandUnanswered, "unanswered", "the box stopped answering while commands ran"},
    {ExitCode::MixedFailures, "mixed", "fleet: boxes failed in different ways (see the summary)"},
    {ExitCode::Interrupted, "interrupted", "interrupted (Ctrl+C)"},
};
} // namespace

QString outcomeWord(ExitCode code)
{
    for (const CodeText& c : kCodes) {
        if (c.code == code)
            return QString::fromLatin1(c.word);
    }
    return QString::number(toInt(code));
}

ExitCode fleetExitCode(const QVector<ExitCode>& boxCodes, bool interrupted)
{
    if (interrupted)
        return ExitCode::Interrupted;
    ExitCode failure = ExitCode::Ok;
    for (ExitCode code : boxCodes) {
        if (code == ExitCode::Ok)
            continue;
        if (failure != ExitCode::Ok && failure != code)
            return ExitCode::MixedFailures;
        failure = code;
    }
    return failure;
}

QString exitCodeTable()
{
    QString text;
    for (const CodeText& c : kCodes)
        text += QStringLiteral("  %1  %2\n").arg(toInt(c.code), 3).arg(QString::fromLatin1(c.meaning));
    return text;
}
