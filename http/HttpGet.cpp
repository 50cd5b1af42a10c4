#include "http/HttpGet.h"

#include "util/Endpoints.h"
#include "util/LogCategories.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QThread>

namespace {

// The application thread's one manager, made on first use. It goes with the application
// object, and takes its replies with it (the handles guard theirs).
QNetworkAccessManager* applicationManager()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        QCoreApplication* application = QCoreApplication::instance();
        Q_ASSERT(application && QThread::currentThread() == application->thread());
        manager = new QNetworkAccessManager(application);
    }
    return manager;
}

QList<QSslCertificate> trustedCaCertificates()
{
    const QString path = endpoints().trustedCaFile;
    if (path.isEmpty())
        return {};
    const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
    static QSet<QString> warned; // once per file, not once per request
    if (certificates.isEmpty() && !warned.contains(path)) {
        warned.insert(path);
        qCWarning(lcHttp).noquote() << QStringLiteral("trusted CA file unreadable: ") + path;
    }
    return certificates;
}

bool isWebUrl(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) == 0
        || scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

int statusOf(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// text with every spelling of url replaced by the URL without query and user information, and
// the query, user information and password themselves by "...": Qt's own error texts may quote
// the whole URL, and a login's password travels in its query.
QString redacted(QString text, const QUrl& url)
{
    if (url.isEmpty())
        return text;
    const QString safe = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    const QString forms[] = {url.toString(), url.toString(QUrl::FullyEncoded), url.toDisplayString(),
                             url.toString(QUrl::RemovePassword)};
    for (const QString& form : forms) {
        if (!form.isEmpty())
            text.replace(form, safe);
    }
    const QString secrets[] = {url.query(QUrl::FullyEncoded), url.query(QUrl::PrettyDecoded),
                               url.query(QUrl::FullyDecoded), url.userInfo(QUrl::PrettyDecoded),
                               url.password(QUrl::FullyDecoded), url.password(QUrl::FullyEncoded)};
    for (const QString& secret : secrets) {
        if (!secret.isEmpty())
            text.replace(secret, QStringLiteral("..."));
    }
    return text;
}

} // namespace

HttpGet::HttpGet(const QUrl& url, QObject* parent) : QObject(parent), requested(url), current(url)
{
    static const int registered = qRegisterMetaType<HttpResult>();
    Q_UNUSED(registered)
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer); // never before its time (a coarse timer may be 5 % early)
    connect(&deadline, &QTimer::timeout, this, [this] { fail(QStringLiteral("Time out.")); });
}

HttpGet::~HttpGet()
{
    releaseReply();
}

HttpGet* HttpGet::start(const QUrl& url, int timeoutMs, QObject* parent)
{
    auto* get = new HttpGet(url, parent);
    // One limit for the whole exchange, redirects and body included, started here and never
    // restarted. Deliberately stricter than the wait for the first body data that it replaces: a
    // peer that sent one byte and then stalled held the request (and the sign-in waiting on it)
    // for ever.
    if (timeoutMs > 0)
        get->deadline.start(timeoutMs);
    if (isWebUrl(url)) {
        get->send(url);
    } else {
        // Reported from the event loop, like every other outcome, so the caller can connect first.
        QMetaObject::invokeMethod(get, [get] { get->fail(QStringLiteral("Not a web address.")); }, Qt::QueuedConnection);
    }
    return get;
}

void HttpGet::cancel()
{
    if (over)
        return;
    over = true;
    deadline.stop();
    releaseReply();
    deleteLater();
}

void HttpGet::send(const QUrl& target)
{
    current = target;
    body.clear();
    QNetworkRequest request(target);
    // Redirects are followed here, one hop at a time, so that each hop gets the checks below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (target.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0) {
        // The default configuration verifies the chain and the host name.
        QSslConfiguration configuration = request.sslConfiguration();
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        const QList<QSslCertificate> extra = trustedCaCertificates();
        if (!extra.isEmpty())
            configuration.addCaCertificates(extra);
        request.setSslConfiguration(configuration);
    }
    reply = applicationManager()->get(request);
    // Bounded before Qt's network thread starts reading, so a fast peer cannot fill memory
    // there while the body waits to be taken.
    reply->setReadBufferSize(kMaxBodyBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpGet::onMetaData);
    connect(reply, &QNetworkReply::readyRead, this, &HttpGet::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &HttpGet::onReplyFinished);
}

void HttpGet::onMetaData()
{
    // A body announced as too large fails before it comes.
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known && announced > kMaxBodyBytes)
        fail(QStringLiteral("Answer too large."));
}

void HttpGet::onReadyRead()
{
    if (!takeBody())
        fail(QStringLiteral("Answer too large."));
}

bool HttpGet::takeBody()
{
    const qint64 room = kMaxBodyBytes + 1 - body.size();
    if (room > 0)
        body += reply->read(room);
    return body.size() <= kMaxBodyBytes;
}

void HttpGet::onReplyFinished()
{
    if (!takeBody()) {
        fail(QStringLiteral("Answer too large."));
        return;
    }
    const QNetworkReply::NetworkError code = reply->error();
    if (code == QNetworkReply::NoError) {
        const QVariant location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
        if (location.isValid()) {
            const QUrl next = current.resolved(location.toUrl());
            if (redirects >= kMaxRedirects) {
                fail(QStringLiteral("Too many redirects."));
                return;
            }
            // Only web targets: a redirect must not make the console read a local file.
            if (!isWebUrl(next)) {
                fail(QStringLiteral("Redirect refused."));
                return;
            }
            ++redirects;
            releaseReply();
            send(next);
            return;
        }
    }
    HttpResult result;
    result.ok = code == QNetworkReply::NoError;
    result.status = statusOf(*reply);
    result.body = body;
    if (!result.ok)
        result.error = QString::number(static_cast<int>(code)) + QStringLiteral(": ") + reply->errorString();
    report(result);
}

void HttpGet::fail(const QString& error)
{
    HttpResult result;
    result.status = reply ? statusOf(*reply) : 0;
    result.error = error;
    report(result);
}

void HttpGet::report(HttpResult result)
{
    if (over)
        return;
    over = true;
    deadline.stop();
    releaseReply();
    if (!result.ok) {
        result.error = redacted(redacted(result.error, current), requested);
        qCDebug(lcHttp).noquote() << QStringLiteral("http err(") + result.error + QStringLiteral("): [")
                + current.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo) + QStringLiteral("]");
    }
    // The receiver may delete this handle, or its parent, while it hears the result.
    const QPointer<HttpGet> self(this);
    emit finished(result);
    if (self)
        deleteLater();
}

void HttpGet::releaseReply()
{
    if (!reply)
        return;
    disconnect(reply, nullptr, this, nullptr);
    reply->abort(); // closes the connection of a reply still on its way; nothing for a finished one
    reply->deleteLater();
    reply = nullptr;
}
