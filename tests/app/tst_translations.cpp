/*
 * Checks that the language follows the preferred languages and that the window speaks it. The
 * choice itself is tested from a table, whatever the locale of the process. initTestCase turns
 * RD_EXPECTED_LANGUAGE into the flag the window test compares against. That test installs the
 * translation, loads the main document, then reads texts from Qt's catalogues, from QML objects
 * found by name, and from a login that fails.
 */
#include "app/Startup.h"
#include "platform/CredentialStore.h"
#include "platform/Translations.h"
#include "tests/util/IsolatedEndpoints.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

// The language comes from the locale of the process: CTest runs this file under a Chinese, an
// English and a German locale (tests/app/CMakeLists.txt) and RD_EXPECTED_LANGUAGE names the
// language the window must speak.
class TestTranslations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void languageFollowsThePreferredLanguages_data();
    void languageFollowsThePreferredLanguages();
    void windowSpeaksTheLocaleLanguage();

private:
    // Set once in initTestCase. An unset or empty RD_EXPECTED_LANGUAGE leaves it false, so Chinese
    // is expected, as for "zh".
    bool english = false;
};

void TestTranslations::initTestCase()
{
    applyApplicationIdentity();
    QCoreApplication::setApplicationName(QStringLiteral("Remote Debugger test translations"));
    registerQmlTypes();
    QVERIFY(isolateEndpoints());
    const QByteArray expected = qgetenv("RD_EXPECTED_LANGUAGE");
    // Stops on a mistyped value, which would otherwise be tested as Chinese without notice.
    QVERIFY2(expected.isEmpty() || expected == "zh" || expected == "en", expected.constData());
    english = expected == "en";
}

void TestTranslations::languageFollowsThePreferredLanguages_data()
{
    QTest::addColumn<QStringList>("preferred");
    QTest::addColumn<bool>("chosenEnglish");
    QTest::newRow("nothing") << QStringList{} << false;
    QTest::newRow("C locale") << QStringList{"C"} << false;
    QTest::newRow("Chinese") << QStringList{"zh-CN"} << false;
    QTest::newRow("Chinese, Taiwan") << QStringList{"zh-TW"} << false;
    QTest::newRow("English") << QStringList{"en-US"} << true;
    QTest::newRow("English, underscore") << QStringList{"en_GB"} << true;
    QTest::newRow("English, bare") << QStringList{"en"} << true;
    // A language that is neither Chinese nor English is passed over; when nothing else is left,
    // the choice falls back to Chinese.
    QTest::newRow("German alone") << QStringList{"de-DE", "de"} << false;
    QTest::newRow("German, then English") << QStringList{"de-DE", "en"} << true;
    // The first supported entry decides: zh-CN comes before en-US here, so English is not chosen;
    // the next row swaps them.
    QTest::newRow("Chinese before English") << QStringList{"zh-CN", "en-US"} << false;
    QTest::newRow("English before Chinese") << QStringList{"en-US", "zh-CN"} << true;
    QTest::newRow("French, then Chinese") << QStringList{"fr", "zh"} << false;
}

void TestTranslations::languageFollowsThePreferredLanguages()
{
    QFETCH(QStringList, preferred);
    QFETCH(bool, chosenEnglish);
    QCOMPARE(uiLanguageFor(preferred) == UiLanguage::English, chosenEnglish);
}

void TestTranslations::windowSpeaksTheLocaleLanguage()
{
    // Must come before the document is loaded, because the QML texts are translated as their
    // bindings are first evaluated.
    const UiLanguage language = installTranslation(*qApp);
    QVERIFY2((language == UiLanguage::English) == english,
             qPrintable(QLocale().uiLanguages().join(QLatin1Char(','))));

    // Qt's own texts follow: the disconnect question's buttons and the file dialog.
    struct QtText {
        const char* context;
        const char* source;
        QString chinese;
    };
    const QtText qtTexts[] = {
        {"QPlatformTheme", "Cancel", QStringLiteral("取消")},
        {"DefaultMessageDialog", "OK", QStringLiteral("确定")},
        {"DefaultFileDialog", "Cancel", QStringLiteral("取消")},
        {"DefaultFileDialog", "Filename", QStringLiteral("文件名")},
    };
    // translate returns the source text when it finds no translation, so the English run expects
    // the source itself. A wrong context name therefore shows only in the Chinese run.
    for (const QtText& text : qtTexts)
        QCOMPARE(QCoreApplication::translate(text.context, text.source),
                 english ? QString::fromLatin1(text.source) : text.chinese);

    CCredentialStore credentials(credentialServiceName());
    QQmlApplicationEngine engine;
    prepareEngine(engine, credentials);
    engine.load(mainDocumentUrl());
    QCOMPARE(engine.rootObjects().size(), 1);
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    QVERIFY(window);
    // findChild looks at descendants only, so the window's own name is compared first; without
    // that "mainWindow" would not be found.
    auto find = [window](const char* name) {
        return window->objectName() == QLatin1String(name) ? window : window->findChild<QObject*>(QLatin1String(name));
    };

    struct Text {
        const char* object;
        const char* property;
        QString chinese;
        QString english;
    };
    const Text texts[] = {
        {"mainWindow", "title", QStringLiteral("Velmora远程调试"), QStringLiteral("Velmora Remote Debugger")},
        {"inputUser", "textTemp", QStringLiteral("用户名: "), QStringLiteral("User name: ")},
        {"inputPassword", "tipText", QStringLiteral("请输入密码 "), QStringLiteral("Enter password ")},
        // Not translated: the target label stays as it is in every language.
        {"textConnectHost", "text", QStringLiteral("云账号: "), QStringLiteral("云账号: ")},
    };
    for (const Text& text : texts) {
        QObject* object = find(text.object);
        // Fails with the object's name when it was renamed or removed in the QML, before the null
        // pointer is used.
        QVERIFY2(object, text.object);
        QCOMPARE(object->property(text.property).toString(), english ? text.english : text.chinese);
    }

    // The fields line up whatever the width of the translated labels.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The x of the left edge of the control's input box, or -1 when the control or its box is
    // missing. Scene coordinates make boxes with different parents comparable.
    auto boxLeft = [&find](const char* input) {
        QObject* owner = find(input);
        auto* box = owner ? owner->findChild<QQuickItem*>(QStringLiteral("rectInput")) : nullptr;
        return box ? box->mapToScene(QPointF(0, 0)).x() : -1.0;
    };
    auto* targetBox = qobject_cast<QQuickItem*>(find("rectConnectHost"));
    QVERIFY(targetBox);
    // Rules out the -1 of a missing box; two missing boxes would otherwise compare as equal below.
    QVERIFY(boxLeft("inputUser") > 0);
    QCOMPARE(boxLeft("inputPassword"), boxLeft("inputUser"));
    QCOMPARE(targetBox->mapToScene(QPointF(0, 0)).x(), boxLeft("inputUser"));

    // A message of the C++ side, through the tab's tooltip: the tab's login, which the console's
    // host refuses (isolateEndpoints).
    QObject* session = find("modelCmdResult");
    QVERIFY(session);
    // The method is looked up by name at run time, so the test needs no header for the session's
    // type. The call returns false when no invokable method takes these three strings.
    QVERIFY(QMetaObject::invokeMethod(session, "connectTo", Q_ARG(QString, QStringLiteral("tech")),
                                      Q_ARG(QString, QStringLiteral("secret")), Q_ARG(QString, QStringLiteral("600066051"))));
    QObject* tip = find("textTip");
    QVERIFY(tip);
    // The failure may be reported only once events are processed, so the text is polled until it
    // matches or the time runs out.
    QTRY_COMPARE(tip->property("text").toString(),
                 english ? QStringLiteral("Could not connect to the cloud server!") : QStringLiteral("连接云服务器失败！"));
}

QTEST_MAIN(TestTranslations)
#include "tst_translations.moc"
