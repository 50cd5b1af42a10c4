#include "app/UiScale.h"

#include "app/screen/ScreenScale.h"

#include <QCoreApplication>
#include <QPointer>

int UiScale::scaledUiSize(int designSize)
{
    // Made with the application's first use of a size and gone with the application.
    static QPointer<ScreenScale> scale;
    if (!scale && QCoreApplication::instance())
        scale = new ScreenScale(QCoreApplication::instance());
    return scale ? scale->scale(designSize) : designSize;
}
