/*
 * Sorts the requests of the user interface by URL: local ones go on to Qt's own implementation,
 * the others get a reply that is already finished with an error. The refusal is signalled later
 * from the event loop, so callers handle it like an ordinary failed request.
 */
#include "app/LocalOnlyNetworkAccess.h"

#include "util/LogCategories.h"

#include <QMetaObject>

CLocalOnlyNetworkAccessManager::CLocalOnlyNetworkAccessManager(QObject* parent) : QNetworkAccessManager(parent) {}

bool CLocalOnlyNetworkAccessManager::isLocalScheme(const QString& scheme)
{
    return scheme.compare(QLatin1String("qrc"), Qt::CaseInsensitive) == 0
           || scheme.compare(QLatin1String("file"), Qt::CaseInsensitive) == 0
           || scheme.compare(QLatin1String("data"), Qt::CaseInsensitive) == 0;
}

QNetworkReply* CLocalOnlyNetworkAccessManager::createRequest(Operation op, const QNetworkRequest& request,
                                                             QIODevice* outgoingData)
{
    const QUrl url = request.url();
    // A file: URL with a host names a network share.
    const bool local = isLocalScheme(url.scheme())
                       && !(url.isLocalFile() && !url.host().isEmpty() && url.host() != QLatin1String("localhost"));
    if (local)
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    qCDebug(lcUi).noquote() << "Refused a network request of the user interface, scheme" << url.scheme();
    return new CRefusedNetworkReply(op, request, this);
}

CRefusedNetworkReply::CRefusedNetworkReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request,
                                           QObject* parent)
    : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(op);
    open(QIODevice::ReadOnly);
    setError(ContentAccessDenied, QStringLiteral("Network access is disabled for the user interface"));
    // isFinished() is true from here on, before the signals below have been sent.
    setFinished(true);
    // Listeners connect after the reply is returned: report from the event loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The reply is the context of the queued call: if it is deleted first, the call is
            // dropped. The error goes out before finished(), the order QNetworkReply's users
            // expect.
            emit errorOccurred(ContentAccessDenied);
            emit finished();
        },
        Qt::QueuedConnection);
}

QNetworkAccessManager* CLocalOnlyNetworkAccessManagerFactory::create(QObject* parent)
{
    // The factory keeps no state, so it does not matter which thread the engine calls it from. The
    // parent owns the manager.
    return new CLocalOnlyNetworkAccessManager(parent);
}
