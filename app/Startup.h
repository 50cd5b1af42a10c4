#pragma once

#include <QUrl>

class QGuiApplication;
class QQmlApplicationEngine;

// Gives the application the identity under which its settings persist between runs.
void applyApplicationIdentity();

// Registers ListModelCmdResult and LoginManager in com.lumaro.CModel 1.0.
// Called by start-up and by every test that loads the documents.
void registerQmlTypes();

// Loads the main document and runs the event loop. Returns -1 at once, without entering
// the loop, when the document yields no root object.
[[nodiscard]] int loadAndRun(QGuiApplication& app, QQmlApplicationEngine& engine, const QUrl& mainUrl);

// The resource address of the main window document.
[[nodiscard]] QUrl mainDocumentUrl();
