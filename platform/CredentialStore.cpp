#include "platform/CredentialStore.h"

#include "util/LogCategories.h"

#include <QEventLoop>
#include <QSettings>
#include <QTimer>
#include <qt5keychain/keychain.h>

#include <utility>

const QString CCredentialStore::kKey = QStringLiteral("password");

namespace {

struct JobOutcome {
    bool finished = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
};

// Runs one job to its end in a local event loop. A job that outlives the time-out deletes
// itself whenever it finishes; its result is then dropped.
JobOutcome runJob(QKeychain::Job* job, int timeoutMs)
{
    JobOutcome outcome;
    QEventLoop loop;
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&outcome, &loop](QKeychain::Job* done) {
        outcome.finished = true;
        outcome.error = done->error();
        outcome.errorText = done->errorString();
        if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
            outcome.text = read->textData();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!outcome.finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

QKeychain::Job* makeJob(const QString& service, const QString& password)
{
    QKeychain::Job* job = nullptr;
    if (password.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(service);
    } else {
        auto* write = new QKeychain::WritePasswordJob(service);
        write->setTextData(password);
        job = write;
    }
    job->setKey(CCredentialStore::kKey);
    job->setInsecureFallback(false); // never a clear-text copy
    return job;
}

bool succeeded(const JobOutcome& outcome)
{
    // Removing what is not there leaves the store as wanted.
    return outcome.finished
           && (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound);
}

} // namespace

CCredentialStore::CCredentialStore(QString strService, QObject* parent)
    : QObject(parent), serviceName(std::move(strService))
{
}

CCredentialStore::~CCredentialStore()
{
    flush();
}

bool CCredentialStore::load(int nTimeoutMs)
{
    auto* job = new QKeychain::ReadPasswordJob(serviceName);
    job->setKey(kKey);
    job->setInsecureFallback(false);
    const JobOutcome outcome = runJob(job, nTimeoutMs);
    if (!outcome.finished) {
        reportUnavailable(QStringLiteral("no answer within %1 ms").arg(nTimeoutMs));
        return false;
    }
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
        reportUnavailable(outcome.errorText);
        return false;
    }
    storeAvailable = true;
    storedPassword = outcome.text;
    if (rememberedPassword != storedPassword) {
        rememberedPassword = storedPassword;
        emit passwordChanged();
    }
    return true;
}

void CCredentialStore::migrateClearTextPassword(QSettings& settings, int nTimeoutMs)
{
    const QString key = QStringLiteral("Destination/") + kKey;
    if (!settings.contains(key))
        return;
    const QString clearText = settings.value(key).toString();
    if (storeAvailable && storedPassword.isEmpty() && !clearText.isEmpty()) {
        if (!succeeded(runJob(makeJob(serviceName, clearText), nTimeoutMs))) {
            // Keep the old copy rather than lose the password; the next start tries again.
            qCWarning(lcApp).noquote() << "Credential store refused the remembered password; it stays where it was.";
            rememberedPassword = clearText;
            emit passwordChanged();
            return;
        }
        storedPassword = clearText;
    }
    if (rememberedPassword.isEmpty() && !clearText.isEmpty()) {
        rememberedPassword = clearText;
        emit passwordChanged();
    }
    settings.remove(key);
    settings.sync();
    qCInfo(lcApp).noquote() << "Removed the clear-text password from the settings file.";
}

void CCredentialStore::setPassword(const QString& strPassword)
{
    if (strPassword == rememberedPassword)
        return;
    rememberedPassword = strPassword;
    emit passwordChanged();
    writeNext();
}

void CCredentialStore::writeNext()
{
    if (!storeAvailable || busy || rememberedPassword == storedPassword)
        return;
    busy = true;
    QKeychain::Job* job = makeJob(serviceName, rememberedPassword);
    job->setProperty("value", rememberedPassword);
    connect(job, &QKeychain::Job::finished, this, &CCredentialStore::onJobFinished);
    job->start();
}

void CCredentialStore::onJobFinished(QKeychain::Job* job)
{
    busy = false;
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) {
        storedPassword = job->property("value").toString();
        failed = false;
    } else {
        failed = true;
        if (!reported) {
            reported = true;
            qCWarning(lcApp).noquote() << "Credential store write failed:" << job->errorString();
        }
    }
    if (!failed)
        writeNext();
    if (!busy)
        emit writesFinished();
}

bool CCredentialStore::flush(int nTimeoutMs)
{
    if (!storeAvailable)
        return false;
    if (!busy && failed)
        writeNext(); // one more try for what did not arrive
    if (busy) {
        QEventLoop loop;
        connect(this, &CCredentialStore::writesFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(nTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    return !busy && storedPassword == rememberedPassword;
}

void CCredentialStore::reportUnavailable(const QString& strReason)
{
    storeAvailable = false;
    if (reported)
        return;
    reported = true;
    qCWarning(lcApp).noquote() << "Credential store unavailable (" + strReason
                                      + "): the password will not be remembered.";
}
