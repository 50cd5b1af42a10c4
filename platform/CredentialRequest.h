#pragma once

#include <QObject>
#include <QString>

// One read, write or removal of a secret in the platform's per-user credential store. It
// answers through finished(), never before start() returns, and deletes itself afterwards.
// Each platform has its own implementation (CredentialRequestKeychain.cpp on Linux and macOS,
// CredentialRequestWin.cpp on Windows); CCredentialStore only sees this face.
class CredentialRequest : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Read, Write, Remove };
    enum class Outcome { Done, NotFound, Failed };

    // strText is what a write stores; reads and removals ignore it.
    static CredentialRequest* create(Kind kind, const QString& strService, const QString& strKey,
                                     const QString& strText = QString());

    virtual void start() = 0;

    [[nodiscard]] Kind kind() const { return requestKind; }
    [[nodiscard]] Outcome outcome() const { return result; }
    // What a read found; for a write, what was written.
    [[nodiscard]] QString text() const { return secret; }
    [[nodiscard]] QString errorText() const { return error; }

signals:
    void finished(CredentialRequest* request);

protected:
    CredentialRequest(Kind kind, QString strService, QString strKey, QString strText);
    void finish(Outcome outcome, const QString& strText, const QString& strError);

    const Kind requestKind;
    const QString service;
    const QString key;
    QString secret;

private:
    Outcome result = Outcome::Failed;
    QString error;
};
