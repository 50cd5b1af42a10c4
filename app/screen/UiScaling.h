#pragma once

#include <QList>
#include <QSize>

class QScreen;

// Physical size class of a screen from its area in square millimetres:
// 0 up to 21999, 1 from 22000 to 66735, 2 from 66736 on.
[[nodiscard]] int screenClassForArea(qint64 areaMm2);

// The area used for the class: width x height in millimetres, truncated (never negative).
[[nodiscard]] qint64 physicalAreaMm2(double widthMm, double heightMm);

// Scales a design size (for 1080 reference pixels) to a screen of w x h logical pixels:
// class 2 by the short side, class 1 by the long side, class 0 by the long side x 7/6.
[[nodiscard]] int scaleUiSize(int nSize, int screenClass, QSize screenSize);

// The screen to keep after `removed` disappeared: `stored` when it was another screen, else the
// first remaining screen of `screens`, or none.
[[nodiscard]] QScreen* screenAfterRemoval(QScreen* stored, QScreen* removed, const QList<QScreen*>& screens);
