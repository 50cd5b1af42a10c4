#pragma once

#include "platform/AppIdentity.h"

#include <QString>
#include <QUrl>

class CCredentialStore;
class QGuiApplication;
class QQmlApplicationEngine;

// High-DPI scaling with the platform's scale factor as it is (150 % stays 1.5): rounding it up
// to a whole number makes the window larger than the screens it was meant for. Call before the
// application object exists.
void applyHighDpiPolicy();

// Registers ListModelCmdResult, LoginManager, ResultView, HistorySearch and the UiScale and
// CommandHistory singletons in com.lumaro.CModel 1.0, and points the device session's activation at the cloud server record.
// Called by start-up and by every test that loads the documents.
void registerQmlTypes();

// Every connection of the console writes a session log, in "logs" of the application's data
// folder unless the settings say otherwise (docs/session-logs.md); logs beyond the settings'
// age and size are removed in the background. Call after the application identity is set.
void enableSessionLogs();

// Reads the remembered password (moving a clear-text one of earlier releases out of the
// settings) before the documents load; waits for the credential store.
void loadRememberedPassword(CCredentialStore& credentials);

// Prepares the engine before the main document loads: the documents reach the network only
// for local resources and find the remembered password as "credentialStore"; the window they
// create is fitted to its screen.
void prepareEngine(QQmlApplicationEngine& engine, CCredentialStore& credentials);

// Loads the main document and runs the event loop. Returns -1 at once, without entering
// the loop, when the document yields no root object. With RD_FIRST_FRAME_REPORT set (start-up
// benchmark only) the first frame of the window is reported on standard output.
[[nodiscard]] int loadAndRun(QGuiApplication& app, QQmlApplicationEngine& engine, const QUrl& mainUrl);

// The resource address of the main window document.
[[nodiscard]] QUrl mainDocumentUrl();
