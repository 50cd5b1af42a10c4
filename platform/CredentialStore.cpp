/*
 * Keeps a password in memory and brings the platform store into line with it. load() and the
 * migration block in runRequest(), while setPassword() returns at once and leaves the work to
 * writeNext() and onRequestFinished(), which alternate until storedPassword equals
 * rememberedPassword. load() has to succeed first: until then storeAvailable is false and nothing
 * is written.
 */
#include "platform/CredentialStore.h"

#include "platform/CredentialRequest.h"

#include "util/LogCategories.h"

#include <QEventLoop>
#include <QSettings>
#include <QTimer>

#include <utility>

const QString CCredentialStore::kKey = QStringLiteral("password");

namespace {

struct RequestOutcome {
    bool finished = false;
    CredentialRequest::Outcome outcome = CredentialRequest::Outcome::Failed;
    QString errorText;
    QString text;
};

// Runs one request to its end in a local event loop. A request that outlives the time-out
// deletes itself whenever it finishes; its result is then dropped.
RequestOutcome runRequest(CredentialRequest* request, int timeoutMs)
{
    RequestOutcome result;
    QEventLoop loop;
    // The loop is the context object, so the connection dies with it: a request finishing after
    // the time-out cannot write into the vanished result.
    QObject::connect(request, &CredentialRequest::finished, &loop, [&result, &loop](CredentialRequest* done) {
        result.finished = true;
        result.outcome = done->outcome();
        result.errorText = done->errorText();
        result.text = done->text();
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    request->start();
    // A quit() issued before exec() has no effect, so a request that finished inside start() would
    // otherwise wait out the whole time-out.
    if (!result.finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    return result;
}

CredentialRequest* makeChange(const QString& service, const QString& password)
{
    // An empty password forgets the stored one.
    if (password.isEmpty())
        return CredentialRequest::create(CredentialRequest::Kind::Remove, service, CCredentialStore::kKey);
    return CredentialRequest::create(CredentialRequest::Kind::Write, service, CCredentialStore::kKey, password);
}

bool succeeded(CredentialRequest::Outcome outcome)
{
    // Removing what is not there leaves the store as wanted.
    return outcome != CredentialRequest::Outcome::Failed;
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
    const RequestOutcome read =
        runRequest(CredentialRequest::create(CredentialRequest::Kind::Read, serviceName, kKey), nTimeoutMs);
    if (!read.finished) {
        reportUnavailable(QStringLiteral("no answer within %1 ms").arg(nTimeoutMs));
        return false;
    }
    // NotFound passes as success here: the store answered and simply holds no password, so
    // read.text is empty.
    if (!succeeded(read.outcome)) {
        reportUnavailable(read.errorText);
        return false;
    }
    storeAvailable = true;
    storedPassword = read.text;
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
    // Only a reachable store without a password takes the clear text over; otherwise the code goes
    // straight on to removing the settings entry.
    if (storeAvailable && storedPassword.isEmpty() && !clearText.isEmpty()) {
        const RequestOutcome moved = runRequest(makeChange(serviceName, clearText), nTimeoutMs);
        if (!moved.finished || !succeeded(moved.outcome)) {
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
    // One request at a time. Setting "a", "b" and "c" in quick succession writes "a", and once
    // that finishes the comparison finds "c" and writes it; "b" is skipped.
    if (!storeAvailable || busy || rememberedPassword == storedPassword)
        return;
    busy = true;
    CredentialRequest* request = makeChange(serviceName, rememberedPassword);
    // The value travels with the request because rememberedPassword may change before the answer
    // comes.
    request->setProperty("value", rememberedPassword);
    connect(request, &CredentialRequest::finished, this, &CCredentialStore::onRequestFinished);
    request->start();
}

void CCredentialStore::onRequestFinished(CredentialRequest* request)
{
    // Must be cleared before writeNext(), which returns at once while busy is set.
    busy = false;
    if (succeeded(request->outcome())) {
        storedPassword = request->property("value").toString();
        failed = false;
    } else {
        failed = true;
        if (!reported) {
            reported = true;
            qCWarning(lcApp).noquote() << "Credential store write failed:" << request->errorText();
        }
    }
    // A failure is not retried here, which would loop on a store that keeps refusing; the next
    // setPassword() with a new value or flush() tries again.
    if (!failed)
        writeNext();
    // Still busy means a follow-up write has started, so flush() keeps waiting until the last one
    // ends.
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
    // After a time-out busy is still true, so the result is false even though the write may yet
    // succeed.
    return !busy && storedPassword == rememberedPassword;
}

void CCredentialStore::reportUnavailable(const QString& strReason)
{
    storeAvailable = false;
    // The flag is shared with onRequestFinished(), so only the first of these two kinds of failure
    // is logged.
    if (reported)
        return;
    reported = true;
    qCWarning(lcApp).noquote() << "Credential store unavailable (" + strReason
                                      + "): the password will not be remembered.";
}
