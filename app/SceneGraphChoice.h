#pragma once

#include <QString>

// Which of Qt Quick's renderers draws the window. The console draws text and flat rectangles;
// where OpenGL itself runs on the CPU (Mesa's llvmpipe, Windows' software OpenGL, a remote
// desktop without a GPU), Qt Quick's software renderer costs far less: it repaints only what
// changed (a blinking cursor, the status line's seconds) and hands the window system only those
// pixels, where OpenGL renders and copies the whole window every frame. Measured under Xvfb
// (docs/benchmarks.md, scripts/bench-quiet.sh): idle 2.6 % of a core against 0.3 %, a stream of
// 1 KB pieces every 10 ms 25 % against 8 %. With a GPU, OpenGL stays.

// True for an OpenGL renderer string of a software rasteriser.
[[nodiscard]] bool isSoftwareOpenGlRenderer(const QString& renderer);

// Chooses the renderer before the first window exists: the one QT_QUICK_BACKEND or
// QMLSCENE_DEVICE asks for when either is set; "software" or "opengl" from RD_SCENE_GRAPH; else
// the software renderer where no OpenGL context can be made or its renderer is a software
// rasteriser. Returns the renderer string that decided ("" where none was asked).
QString chooseSceneGraphBackend();
