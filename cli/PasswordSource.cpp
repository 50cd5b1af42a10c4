/*
 * Fetches the password from the one source the options name and reports a failure as text in
 * `error`. A file and standard input both go through firstLine, with echo switched off around the
 * read when standard input is a terminal. The credential store is consulted only after the user
 * asked for has been matched with the remembered one.
 */
#include "cli/PasswordSource.h"

#include "platform/AppIdentity.h"
#include "platform/CredentialStore.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// While it lives, what is typed on the terminal at standard input is not shown; a prompt on
// standard error says what is read. Does nothing when standard input is a pipe or a file.
class HiddenTyping
{
public:
    HiddenTyping()
    {
#ifdef Q_OS_WIN
        input = GetStdHandle(STD_INPUT_HANDLE);
        // GetConsoleMode also fills `saved`, which the destructor puts back. It fails for a
        // character device that is not a console, and `active` then stays false, so neither prompt
        // nor restore happens.
        if (GetFileType(input) == FILE_TYPE_CHAR && GetConsoleMode(input, &saved))
            active = SetConsoleMode(input, saved & ~DWORD(ENABLE_ECHO_INPUT)) != 0;
#else
        if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios quiet = saved;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // TCSAFLUSH drops input that was typed but not yet read, so the line read afterwards
            // begins after echo went off. Only a successful change sets `active`.
            active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
#endif
        if (active) {
            std::fputs(QCoreApplication::translate("PasswordSource", "Password: ").toUtf8().constData(), stderr);
            std::fflush(stderr);
        }
    }
    ~HiddenTyping()
    {
        if (!active)
            return;
#ifdef Q_OS_WIN
        SetConsoleMode(input, saved);
#else
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
#endif
        std::fputs("\n", stderr); // the line end the user typed was not shown
        std::fflush(stderr);
    }
    // A copy would restore the terminal and print the line end a second time.
    HiddenTyping(const HiddenTyping&) = delete;
    HiddenTyping& operator=(const HiddenTyping&) = delete;

private:
    bool active = false;
#ifdef Q_OS_WIN
    HANDLE input = nullptr;
    DWORD saved = 0;
#else
    termios saved = {};
#endif
};

} // namespace

namespace password_source {

QString firstLine(QIODevice& in)
{
    // Reads at most 64 KiB, so a longer line is cut there. LF goes before CR: "abc\r\n" becomes
    // "abc\r", then "abc". Blanks are kept, since they may belong to the password, and empty input
    // gives an empty string.
    QByteArray line = in.readLine(64 * 1024);
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

bool obtain(const ExecOptions& options, QString* password, QString* error)
{
    switch (options.passwordSource) {
    case ExecOptions::PasswordSource::File: {
        QFile file(options.passwordFile);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("--password-file %1: %2").arg(options.passwordFile, file.errorString());
            return false;
        }
        *password = firstLine(file);
        return true;
    }
    case ExecOptions::PasswordSource::Stdin: {
        // Must live until the line is read: its destructor turns echo back on at each return from
        // this case, also when opening fails.
        const HiddenTyping hidden;
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            *error = QCoreApplication::translate("PasswordSource", "--password-stdin: standard input cannot be read");
            return false;
        }
        *password = firstLine(in);
        return true;
    }
    case ExecOptions::PasswordSource::Stored:
        break;
    }
    // The store below is opened by service name, without a user name, so this comparison is what
    // ties its entry to `options.user`. An empty remembered name is refused even if the option is
    // empty as well.
    const QString remembered = rememberedUserName();
    if (remembered.isEmpty() || remembered != options.user) {
        *error = (remembered.isEmpty()
                      ? QCoreApplication::translate("PasswordSource",
                                                    "no password for %1: the console remembers no user; use --password-file or --password-stdin")
                      : QCoreApplication::translate("PasswordSource",
                                                    "no password for %1: the console remembers another user; use --password-file or --password-stdin"))
                     .arg(options.user);
        return false;
    }
    CCredentialStore store(credentialServiceName());
    // An empty stored password is treated like an entry that could not be loaded.
    if (!store.load() || store.password().isEmpty()) {
        *error = QCoreApplication::translate("PasswordSource", "no password for %1 in the credential store; use --password-file or --password-stdin")
                     .arg(options.user);
        return false;
    }
    *password = store.password();
    return true;
}

} // namespace password_source
