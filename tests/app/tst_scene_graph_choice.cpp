#include "app/SceneGraphChoice.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QtTest>

// The renderer the console picks for its window. Run offscreen (no OpenGL context at all) and on
// Xvfb (OpenGL through Mesa's llvmpipe, on the CPU): both must end with the software renderer,
// unless the user asks for another.
class TestSceneGraphChoice : public QObject
{
    Q_OBJECT
private slots:
    void softwareRasterisersAreRecognised_data();
    void softwareRasterisersAreRecognised();
    void askingForOpenGlKeepsQtsDefault();
    void withoutAGpuTheSoftwareRendererDraws();
};

void TestSceneGraphChoice::softwareRasterisersAreRecognised_data()
{
    QTest::addColumn<QString>("renderer");
    QTest::addColumn<bool>("software");
    QTest::newRow("Mesa llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
    QTest::newRow("Windows without a driver") << "GDI Generic" << true;
    QTest::newRow("Mesa softpipe") << "softpipe" << true;
    QTest::newRow("Intel") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
    QTest::newRow("NVIDIA") << "NVIDIA GeForce GTX 1060/PCIe/SSE2" << false;
    QTest::newRow("AMD") << "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49)" << false;
    QTest::newRow("ANGLE on Direct3D") << "ANGLE (Intel(R) HD Graphics 4600 Direct3D11 vs_5_0 ps_5_0)" << false;
}

void TestSceneGraphChoice::softwareRasterisersAreRecognised()
{
    QFETCH(QString, renderer);
    QFETCH(bool, software);
    QCOMPARE(isSoftwareOpenGlRenderer(renderer), software);
}

void TestSceneGraphChoice::askingForOpenGlKeepsQtsDefault()
{
    qunsetenv("QT_QUICK_BACKEND");
    qputenv("RD_SCENE_GRAPH", "opengl");
    chooseSceneGraphBackend();
    QCOMPARE(QQuickWindow::sceneGraphBackend(), QString());
    qunsetenv("RD_SCENE_GRAPH");
}

void TestSceneGraphChoice::withoutAGpuTheSoftwareRendererDraws()
{
    qunsetenv("QT_QUICK_BACKEND");
    const QString renderer = chooseSceneGraphBackend();
    // This machine has no GPU: either no context can be made, or Mesa draws on the CPU.
    QVERIFY2(renderer == QLatin1String("none") || isSoftwareOpenGlRenderer(renderer), qPrintable(renderer));
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QVERIFY2(isSoftwareOpenGlRenderer(renderer), qPrintable(renderer));
    QCOMPARE(QQuickWindow::sceneGraphBackend(), QStringLiteral("software"));

}

QTEST_MAIN(TestSceneGraphChoice)
#include "tst_scene_graph_choice.moc"
