/*
 * Maps one request onto one QtKeychain job: start() picks the job class by kind, and the job's
 * finished signal is turned into finish() with one of three outcomes. create() gives callers this
 * implementation behind the base class.
 */
#include "platform/CredentialRequest.h"

#include <qt5keychain/keychain.h>

namespace {

// QtKeychain: Secret Service on Linux, the Keychain on macOS.
class KeychainRequest final : public CredentialRequest
{
public:
    using CredentialRequest::CredentialRequest;

    void start() override
    {
        QKeychain::Job* job = nullptr;
        switch (requestKind) {
        case Kind::Read:
            job = new QKeychain::ReadPasswordJob(service);
            break;
        case Kind::Write: {
            auto* write = new QKeychain::WritePasswordJob(service);
            write->setTextData(secret);
            job = write;
            break;
        }
        case Kind::Remove:
            job = new QKeychain::DeletePasswordJob(service);
            break;
        }
        job->setKey(key);
        job->setInsecureFallback(false); // never a clear-text copy
        job->setAutoDelete(true);
        // With this as the context object, the connection ends if the request is destroyed first,
        // so the lambda cannot run on a dead request.
        connect(job, &QKeychain::Job::finished, this, [this](QKeychain::Job* done) {
            // A write reports back the text it was given; a read replaces it with what the job
            // found.
            QString text = secret;
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                text = read->textData();
            if (done->error() == QKeychain::NoError)
                finish(Outcome::Done, text, QString());
            else if (done->error() == QKeychain::EntryNotFound)
                finish(Outcome::NotFound, QString(), QString());
            else
                finish(Outcome::Failed, QString(), done->errorString());
        });
        job->start();
    }
};

} // namespace

CredentialRequest* CredentialRequest::create(Kind kind, const QString& strService, const QString& strKey,
                                             const QString& strText)
{
    return new KeychainRequest(kind, strService, strKey, strText);
}
