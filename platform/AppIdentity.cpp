#include "platform/AppIdentity.h"

#include "util/Endpoints.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

void applyApplicationIdentity()
{
    // Organisation and application name locate the settings store: keep them constant.
    QCoreApplication::setOrganizationName(QStringLiteral("Velmora Co., Ltd"));
    QCoreApplication::setOrganizationDomain(endpoints().organizationDomain);
    QCoreApplication::setApplicationName(QStringLiteral("Remote Debugger"));
}

QString credentialServiceName()
{
    return QCoreApplication::organizationName() + QLatin1Char('/') + QCoreApplication::applicationName();
}

QString rememberedUserName()
{
    // The main window's Settings element (category "Destination") writes it.
    return QSettings().value(QStringLiteral("Destination/user")).toString();
}

QString commandHistoryPath()
{
    // The INI form's path, also where the native settings are the registry (Windows).
    const QSettings ini(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                        QCoreApplication::applicationName());
    const QFileInfo file(ini.fileName());
    return file.dir().filePath(file.completeBaseName() + QStringLiteral(".history"));
}
