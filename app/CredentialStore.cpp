/*
 * Holds the password in memory and brings the system's credential store into line with it through
 * QtKeychain jobs. Loading and migration wait for their job in a local event loop. Later changes
 * are written asynchronously, one job at a time, until the stored value matches the current one.
 * Nothing is written until a load has succeeded, so load comes first, then the migration, then
 * changes. Flushing waits for the writes still under way.
 */
#include "app/CredentialStore.h"

#include "util/LogCategories.h"

#include <QEventLoop>
#include <QSettings>
#include <QTimer>
#include <qt5keychain/keychain.h>

#include <utility>

// Serves twice: as the key in the credential store and as the last part of the settings key
// "Destination/password".
const QString CCredentialStore::kKey = QStringLiteral("password");

namespace {

// After a time-out, finished stays false while error still reads NoError, so finished has to be
// tested first.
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
    // The lambda writes to locals of this function. With the loop as context object the connection
    // ends when the loop is destroyed, so a job finishing after the time-out cannot reach them.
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
    // A job may finish inside start(). Its quit() then comes before exec() and has no effect, and
    // entering the loop would wait out the whole time-out.
    if (!outcome.finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return outcome;
}

QKeychain::Job* makeJob(const QString& service, const QString& password)
{
    QKeychain::Job* job = nullptr;
    // An empty password is stored as no entry at all, so clearing the password deletes the entry.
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
    : QObject(parent), m_service(std::move(strService))
{
}

CCredentialStore::~CCredentialStore()
{
    // Gives a write still under way the chance to end while this object can receive its result.
    flush();
}

bool CCredentialStore::load(int nTimeoutMs)
{
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(kKey);
    job->setInsecureFallback(false);
    const JobOutcome outcome = runJob(job, nTimeoutMs);
    if (!outcome.finished) {
        reportUnavailable(QStringLiteral("no answer within %1 ms").arg(nTimeoutMs));
        return false;
    }
    // A missing entry is a normal answer: nothing was remembered, the text is empty and the store
    // counts as available.
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
        reportUnavailable(outcome.errorText);
        return false;
    }
    m_available = true;
    m_stored = outcome.text;
    if (m_password != m_stored) {
        m_password = m_stored;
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
    // A password already in the store wins. With "a" stored and "b" in the settings, "b" is not
    // written and "a" stays current.
    if (m_available && m_stored.isEmpty() && !clearText.isEmpty()) {
        if (!succeeded(runJob(makeJob(m_service, clearText), nTimeoutMs))) {
            // Keep the old copy rather than lose the password; the next start tries again.
            qCWarning(lcApp).noquote() << "Credential store refused the remembered password; it stays where it was.";
            m_password = clearText;
            emit passwordChanged();
            return;
        }
        m_stored = clearText;
    }
    if (m_password.isEmpty() && !clearText.isEmpty()) {
        m_password = clearText;
        emit passwordChanged();
    }
    settings.remove(key);
    // Writes the removal to the settings file now rather than at a later automatic sync.
    settings.sync();
    qCInfo(lcApp).noquote() << "Removed the clear-text password from the settings file.";
}

void CCredentialStore::setPassword(const QString& strPassword)
{
    if (strPassword == m_password)
        return;
    m_password = strPassword;
    emit passwordChanged();
    writeNext();
}

// Starts a write only when none is running. Changes made meanwhile are picked up when that job
// ends, and only the latest counts: if "a" is being written while the password becomes "ab" and
// then "abc", the next job writes "abc".
void CCredentialStore::writeNext()
{
    if (!m_available || m_busy || m_password == m_stored)
        return;
    m_busy = true;
    QKeychain::Job* job = makeJob(m_service, m_password);
    // The job carries the value it writes, because m_password may have changed by the time it
    // finishes.
    job->setProperty("value", m_password);
    connect(job, &QKeychain::Job::finished, this, &CCredentialStore::onJobFinished);
    job->start();
}

void CCredentialStore::onJobFinished(QKeychain::Job* job)
{
    m_busy = false;
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) {
        m_stored = job->property("value").toString();
        m_failed = false;
    } else {
        m_failed = true;
        if (!m_reported) {
            m_reported = true;
            qCWarning(lcApp).noquote() << "Credential store write failed:" << job->errorString();
        }
    }
    // No retry straight after a failure, which could repeat endlessly against a store that
    // refuses. The next changed password or flush() tries again.
    if (!m_failed)
        writeNext();
    // writeNext() may have started another job; the signal is held back until the last of the
    // chain has ended, whether it succeeded or failed.
    if (!m_busy)
        emit writesFinished();
}

bool CCredentialStore::flush(int nTimeoutMs)
{
    if (!m_available)
        return false;
    if (!m_busy && m_failed)
        writeNext(); // one more try for what did not arrive
    if (m_busy) {
        QEventLoop loop;
        connect(this, &CCredentialStore::writesFinished, &loop, &QEventLoop::quit);
        QTimer::singleShot(nTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // False after a time-out, as the job is still running, and after a failed write, as m_stored
    // then lags behind.
    return !m_busy && m_stored == m_password;
}

// Shares m_reported with the write failures in onJobFinished(), so the two together log one
// warning at most.
void CCredentialStore::reportUnavailable(const QString& strReason)
{
    m_available = false;
    if (m_reported)
        return;
    m_reported = true;
    qCWarning(lcApp).noquote() << "Credential store unavailable (" + strReason
                                      + "): the password will not be remembered.";
}
