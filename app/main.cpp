#include "app/CredentialStore.h"
#include "app/DesktopIntegration.h"
#include "app/SceneGraphChoice.h"
#include "app/Startup.h"
#include "session/DatagramHub.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[])
{
    applyHighDpiPolicy();
    QGuiApplication app(argc, argv);
    applyApplicationIdentity();
    applyDesktopIntegration(app);
    // rd-exec runs of the same user go through this console's port while it holds it.
    DatagramHub::lendPortsToLocalRuns();
    registerQmlTypes();
    chooseSceneGraphBackend();
    // Declared before the engine: it outlives the documents and finishes its writes last.
    CCredentialStore credentials(credentialServiceName());
    loadRememberedPassword(credentials);
    QQmlApplicationEngine engine;
    prepareEngine(engine, credentials);
    return loadAndRun(app, engine, mainDocumentUrl());
}
