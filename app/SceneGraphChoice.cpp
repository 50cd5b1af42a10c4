/*
 * Settles the renderer in order of precedence: Qt's own environment variables, then
 * RD_SCENE_GRAPH, then a probe that makes a temporary OpenGL context and reads its renderer name.
 * The probe needs the application object, and the choice has to be made before the first Quick
 * window.
 */
#include "app/SceneGraphChoice.h"

#include "util/LogCategories.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

bool isSoftwareOpenGlRenderer(const QString& renderer)
{
    static const char* const softwareNames[] = {
        "llvmpipe",          // Mesa, and Qt's opengl32sw.dll on Windows
        "softpipe", "swrast", "Software Rasterizer",
        "SWR",               // Mesa's OpenSWR
        "GDI Generic",       // Windows without a driver: OpenGL 1.1 in software
        "Microsoft Basic Render Driver",
    };
    // Searches within the string because drivers add details, as in "llvmpipe (LLVM ..., 256
    // bits)".
    for (const char* name : softwareNames) {
        if (renderer.contains(QLatin1String(name), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

namespace {

// Returns an empty string when any step fails, which the caller treats as having no OpenGL.
QString openGlRenderer()
{
    QOpenGLContext context;
    if (!context.create())
        return {};
    // A context needs a surface to become current; an offscreen one in the context's format avoids
    // showing a window.
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface))
        return {};
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    // Copies the name while the context is still current, since the driver owns the string.
    const QString renderer = name ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    return renderer;
}

} // namespace

QString chooseSceneGraphBackend()
{
    // A variable set to an empty value counts as not set.
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE"))
        return {};
    const QString asked = qEnvironmentVariable("RD_SCENE_GRAPH");
    if (asked == QLatin1String("opengl"))
        return {};
    if (asked == QLatin1String("software")) {
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        return {};
    }
    // Reached for any other value of RD_SCENE_GRAPH too, not only when it is unset.
    const QString renderer = openGlRenderer();
    if (renderer.isEmpty() || isSoftwareOpenGlRenderer(renderer)) {
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
        qCDebug(lcApp).noquote() << QStringLiteral("OpenGL renderer \"%1\": Qt Quick's software renderer draws the window.")
                                        .arg(renderer.isEmpty() ? QStringLiteral("none") : renderer);
    }
    return renderer.isEmpty() ? QStringLiteral("none") : renderer;
}
