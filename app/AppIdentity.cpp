#include "app/AppIdentity.h"

#include "util/Endpoints.h"

#include <QCoreApplication>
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
