/*
 * Tests the program's startup: the identity that locates the settings, the exit code when the main
 * document cannot load, and the real main document coming up as one window. initTestCase runs
 * first and sets up names, QML types and endpoints for the whole process. The slots run in the
 * order declared, and the last one puts the real application name back, so it belongs behind those
 * that load documents under the test name.
 */
#include "app/Startup.h"
#include "platform/CredentialStore.h"
#include "tests/util/IsolatedEndpoints.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QtTest>

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void brokenMainDocumentExitsWithMinusOneAndNoWindow();
    void missingMainDocumentExitsWithMinusOne();
    void mainDocumentLoadsWithTheRegisteredTypes();
    void identityLocatesTheSameSettingsEveryRun();
};

void TestStartup::initTestCase()
{
    // The window's settings need an identity; a test name keeps a user's own settings untouched.
    applyApplicationIdentity();
    // Must follow applyApplicationIdentity, which sets the real application name and would
    // overwrite this one.
    QCoreApplication::setApplicationName(QStringLiteral("Remote Debugger test startup"));
    registerQmlTypes();
    // The main document's session binds a free port, not the console's own.
    QVERIFY(isolateEndpoints());
}

void TestStartup::brokenMainDocumentExitsWithMinusOneAndNoWindow()
{
    QQmlApplicationEngine engine;
    // Announced before the load, since only later messages are matched. The test also fails if the
    // warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("broken/main.qml")));
    const int rc = loadAndRun(*qGuiApp, engine, QUrl(QStringLiteral("qrc:/broken/main.qml")));
    QCOMPARE(rc, -1);
    QVERIFY(engine.rootObjects().isEmpty());
    QVERIFY(QGuiApplication::topLevelWindows().isEmpty());
}

void TestStartup::missingMainDocumentExitsWithMinusOne()
{
    QQmlApplicationEngine engine;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("nowhere.qml")));
    QCOMPARE(loadAndRun(*qGuiApp, engine, QUrl(QStringLiteral("qrc:/nowhere.qml"))), -1);
}

void TestStartup::mainDocumentLoadsWithTheRegisteredTypes()
{
    // Declared before the engine, so it is destroyed after the engine that was prepared with it.
    CCredentialStore credentials(credentialServiceName() + QStringLiteral(" test startup"));
    QQmlApplicationEngine engine;
    prepareEngine(engine, credentials);
    engine.load(mainDocumentUrl());
    QCOMPARE(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QVERIFY(window);
    QCOMPARE(window->width(), 800);
    QCOMPARE(window->height(), 600);
}

void TestStartup::identityLocatesTheSameSettingsEveryRun()
{
    applyApplicationIdentity();
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Velmora Co., Ltd"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Remote Debugger"));
    // A QSettings without arguments builds its path from the organisation and application names,
    // so both must appear in it.
    const QString path = QSettings().fileName();
    QVERIFY(path.contains(QStringLiteral("Velmora Co., Ltd")));
    QVERIFY(path.contains(QStringLiteral("Remote Debugger")));
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
