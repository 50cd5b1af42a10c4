#include "app/screen/ScreenScale.h"

#include "app/screen/UiScaling.h"

#include <QGuiApplication>
#include <QScreen>

ScreenScale::ScreenScale(QObject* parent) : QObject(parent)
{
    // Without a GUI application (a console-only process) there is no screen: sizes stay as given.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        adoptScreen(QGuiApplication::screens().value(0));
        connect(app, &QGuiApplication::screenRemoved, this, &ScreenScale::onScreenRemoved);
    }
}

int ScreenScale::scale(int nSize) const
{
    if (!primaryScreen)
        return nSize;
    return scaleUiSize(nSize, sizeClass, primaryScreen->size());
}

void ScreenScale::adoptScreen(QScreen* screen)
{
    primaryScreen = screen;
    if (screen) {
        const QSizeF mm = screen->physicalSize();
        sizeClass = screenClassForArea(physicalAreaMm2(mm.width(), mm.height()));
    }
}

void ScreenScale::onScreenRemoved(QScreen* screen)
{
    // The stored screen is gone: scale for the first remaining screen, or not at all.
    if (screen && screen == primaryScreen)
        adoptScreen(screenAfterRemoval(primaryScreen, screen, QGuiApplication::screens()));
}
