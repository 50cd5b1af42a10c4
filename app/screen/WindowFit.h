#pragma once

#include <QRect>
#include <QSize>

#include <optional>

class QWindow;

// The geometry of a window of `size` on a screen with the `available` geometry: none when the
// screen holds it (the platform places it as usual); otherwise as large as the available
// geometry allows, never larger than `size`, and centred on it.
[[nodiscard]] std::optional<QRect> fittedGeometry(QSize size, QRect available);

// The minimum size a window keeps on a screen: its own, but never more than the available
// geometry, so that a fitted window cannot be pushed past the screen's edge again.
[[nodiscard]] QSize fittedMinimumSize(QSize minimum, QRect available);

// Fits a window that is about to be shown to its screen, as above. Sizes are device-independent
// pixels, as the window and its screen give them.
void fitWindowToScreen(QWindow* window);
