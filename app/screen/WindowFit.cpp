/*
 * Shrinks and centres a window that is larger than its screen's available area, and leaves the
 * geometry of one that fits alone.
 */
#include "app/screen/WindowFit.h"

#include <QScreen>
#include <QWindow>

std::optional<QRect> fittedGeometry(QSize size, QRect available)
{
    // A screen that reports no geometry gives nothing to fit into.
    if (available.isEmpty() || (size.width() <= available.width() && size.height() <= available.height()))
        return std::nullopt;
    // A 1200 x 700 window on 1000 x 800 becomes 1000 x 700, placed 50 pixels below the area's top.
    const QSize fitted = size.boundedTo(available.size());
    const QPoint offset((available.width() - fitted.width()) / 2, (available.height() - fitted.height()) / 2);
    return QRect(available.topLeft() + offset, fitted);
}

QSize fittedMinimumSize(QSize minimum, QRect available)
{
    return available.isEmpty() ? minimum : minimum.boundedTo(available.size());
}

void fitWindowToScreen(QWindow* window)
{
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // Lowered first, so the smaller geometry set below does not contradict the minimum.
    window->setMinimumSize(fittedMinimumSize(window->minimumSize(), available));
    if (const auto geometry = fittedGeometry(window->size(), available))
        window->setGeometry(*geometry);
}
