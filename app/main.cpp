#include "app/Startup.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QGuiApplication app(argc, argv);
    applyApplicationIdentity();
    registerQmlTypes();
    QQmlApplicationEngine engine;
    return loadAndRun(app, engine, mainDocumentUrl());
}
