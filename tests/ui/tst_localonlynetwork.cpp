#include "app/LocalOnlyNetworkAccess.h"
#include "app/Startup.h"
#include "app/view/ResultView.h"
#include "platform/CredentialStore.h"
#include "session/ListModelCmdResult.h"
#include "tests/ui/UiFixture.h"

#include <QNetworkReply>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QtTest>

// Result rows come from the box and may hold markup naming remote images. The list shows them as
// plain text; any rich text the window does show goes through the QML engine, which must not fetch
// them: its network access serves local schemes only.
class TestLocalOnlyNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void remoteImageInAResultRowIsNeverFetched_data();
    void remoteImageInAResultRowIsNeverFetched();
    void managerServesLocalSchemesOnly_data();
    void managerServesLocalSchemesOnly();

private:
    QTcpServer server;
    int connections = 0;
};

void TestLocalOnlyNetwork::initTestCase()
{
    UiFixture::initProcess(QStringLiteral("localonlynetwork"));
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            ++connections;
            socket->deleteLater();
        }
    });
}

void TestLocalOnlyNetwork::init()
{
    UiFixture::resetStores();
    connections = 0;
}

void TestLocalOnlyNetwork::remoteImageInAResultRowIsNeverFetched_data()
{
    QTest::addColumn<bool>("startUpEngine");
    QTest::newRow("engine prepared by start-up") << true;
    // The same window without the start-up's network access shows that the markup would fetch.
    QTest::newRow("engine left as Qt makes it") << false;
}

void TestLocalOnlyNetwork::remoteImageInAResultRowIsNeverFetched()
{
    QFETCH(bool, startUpEngine);
    CCredentialStore credentials(credentialServiceName());
    QQmlApplicationEngine engine;
    if (startUpEngine)
        prepareEngine(engine, credentials);
    else
        engine.rootContext()->setContextProperty(QStringLiteral("credentialStore"), &credentials);
    engine.load(mainDocumentUrl());
    QCOMPARE(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* model = window->findChild<CListModelCmdResult*>(QStringLiteral("modelCmdResult"));
    auto* list = window->findChild<ResultView*>(QStringLiteral("listResult"));
    list->setVisible(true); // as while connected

    // The list shows a result row as the box sent it, markup and all: it never renders the row.
    const QString markup = QStringLiteral("<p>uptime <img src=\"http://127.0.0.1:%1/x.png\" width=8 height=8></p>")
                               .arg(server.serverPort());
    model->addResultText(markup, 1);
    QTRY_COMPARE(list->count(), 1);
    QCOMPARE(list->shownText(0), markup);
    QCOMPARE(list->shownLines(0), QStringList{markup});
    // Rich text anywhere else in the window (a tip, a dialog) is subject to the engine's network
    // access: the same markup in a text element of the window.
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nText { textFormat: Text.RichText }", QUrl());
    std::unique_ptr<QObject> rich(component.create());
    QVERIFY2(rich, qPrintable(component.errorString()));
    auto* richItem = qobject_cast<QQuickItem*>(rich.get());
    richItem->setParentItem(window->contentItem());
    richItem->setProperty("text", markup);

    if (startUpEngine) {
        QTest::qWait(1000);
        QCOMPARE(connections, 0);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(connections > 0, 5000);
    }
}

void TestLocalOnlyNetwork::managerServesLocalSchemesOnly_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("served");
    QTest::addColumn<QByteArray>("body");
    static QTemporaryFile localFile;
    QVERIFY(localFile.open());
    localFile.write("local file");
    localFile.flush();
    const QString loopback = QStringLiteral("127.0.0.1:%1").arg(server.serverPort());
    QTest::newRow("http") << QStringLiteral("http://%1/x.png").arg(loopback) << false << QByteArray();
    QTest::newRow("https") << QStringLiteral("https://%1/x.png").arg(loopback) << false << QByteArray();
    QTest::newRow("ftp") << QStringLiteral("ftp://%1/x.png").arg(loopback) << false << QByteArray();
    QTest::newRow("file on another host") << QStringLiteral("file://127.0.0.1/share/x.png") << false << QByteArray();
    QTest::newRow("data") << QStringLiteral("data:text/plain,inline") << true << QByteArray("inline");
    QTest::newRow("qrc") << QStringLiteral("qrc:/Tooltip.qml") << true << QByteArray("import QtQuick 2.0");
    QTest::newRow("local file") << QUrl::fromLocalFile(localFile.fileName()).toString() << true << QByteArray("local file");
}

void TestLocalOnlyNetwork::managerServesLocalSchemesOnly()
{
    QFETCH(QString, url);
    QFETCH(bool, served);
    QFETCH(QByteArray, body);
    CLocalOnlyNetworkAccessManagerFactory factory;
    std::unique_ptr<QNetworkAccessManager> manager(factory.create(nullptr));
    std::unique_ptr<QNetworkReply> reply(manager->get(QNetworkRequest(QUrl(url))));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    QVERIFY(finished.wait(5000));
    if (served) {
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QVERIFY(reply->readAll().startsWith(body));
    } else {
        QCOMPARE(reply->error(), QNetworkReply::ContentAccessDenied);
        QCOMPARE(reply->readAll(), QByteArray());
        QTest::qWait(50);
        QCOMPARE(connections, 0);
    }
}

QTEST_MAIN(TestLocalOnlyNetwork)
#include "tst_localonlynetwork.moc"
