/*
 * Turns a screen's measured area into a size class and the class into the side that lengths scale
 * by, keeping no state; ScreenScale chains the calls and asks here for a successor when its screen
 * goes.
 */
#include "app/screen/UiScaling.h"

#include <QtGlobal>
#include <algorithm>
#include <limits>

int screenClassForArea(qint64 areaMm2)
{
    if (areaMm2 <= 21999)
        return 0;
    if (areaMm2 <= 66735)
        return 1;
    return 2;
}

qint64 physicalAreaMm2(double widthMm, double heightMm)
{
    const double area = widthMm * heightMm;
    if (!(area > 0)) // also catches NaN
        return 0;
    if (area >= 1e15)
        return static_cast<qint64>(1e15);
    return static_cast<qint64>(area);
}

// For nSize 54 on a 1280 x 720 screen of class 0, s is 1280 * 7 / 6 = 1493 and the result 54 *
// 1493 / 1080 = 74; both divisions truncate.
int scaleUiSize(int nSize, int screenClass, QSize screenSize)
{
    const qint64 w = screenSize.width();
    const qint64 h = screenSize.height();
    qint64 s = 0;
    if (screenClass == 2)
        s = std::min(w, h);
    else if (screenClass == 1)
        s = std::max(w, h);
    else
        s = std::max(w, h) * 7 / 6;
    const qint64 scaled = static_cast<qint64>(nSize) * s / 1080;
    return static_cast<int>(std::clamp<qint64>(scaled, std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::max()));
}

QScreen* screenAfterRemoval(QScreen* stored, QScreen* removed, const QList<QScreen*>& screens)
{
    if (stored != removed)
        return stored;
    for (QScreen* screen : screens) {
        if (screen && screen != removed)
            return screen;
    }
    return nullptr;
}
