#include "app/DesktopIntegration.h"

#include "platform/AppInfo.h"
#include "platform/Translations.h"
#include "util/LogCategories.h"

#include <QGuiApplication>
#include <QIcon>

void applyDesktopIntegration(QGuiApplication& app)
{
    QCoreApplication::setApplicationVersion(QString::fromLatin1(app_info::kVersion));
    // On Wayland the shell finds the window's icon and name through this desktop entry.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(app_info::kAppId));
    // X11 and Windows take the icon from the window itself.
    QGuiApplication::setWindowIcon(applicationIcon());
    const UiLanguage language = installTranslation(app);
    qCDebug(lcApp).noquote() << QStringLiteral("Remote Debugger %1 (%2), user interface in %3.")
                                    .arg(QCoreApplication::applicationVersion(), QString::fromLatin1(app_info::kAppId),
                                         QString::fromLatin1(uiLanguageName(language)));
}

QIcon applicationIcon()
{
    // PNGs rather than the SVG: the SVG would need the Qt SVG icon engine at run time.
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/remote-debugger-%1.png").arg(size), QSize(size, size));
    return icon;
}
