#include "http/HttpClient.h"

QHttpClient::QHttpClient(QObject* parent, int) : QObject(parent) {}

QHttpClient::~QHttpClient() = default;

QHttpClient* QHttpClient::createAutoDelete(int tag, QObject* parent)
{
    return new QHttpClient(parent, tag);
}

bool QHttpClient::get(const QUrl&, qint64, qint64, int)
{
    // Placeholder: report a failure once, as the real client does for an unreachable server.
    QMetaObject::invokeMethod(this, [this] { emit downloadCompleted(false, this); deleteLater(); }, Qt::QueuedConnection);
    return true;
}

void QHttpClient::peekAll(QByteArray& out)
{
    out.clear();
}
