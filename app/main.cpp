#include "app/ConsoleOptions.h"
#include "app/DesktopIntegration.h"
#include "app/SceneGraphChoice.h"
#include "app/Startup.h"
#include "platform/CredentialStore.h"
#include "session/transport/DatagramHub.h"
#include "util/Endpoints.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

#include <cstdio>

int main(int argc, char* argv[])
{
    applyHighDpiPolicy();
    QGuiApplication app(argc, argv);
    QString optionError;
    if (!applyConsoleOptions(QGuiApplication::arguments(), endpoints(), &optionError)) {
        std::fprintf(stderr, "remote-debugger: %s\n", qUtf8Printable(optionError));
        return 2;
    }
    applyApplicationIdentity();
    applyDesktopIntegration(app);
    // rd-exec runs of the same user go through this console's port while it holds it.
    DatagramHub::lendPortsToLocalRuns();
    registerQmlTypes();
    chooseSceneGraphBackend();
    enableSessionLogs();
    // Declared before the engine: it outlives the documents and finishes its writes last.
    CCredentialStore credentials(credentialServiceName());
    loadRememberedPassword(credentials);
    QQmlApplicationEngine engine;
    prepareEngine(engine, credentials);
    return loadAndRun(app, engine, mainDocumentUrl());
}
