/*
 * Runs HTTP and HTTPS requests over Qt's network access, one reply at a time, and keeps the body
 * in a chunk list that callers read or peek at. GET and POST both pass through beginRequest(),
 * which resets the state, and startReply(), which hooks up the signals and the time-out. Arriving
 * data is moved from the reply to the chunks up to a high-water mark; beyond it a poll timer
 * resumes the work once the reader has made room. The end of a reply leads to a redirect, to a
 * queued GET or to downloadCompleted, while failures meet in reportFailure(). bufferMutex guards
 * the chunks.
 */
#include "http/HttpClient.h"

#include "http/NetworkManagers.h"
#include "util/ElapsedClock.h"
#include "util/Endpoints.h"
#include "util/LogCategories.h"

#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// The clock as the client keeps it: 32 bits, and never 0, which marks "no request yet".
qint32 clockMs()
{
    // Keeps the low 32 bits, so the value wraps after 2^32 ms, about 49.7 days.
    const auto now = static_cast<qint32>(static_cast<quint32>(elapsedMs()));
    return now == 0 ? 1 : now;
}

// now - start < windowMs, on the wrapping 32-bit clock.
bool withinWindow(qint32 now, qint32 start, int windowMs)
{
    // Subtracting as unsigned makes the wrap well defined: start 2147483647 and now -2147483648
    // give 1 ms.
    const auto diff = static_cast<qint32>(static_cast<quint32>(now) - static_cast<quint32>(start));
    return diff < windowMs;
}

// Reads "bytes %lld-%lld/%lld" the way sscanf would, without its undefined behaviour on
// out-of-range numbers (strtoll saturates). Returns how many numbers were read.
int scanContentRange(const QByteArray& text, qint64 (&out)[3])
{
    // QByteArray data ends with a zero byte, so each loop below stops there at the latest.
    const char* p = text.constData();
    for (const char* lit = "bytes"; *lit; ++lit, ++p) {
        if (*p != *lit)
            return 0;
    }
    // Indexed by the number about to be read; the first has no separator before it, so entry 0 is
    // not used.
    const char separators[3] = {'\0', '-', '/'};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (*p != separators[i])
                return i;
            ++p;
        }
        while (std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        char* end = nullptr;
        const long long value = std::strtoll(p, &end, 10);
        if (end == p)
            return i;
        out[i] = value;
        p = end;
    }
    return 3;
}

// Read from the file again for each https request. An empty path is the normal case without extra
// CAs and gives no warning; an unreadable file is logged and the request goes on with the default
// certificates.
QList<QSslCertificate> trustedCaCertificates()
{
    const QString path = endpoints().trustedCaFile;
    if (path.isEmpty())
        return {};
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    if (certificates.isEmpty())
        qCWarning(lcHttp).noquote() << QStringLiteral("trusted CA file unreadable: ") + path;
    return certificates;
}

bool isHttpScheme(const QUrl& target)
{
    const QString scheme = target.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace

QHttpClient::QHttpClient(QObject* parent, int nTag)
    : QObject(parent), timeoutTimer(this), tag(nTag)
{
    // The static makes the registration run once for all clients; Qt needs the type registered to
    // carry the error code through a queued connection.
    static const int registered = qRegisterMetaType<QNetworkReply::NetworkError>();
    Q_UNUSED(registered)
    timeoutTimer.setObjectName(QStringLiteral("timeoutTimer"));
    timeoutTimer.setSingleShot(true);
    connect(&timeoutTimer, &QTimer::timeout, this, &QHttpClient::onTimeout);
}

// releaseReply() disconnects first, so the reply cannot call into a client being destroyed.
// Nothing is reported for a request still in flight.
QHttpClient::~QHttpClient()
{
    releaseReply();
    if (pollTimer) {
        pollTimer->stop();
        delete pollTimer;
        pollTimer = nullptr;
    }
}

// Such a client deletes itself after reporting, so a receiver must not keep the pointer beyond its
// slot. A refused get() makes no report, and the caller then has to delete the client, as query()
// does.
QHttpClient* QHttpClient::createAutoDelete(int tag, QObject* parent)
{
    auto* client = new QHttpClient(parent, tag);
    client->autoDelete = true;
    return client;
}

// False means the repeat check refused the request, and no signal follows.
bool QHttpClient::get(const QUrl& target, qint64 fromByte, qint64 byteCount, int timeoutMs)
{
    return issueGet(target, fromByte, byteCount, timeoutMs, false);
}

// Refuses the URL of the current request again within timeoutMs of the last start: with 5000, a
// repeat after 3000 ms returns false, one after 5000 ms goes through.
bool QHttpClient::issueGet(const QUrl& target, qint64 fromByte, qint64 byteCount, int timeoutMs, bool bFollowUp)
{
    const qint32 now = clockMs();
    if (target == url && startMs != 0 && withinWindow(now, startMs, timeoutMs))
        return false;
    startMs = now;

    // A plain GET waits for the reply in flight, and a later one replaces it in the single slot. A
    // GET with a range goes on and supersedes the reply instead. The time-out given here is not
    // kept: the queued request runs with kFollowUpTimeoutMs.
    if (reply && fromByte == 0 && byteCount == 0) {
        pendingUrl = target;
        return true;
    }
    QNetworkRequest request = beginRequest(target, bFollowUp);
    if (fromByte > 0 || byteCount > 0) {
        // The last byte in a Range header is inclusive: 50 bytes from 100 give "bytes=100-149",
        // and without a count the range stays open as "bytes=100-".
        QByteArray range = "bytes=" + QByteArray::number(fromByte) + '-';
        // The second test keeps fromByte + byteCount from overflowing; where it would, the range
        // is left open.
        if (byteCount > 0 && fromByte <= std::numeric_limits<qint64>::max() - byteCount)
            range += QByteArray::number(fromByte + byteCount - 1);
        request.setRawHeader("Range", range);
    }
    startReply(managerForCurrentThread()->get(request), timeoutMs);
    return true;
}

// Has no repeat check and does not queue: a reply in flight is aborted. It does set startMs, so a
// GET for the same URL shortly afterwards can be refused.
bool QHttpClient::post(const QUrl& target, const char* data, int length, const char* contentType, int timeoutMs)
{
    startMs = clockMs();
    QNetworkRequest request = beginRequest(target, false);
    if (contentType)
        request.setRawHeader("Content-Type", QByteArray(contentType));
    // Copies the body, so the caller's buffer may go once post() returns. A null pointer or a
    // length of 0 or less sends an empty body.
    postData = (data && length > 0) ? QByteArray(data, length) : QByteArray();
    startReply(managerForCurrentThread()->post(request, postData), timeoutMs);
    return true;
}

// The old reply is aborted before url and errorText change, so its failure report still names the
// old request. That report may already have released the reply; releaseReply() copes with null.
QNetworkRequest QHttpClient::beginRequest(const QUrl& target, bool bFollowUp)
{
    // Whatever was in flight or queued is superseded by the new request.
    if (reply) {
        aborted = true;
        reply->abort(); // reports the superseded request as failed
        releaseReply();
    }
    // The count goes on across the hops of one chain, which is what lets kMaxRedirects end a loop.
    if (!bFollowUp)
        redirectCount = 0;
    killPollTimer();
    errorText.clear();
    url = target;
    pendingUrl.clear();
    {
        QMutexLocker lock(&bufferMutex);
        chunks.clear();
    }
    rangeFirst = 0;
    rangeLength = 0;
    // -1 means the length headers have not been read; httpReadyRead() reads them while the value
    // is negative.
    totalLength = -1;
    // Cleared after the old reply is gone; left set, it would make httpFinished() drop the new
    // reply without a report.
    aborted = false;

    QNetworkRequest request(url);
    prepareRequest(request);
    return request;
}

// A timeoutMs of 0 or less starts no timer.
void QHttpClient::startReply(QNetworkReply* started, int timeoutMs)
{
    reply = started;
    watchReply();
    if (timeoutMs > 0)
        timeoutTimer.start(timeoutMs);
}

// Depends on url, so beginRequest() has to set it first.
void QHttpClient::prepareRequest(QNetworkRequest& request) const
{
    // Redirects are followed here, one request at a time, so each hop gets its own checks.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (url.toString().startsWith(QLatin1String("https"), Qt::CaseInsensitive)) {
        // The default configuration verifies the chain and the host name.
        QSslConfiguration configuration = request.sslConfiguration();
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        const QList<QSslCertificate> extra = trustedCaCertificates();
        if (!extra.isEmpty())
            configuration.addCaCertificates(extra);
        // sslConfiguration() returned a copy, so the changes count only once it is set back,
        // before the request is sent.
        request.setSslConfiguration(configuration);
    }
}

void QHttpClient::watchReply()
{
    // Belongs to the reply: a value left from the previous one would let drainLocked() release the
    // new reply before its end was reported.
    finishSeen = false;
    // Bound the reply's own buffer before Qt's network thread starts: set only at the first
    // data, it arrives there too late and a fast peer fills memory meanwhile.
    if (reply->readBufferSize() == 0)
        reply->setReadBufferSize(kReplyBufferSize);
    connect(reply, &QNetworkReply::finished, this, &QHttpClient::httpFinished);
    connect(reply, &QNetworkReply::readyRead, this, &QHttpClient::httpReadyRead);
    connect(reply, &QNetworkReply::errorOccurred, this, &QHttpClient::httpError);
}

// Often runs inside a signal of the reply itself, hence deleteLater() and not delete.
// Disconnecting first keeps late signals of the old reply from being taken for the next one's. May
// be called again with no reply.
void QHttpClient::releaseReply()
{
    if (reply) {
        disconnect(reply, nullptr, this, nullptr);
        reply->deleteLater();
    }
    reply = nullptr;
}

// A queued onReadReplyBuf() may still arrive after this; drainLocked() then decides afresh from
// the chunks and the reply.
void QHttpClient::killPollTimer()
{
    if (pollTimer) {
        pollTimer->stop();
        pollTimer->deleteLater();
        pollTimer = nullptr;
    }
}

// Needed because a reply with a full buffer takes no more data and so may send no further
// readyRead, while read() empties the chunks without fetching more. The tick picks up what was
// left behind.
void QHttpClient::ensurePollTimer()
{
    if (pollTimer)
        return;
    pollTimer = new QTimer(this);
    pollTimer->setObjectName(QStringLiteral("pollTimer"));
    pollTimer->setInterval(kPollIntervalMs);
    connect(pollTimer, &QTimer::timeout, this, &QHttpClient::onReadReplyBuf, Qt::QueuedConnection);
    pollTimer->start();
}

// The queued URL goes first, so it cannot start after the cancellation. The aborted flag is set
// before the reply is told, so httpFinished() just cleans up and the failure is reported once,
// through httpError().
void QHttpClient::abort()
{
    timeoutTimer.stop();
    pendingUrl.clear();
    aborted = true;
    if (reply)
        reply->abort(); // a reply in flight reports its cancellation through httpError
    // 0 stands for no request yet, so the same URL may be asked for again at once.
    startMs = 0;
}

void QHttpClient::onTimeout()
{
    // Set before abort(), because reportFailure() keeps a text that is already there; otherwise
    // Qt's cancellation message would be reported.
    errorText = QStringLiteral("Time out.");
    if (!reply) {
        // The reply vanished with its manager (its thread ended): still report, once.
        aborted = true;
        reportFailure(errorText);
        return;
    }
    abort();
    if (autoDelete)
        deleteLater();
}

void QHttpClient::httpReadyRead()
{
    timeoutTimer.stop(); // the time-out covers the wait for the first data only
    if (!reply)
        return;
    if (totalLength < 0)
        readContentRange();
    if (reply->readBufferSize() == 0)
        reply->setReadBufferSize(kReplyBufferSize);
    {
        // The lock ends before the signal: a receiver usually calls read() in its slot, and that
        // takes the same mutex.
        QMutexLocker lock(&bufferMutex);
        drainLocked();
    }
    emit readyRead(this);
}

// "bytes 100-149/1000" gives first 100, length 50 and total 1000. Without Content-Range the total
// comes from Content-Length, or is 0 if that is absent or malformed, so the headers are not read
// again.
void QHttpClient::readContentRange()
{
    const QByteArray range = reply->rawHeader("Content-Range");
    if (!range.isEmpty()) {
        qint64 values[3] = {0, 0, 0};
        const int n = scanContentRange(range, values);
        if (n >= 1)
            rangeFirst = values[0];
        if (n >= 2) // last - first + 1, wrapping instead of overflowing on absurd values
            rangeLength = static_cast<qint64>(static_cast<quint64>(values[1]) - static_cast<quint64>(rangeFirst) + 1u);
        if (n >= 3)
            totalLength = values[2];
        return;
    }
    bool ok = false;
    const qint64 length = reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    totalLength = ok ? length : 0;
}

// A poll tick moves data like httpReadyRead() but emits no readyRead.
void QHttpClient::onReadReplyBuf()
{
    QMutexLocker lock(&bufferMutex);
    drainLocked();
}

// The caller must hold bufferMutex. Moves bytes from the reply to the chunks until they exceed
// kHighWater, which they can pass by at most one slice. The rest stays in the reply, whose bounded
// buffer slows the sender down.
void QHttpClient::drainLocked()
{
    qint64 buffered = 0;
    for (const QByteArray& chunk : qAsConst(chunks))
        buffered += chunk.size();
    if (buffered > kHighWater) {
        ensurePollTimer();
        return;
    }
    if (!reply) {
        killPollTimer(); // nothing left to drain
        return;
    }
    qint64 available = reply->bytesAvailable();
    while (available > 0) {
        if (buffered > kHighWater) {
            ensurePollTimer();
            break;
        }
        const QByteArray piece = reply->read(kReadSlice);
        // Ends the loop if the reply yields nothing in spite of the count, which would otherwise
        // spin here with the mutex held.
        if (piece.isEmpty())
            break;
        // Joining small pieces keeps a slow trickle of data from growing the list by one array per
        // read.
        if (!chunks.isEmpty() && chunks.last().size() <= kSmallPiece && piece.size() <= kSmallPiece)
            chunks.last().append(piece);
        else
            chunks.append(piece);
        buffered += piece.size();
        available -= piece.size();
    }
    // Only once its end has been handled may a finished reply go: it still owes its report.
    if (finishSeen && reply->isFinished() && reply->bytesAvailable() == 0) {
        killPollTimer();
        releaseReply();
    }
}

// Copies and removes up to maxLength buffered bytes. From a chunk of 10 with room for 4, 6 remain
// for the next call. 0 means nothing is buffered now, not that the download has ended.
int QHttpClient::read(char* buffer, int maxLength)
{
    QMutexLocker lock(&bufferMutex);
    int copied = 0;
    while (!chunks.isEmpty() && copied < maxLength) {
        QByteArray& first = chunks.first();
        const int n = qMin(first.size(), maxLength - copied);
        memcpy(buffer + copied, first.constData(), static_cast<size_t>(n));
        copied += n;
        if (n < first.size())
            first.remove(0, n);
        else
            chunks.removeFirst();
    }
    return copied;
}

// Leaves the chunks in place, so a later read() returns the same bytes.
void QHttpClient::peekAll(QByteArray& out)
{
    QMutexLocker lock(&bufferMutex);
    out.clear();
    for (const QByteArray& chunk : qAsConst(chunks))
        out.append(chunk);
    if (pollTimer)
        pollTimer->stop();
}

// Copies the chunks as well, but does not touch the poll timer.
QByteArray QHttpClient::peekAll() const
{
    QMutexLocker lock(&bufferMutex);
    QByteArray out;
    for (const QByteArray& chunk : chunks)
        out.append(chunk);
    return out;
}

QByteArray QHttpClient::urlBase() const
{
    if (url.isEmpty())
        return {};
    const QByteArray text = url.toString().toUtf8();
    const int slash = text.indexOf('/', 8);
    return slash < 0 ? text : text.left(slash);
}

// Splits at the same slash as urlBase() and keeps it, so the two parts join up to the full text,
// query included. Empty if the URL has no slash after the host.
QByteArray QHttpClient::urlPath() const
{
    if (url.isEmpty())
        return {};
    const QByteArray text = url.toString().toUtf8();
    const int slash = text.indexOf('/', 8);
    return slash < 0 ? QByteArray() : text.mid(slash);
}

void QHttpClient::httpFinished()
{
    timeoutTimer.stop();
    // The report for a cancelled request goes through httpError(), so only the reply is left to
    // clear.
    if (aborted) {
        releaseReply();
        return;
    }
    if (!reply)
        return;
    finishSeen = true;

    if (reply->error() == QNetworkReply::NoError) {
        const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (target.isValid()) {
            // Resolved against the current URL, since a redirect target may be relative.
            const QUrl resolved = url.resolved(target.toUrl());
            // The reply must be gone before followUp(): with one still set, issueGet() would queue
            // the target instead of sending it.
            releaseReply();
            if (redirectCount >= kMaxRedirects) {
                reportFailure(QStringLiteral("Too many redirects."));
                return;
            }
            // Only web targets: a redirect must not make the client read a local file.
            if (!isHttpScheme(resolved)) {
                reportFailure(QStringLiteral("Redirect refused."));
                return;
            }
            ++redirectCount;
            followUp(resolved, true);
            return;
        }
    }
    // The queued GET takes over here without a downloadCompleted for the request that just ended.
    if (!pendingUrl.isEmpty()) {
        const QUrl taken = pendingUrl;
        pendingUrl.clear();
        releaseReply();
        followUp(taken, false);
        return;
    }
    // Taken before the release below, after which reply is null.
    const bool bOk = reply->error() == QNetworkReply::NoError;
    // A reply with unread bytes is kept; drainLocked() releases it once they have been moved,
    // which finishSeen now allows.
    if (reply->bytesAvailable() == 0) {
        killPollTimer();
        releaseReply();
    }
    emit downloadCompleted(bOk, this);
    if (autoDelete)
        deleteLater();
}

void QHttpClient::followUp(const QUrl& target, bool bRedirect)
{
    // A GET queued behind a redirected request waits for the end of the chain.
    const QUrl queued = bRedirect ? pendingUrl : QUrl();
    // Catches a URL that redirects to itself. A loop between two URLs passes, as each target
    // differs from the current url, and ends at kMaxRedirects instead.
    if (!issueGet(target, 0, 0, kFollowUpTimeoutMs, bRedirect)) {
        // The repeat check refused it: the request still ends with one report.
        reportFailure(QStringLiteral("Repeated request refused."));
        return;
    }
    // beginRequest() has cleared pendingUrl, so the queued GET is put back for the end of the
    // chain.
    if (bRedirect)
        pendingUrl = queued;
}

// The text starts with Qt's numeric code, such as "5: " for a cancelled operation.
void QHttpClient::httpError(QNetworkReply::NetworkError errorCode)
{
    const QString text = reply ? reply->errorString() : QString();
    reportFailure(QString::number(static_cast<int>(errorCode)) + QStringLiteral(": ") + text);
}

// The first text wins, so an earlier "Time out." is not replaced by the error that follows from
// it.
void QHttpClient::reportFailure(const QString& strError)
{
    timeoutTimer.stop();
    killPollTimer();
    if (errorText.isEmpty())
        errorText = strError;
    // Qt's own texts may quote the whole URL, query and password included.
    errorText = redacted(errorText);
    // Released before the signal, so a receiver can start the next request from its slot, and the
    // finished signal that follows an error does not cause a second report.
    releaseReply();
    qCDebug(lcHttp).noquote() << QStringLiteral("http err(") + errorText + QStringLiteral("): [")
            + url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo) + QStringLiteral("]");
    emit downloadCompleted(false, this);
    if (autoDelete)
        deleteLater();
}

// Whole URLs are replaced before the single parts: with the query already swapped for dots, the
// full forms would no longer match. Several encodings are tried because a message may quote any of
// them.
QString QHttpClient::redacted(const QString& strText) const
{
    if (url.isEmpty())
        return strText;
    QString out = strText;
    const QString safe = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    const QString forms[] = {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString(),
                             url.toString(QUrl::RemovePassword)};
    for (const QString& form : forms) {
        if (!form.isEmpty())
            out.replace(form, safe);
    }
    const QString secrets[] = {url.query(QUrl::FullyEncoded), url.query(QUrl::PrettyDecoded),
                               url.query(QUrl::FullyDecoded), url.userInfo(QUrl::PrettyDecoded),
                               url.password(QUrl::FullyDecoded), url.password(QUrl::FullyEncoded)};
    // Empty parts have to be skipped, since replacing an empty string would insert the dots
    // between all characters.
    for (const QString& secret : secrets) {
        if (!secret.isEmpty())
            out.replace(secret, QStringLiteral("..."));
    }
    return out;
}

// For requests whose outcome nobody waits for: the client deletes itself after its report, and
// here if the request was refused.
bool QHttpClient::getDetached(const QString& strUrl, QObject* parent, int timeoutMs)
{
    QHttpClient* client = createAutoDelete(0, parent);
    const bool sent = client->get(QUrl(strUrl, QUrl::TolerantMode), 0, 0, timeoutMs);
    if (!sent)
        client->deleteLater();
    return sent;
}

// The receiver is also the parent, so the client goes away with it. It needs a slot
// onQueryCompleted(bool,QHttpClient*); this form of connect checks that at run time, so a missing
// slot gives a warning and not a compile error. A null URL counts as empty.
bool QHttpClient::query(QObject* receiver, const char* strUrl, int tag, int timeoutMs)
{
    QHttpClient* client = createAutoDelete(tag, receiver);
    if (receiver) {
        connect(client, SIGNAL(downloadCompleted(bool,QHttpClient*)), receiver,
                SLOT(onQueryCompleted(bool,QHttpClient*)));
    }
    const bool sent = client->get(QUrl(QString::fromUtf8(strUrl ? strUrl : ""), QUrl::TolerantMode), 0, 0, timeoutMs);
    if (!sent)
        client->deleteLater();
    return sent;
}

// The URL must fit the buffer once expanded, as the rest is cut off without notice. The text is a
// printf format, so a percent escape in it is written with a doubled sign: "%%20" for a blank.
bool QHttpClient::queryf(QObject* receiver, int tag, const char* format, ...)
{
    char text[512] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, 511, format, args); // at most 510 characters
    va_end(args);
    return query(receiver, text, tag, kFollowUpTimeoutMs);
}
