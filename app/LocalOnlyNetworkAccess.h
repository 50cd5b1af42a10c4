#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QQmlNetworkAccessManagerFactory>

// The QML engine's network access. The documents are resources and never need the network,
// but result rows from the box are shown as rich text, which may name remote images. Only
// local schemes (qrc:, file:, data:) are served; every other request is refused with an
// error reply, without a name lookup or a socket.
class CLocalOnlyNetworkAccessManager : public QNetworkAccessManager
{
    Q_OBJECT
public:
    explicit CLocalOnlyNetworkAccessManager(QObject* parent = nullptr);

    // True for the schemes that are served.
    [[nodiscard]] static bool isLocalScheme(const QString& scheme);

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* outgoingData) override;
};

// A reply that fails with ContentAccessDenied as soon as the event loop runs.
class CRefusedNetworkReply : public QNetworkReply
{
    Q_OBJECT
public:
    CRefusedNetworkReply(QNetworkAccessManager::Operation op, const QNetworkRequest& request, QObject* parent);

    void abort() override {}
    [[nodiscard]] bool isSequential() const override { return true; }
    [[nodiscard]] qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

class CLocalOnlyNetworkAccessManagerFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager* create(QObject* parent) override;
};
