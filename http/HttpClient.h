#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QTimer>
#include <QUrl>

// Placeholder interface of the one-shot HTTP(S) client; the implementation arrives with its
// own change. Everything here reports through downloadCompleted exactly once per request.
class QHttpClient : public QObject
{
    Q_OBJECT
public:
    explicit QHttpClient(QObject* parent = nullptr, int tag = 0);
    ~QHttpClient() override;

    // A parentless (or parented) client that deletes itself after reporting its outcome.
    [[nodiscard]] static QHttpClient* createAutoDelete(int tag, QObject* parent);

    // Issues, queues or refuses a GET; false when the same URL was requested within timeoutMs.
    bool get(const QUrl& url, qint64 fromByte, qint64 byteCount, int timeoutMs);

    // Replaces out with the whole buffered body without consuming it.
    void peekAll(QByteArray& out);

signals:
    void downloadCompleted(bool bOk, QHttpClient* pHttpQuery);
    void readyRead(QHttpClient* pHttpQuery);
};
