/*
 * Runs one read, write or removal against the Windows Credential Manager. start() only queues
 * run(), which builds the target name, makes one blocking credential call and ends in finish().
 * Reads and removals keep ERROR_NOT_FOUND apart from real failures, whose codes systemMessage()
 * turns into readable text.
 */
#include "platform/CredentialRequest.h"

#include <QByteArray>
#include <QMetaObject>

#include <windows.h>
#include <wincred.h>

namespace {

QString systemMessage(DWORD code)
{
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
    // through this argument, hence the cast of a pointer to the pointer; LocalFree() must release
    // it. A length of 0 means there is no text, and the code number is shown instead.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, int(length)).trimmed()
                          : QStringLiteral("error %1").arg(code);
    LocalFree(buffer);
    return text;
}

// The Windows Credential Manager: a generic credential of this user on this computer, named
// "<service>/<key>", the secret as UTF-8. The calls are quick and local, so the request runs
// them when the event loop comes back and answers at once.
class WinCredRequest final : public CredentialRequest
{
public:
    using CredentialRequest::CredentialRequest;

    void start() override
    {
        // Queued so that finished() cannot fire inside start(); the call is dropped if the request
        // is destroyed before the event loop delivers it.
        QMetaObject::invokeMethod(this, [this] { run(); }, Qt::QueuedConnection);
    }

private:
    void run()
    {
        const std::wstring target = (service + QLatin1Char('/') + key).toStdWString();
        switch (requestKind) {
        case Kind::Read: {
            PCREDENTIALW found = nullptr;
            if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found)) {
                const DWORD code = GetLastError();
                if (code == ERROR_NOT_FOUND)
                    finish(Outcome::NotFound, QString(), QString());
                else
                    finish(Outcome::Failed, QString(), systemMessage(code));
                return;
            }
            // The blob need not end in a null, so its size bounds the conversion, and the copy
            // must exist before the buffer is wiped and freed.
            const QString text = QString::fromUtf8(reinterpret_cast<const char*>(found->CredentialBlob),
                                                   int(found->CredentialBlobSize));
            SecureZeroMemory(found->CredentialBlob, found->CredentialBlobSize);
            CredFree(found);
            finish(Outcome::Done, text, QString());
            return;
        }
        case Kind::Write: {
            // credential only points into blob, user and target, so all three must live until
            // CredWriteW() returns.
            QByteArray blob = secret.toUtf8();
            std::wstring user = key.toStdWString();
            CREDENTIALW credential = {};
            credential.Type = CRED_TYPE_GENERIC;
            credential.TargetName = const_cast<wchar_t*>(target.c_str());
            credential.UserName = user.data();
            credential.CredentialBlobSize = DWORD(blob.size());
            credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
            credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
            const bool written = CredWriteW(&credential, 0);
            // Fetched before later calls can overwrite it; used only when the write failed.
            const DWORD code = GetLastError();
            SecureZeroMemory(blob.data(), size_t(blob.size()));
            if (written)
                finish(Outcome::Done, secret, QString());
            else
                finish(Outcome::Failed, QString(), systemMessage(code));
            return;
        }
        case Kind::Remove:
            if (CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0))
                finish(Outcome::Done, QString(), QString());
            else if (GetLastError() == ERROR_NOT_FOUND)
                finish(Outcome::NotFound, QString(), QString());
            else
                finish(Outcome::Failed, QString(), systemMessage(GetLastError()));
            return;
        }
    }
};

} // namespace

CredentialRequest* CredentialRequest::create(Kind kind, const QString& strService, const QString& strKey,
                                             const QString& strText)
{
    return new WinCredRequest(kind, strService, strKey, strText);
}
