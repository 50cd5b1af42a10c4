#include "app/Startup.h"

#include "app/LocalOnlyNetworkAccess.h"
#include "app/screen/WindowFit.h"
#include "app/UiScale.h"
#include "app/view/ResultView.h"
#include "cloud/CloudServerConfig.h"
#include "cloud/LoginManager.h"
#include "platform/CredentialStore.h"
#include "session/history/HistorySearch.h"
#include "session/ListModelCmdResult.h"
#include "session/log/SessionLogPruning.h"
#include "session/log/SessionLogSettings.h"
#include "util/Endpoints.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSettings>
#include <QtQml>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>

void applyHighDpiPolicy()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    // Qt 5.15 rounds 1.5 up to 2 by default: on a 1080p laptop at 150 % the 800 x 600 window
    // became 1600 x 1200 physical pixels, taller than the screen.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

void registerQmlTypes()
{
    static const char uri[] = "com.lumaro.CModel";
    qmlRegisterType<CListModelCmdResult>(uri, 1, 0, "ListModelCmdResult");
    qmlRegisterType<CLoginManager>(uri, 1, 0, "LoginManager");
    qmlRegisterType<ResultView>(uri, 1, 0, "ResultView");
    qmlRegisterSingletonType<UiScale>(uri, 1, 0, "UiScale", [](QQmlEngine*, QJSEngine*) -> QObject* {
        return new UiScale; // owned by the engine
    });
    // The window's one kept command history, read as the window loads; a child of the engine,
    // it writes what is pending when the engine goes, after the window has closed.
    qmlRegisterSingletonType<CommandHistory>(uri, 1, 0, "CommandHistory", [](QQmlEngine* engine, QJSEngine*) -> QObject* {
        return new CommandHistory(commandHistoryPath(), engine);
    });
    qmlRegisterType<HistorySearch>(uri, 1, 0, "HistorySearch");
    // The device session activates boxes through the cloud server the cloud record names
    // (its configuration file may redirect it); the session itself knows nothing of cloud/.
    TargetResolver::setCloudHostSource([] { return QByteArray(cloudHostName()); });
}

void enableSessionLogs()
{
    SessionLogSettings::setDefaultFolder(SessionLogSettings::standardFolder());
    sessionlog::pruneInBackground(SessionLogSettings::load(), {});
}

void loadRememberedPassword(CCredentialStore& credentials)
{
    credentials.load();
    QSettings settings;
    credentials.migrateClearTextPassword(settings);
}

void prepareEngine(QQmlApplicationEngine& engine, CCredentialStore& credentials)
{
    static CLocalOnlyNetworkAccessManagerFactory localOnly;
    engine.setNetworkAccessManagerFactory(&localOnly);
    engine.rootContext()->setContextProperty(QStringLiteral("credentialStore"), &credentials);
    // The window keeps the size the document gives it where the screen holds it, and fits the
    // screen where it does not (a small screen, or a large scale factor). It is shown by then,
    // but nothing is drawn before the event loop runs.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &engine, [](QObject* object, const QUrl&) {
        fitWindowToScreen(qobject_cast<QWindow*>(object));
    });
}

QUrl mainDocumentUrl()
{
    return QUrl(QStringLiteral("qrc:/main.qml"), QUrl::TolerantMode);
}

namespace {

// Start-up measurement (bench/bench_startup, docs/benchmarks.md), off unless the variable
// RD_FIRST_FRAME_REPORT is set: the first frame the main window swaps prints
// "first-frame <steady clock in ns>" on standard output, and the value "quit" then ends the run.
void reportFirstFrame(QGuiApplication& app, QObject* root)
{
    auto* window = qobject_cast<QQuickWindow*>(root);
    if (!window)
        return;
    const bool quit = qgetenv("RD_FIRST_FRAME_REPORT") == "quit";
    auto reported = std::make_shared<std::atomic_bool>(false);
    // Direct: a threaded render loop swaps on its own thread.
    QObject::connect(window, &QQuickWindow::frameSwapped, window, [&app, quit, reported] {
        if (reported->exchange(true))
            return;
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf("first-frame %lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
        std::fflush(stdout);
        if (quit)
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    }, Qt::DirectConnection);
}

} // namespace

int loadAndRun(QGuiApplication& app, QQmlApplicationEngine& engine, const QUrl& mainUrl)
{
    engine.load(mainUrl);
    if (engine.rootObjects().isEmpty())
        return -1;
    if (qEnvironmentVariableIsSet("RD_FIRST_FRAME_REPORT"))
        reportFirstFrame(app, engine.rootObjects().first());
    return app.exec();
}
