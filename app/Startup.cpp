#include "app/Startup.h"

#include "app/CredentialStore.h"
#include "app/LocalOnlyNetworkAccess.h"
#include "cloud/LoginManager.h"
#include "session/ListModelCmdResult.h"
#include "util/Endpoints.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QSettings>
#include <QtQml>

void applyApplicationIdentity()
{
    // Organisation and application name locate the settings store: keep them constant.
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora Co., Ltd"));
    QCoreApplication::setOrganizationDomain(endpoints().organizationDomain);
    QCoreApplication::setApplicationName(QStringLiteral("Remote Debugger"));
}

void registerQmlTypes()
{
    static const char uri[] = "com.lumaro.CModel";
    qmlRegisterType<CListModelCmdResult>(uri, 1, 0, "ListModelCmdResult");
    qmlRegisterType<CLoginManager>(uri, 1, 0, "LoginManager");
}

QString credentialServiceName()
{
    return QCoreApplication::organizationName() + QLatin1Char('/') + QCoreApplication::applicationName();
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
}

QUrl mainDocumentUrl()
{
    return QUrl(QStringLiteral("qrc:/main.qml"), QUrl::TolerantMode);
}

int loadAndRun(QGuiApplication& app, QQmlApplicationEngine& engine, const QUrl& mainUrl)
{
    engine.load(mainUrl);
    if (engine.rootObjects().isEmpty())
        return -1;
    return app.exec();
}
