#include "cli/PasswordSource.h"

#include "app/AppIdentity.h"
#include "app/CredentialStore.h"

#include <QFile>

#include <cstdio>

namespace password_source {

QString firstLine(QIODevice& in)
{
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
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            *error = QStringLiteral("--password-stdin: standard input cannot be read");
            return false;
        }
        *password = firstLine(in);
        return true;
    }
    case ExecOptions::PasswordSource::Stored:
        break;
    }
    const QString remembered = rememberedUserName();
    if (remembered.isEmpty() || remembered != options.user) {
        *error = QStringLiteral("no password for %1: the console remembers %2; use --password-file or --password-stdin")
                     .arg(options.user, remembered.isEmpty() ? QStringLiteral("no user") : QStringLiteral("another user"));
        return false;
    }
    CCredentialStore store(credentialServiceName());
    if (!store.load() || store.password().isEmpty()) {
        *error = QStringLiteral("no password for %1 in the credential store; use --password-file or --password-stdin")
                     .arg(options.user);
        return false;
    }
    *password = store.password();
    return true;
}

} // namespace password_source
