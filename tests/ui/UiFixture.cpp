#include "tests/ui/UiFixture.h"

#include "app/Startup.h"
#include "platform/CredentialStore.h"
#include "session/ListModelCmdResult.h"
#include "session/log/SessionLogSettings.h"
#include "tests/util/IsolatedEndpoints.h"
#include "util/Endpoints.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QJSValue>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QSettings>
#include <QtTest>

namespace {

QStringList g_warnings;
quint16 g_consolePort = 0;
QtMessageHandler g_previousHandler = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
        g_warnings << text;
    if (g_previousHandler)
        g_previousHandler(type, context, text);
}

QTemporaryDir& settingsFolder()
{
    static QTemporaryDir dir;
    return dir;
}

} // namespace

void UiFixture::initProcess(const QString& testName)
{
    applyApplicationIdentity();
    // A service name and settings file of the test process's own: the user's remembered password
    // and settings stay untouched, and tests running side by side (the same test on two
    // displays, too) do not meet in the credential store.
    QCoreApplication::setApplicationName(QCoreApplication::applicationName() + QStringLiteral(" test ") + testName
                                         + QLatin1Char(' ') + QString::number(QCoreApplication::applicationPid()));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsFolder().path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsFolder().path());
    registerQmlTypes();
    // Session logs as the console writes them, into a folder of the test's own.
    SessionLogSettings::setDefaultFolder(sessionLogDir());
    if (!isolateEndpoints())
        qFatal("No loopback port for the dead-end peers");
}

void UiFixture::resetStores()
{
    QSettings().clear();
    QFile::remove(commandHistoryPath());
    CCredentialStore store(credentialServiceName());
    if (store.load()) {
        store.setPassword(QString());
        store.flush();
    }
}

quint16 UiFixture::consolePortTaken()
{
    return g_consolePort;
}

QString UiFixture::settingsDir()
{
    return settingsFolder().path();
}

QString UiFixture::sessionLogDir()
{
    return QDir(settingsFolder().path()).filePath(QStringLiteral("logs"));
}

UiFixture::UiFixture() = default;

UiFixture::~UiFixture()
{
    unload();
}

bool UiFixture::load()
{
    unload();
    g_warnings.clear();
    g_previousHandler = qInstallMessageHandler(collectWarnings);
    credentialStore = std::make_unique<CCredentialStore>(credentialServiceName());
    loadRememberedPassword(*credentialStore);
    g_warnings.clear(); // an unreachable credential store is reported, and allowed
    qmlEngine = std::make_unique<QQmlApplicationEngine>();
    prepareEngine(*qmlEngine, *credentialStore);
    // Any free port for the window's sessions (unless the test picks one); fake peers answer the
    // one they took. The record keeps the port asked for: every tab opened later asks for the
    // same, and so shares the console's one port.
    endpoints().consoleUdpPort = consolePort;
    qmlEngine->load(mainDocumentUrl());
    // Qt Quick Controls 1 (behind the dialogs) loads Qt's catalogue of its texts into the same
    // translator for every new engine, and a translator loaded again while installed posts a
    // language change; the editable target field then shows its (empty) list's text instead of
    // the target the form put there. The console makes one engine and never sees that: neither
    // does a test that makes several.
    QCoreApplication::removePostedEvents(qApp, QEvent::LanguageChange);
    if (qmlEngine->rootObjects().isEmpty())
        return false;
    g_consolePort = 0;
    if (auto* session = find<CListModelCmdResult>("modelCmdResult"))
        g_consolePort = session->udpLocalPort();
    mainWindow = qobject_cast<QQuickWindow*>(qmlEngine->rootObjects().first());
    if (!mainWindow || !QTest::qWaitForWindowExposed(mainWindow))
        return false;
    mainWindow->requestActivate();
    if (!QTest::qWaitForWindowActive(mainWindow))
        return false;
    QCoreApplication::processEvents();
    return true;
}

void UiFixture::unload()
{
    if (g_previousHandler || qmlEngine) {
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
    }
    qmlEngine.reset();
    credentialStore.reset();
}

QObject* UiFixture::root() const
{
    return qmlEngine && !qmlEngine->rootObjects().isEmpty() ? qmlEngine->rootObjects().first() : nullptr;
}

namespace {
// A `var` property as C++ sees it: a JS value converted to plain variants.
QVariant plain(QVariant value)
{
    if (value.userType() == qMetaTypeId<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    return value;
}
} // namespace

QObject* UiFixture::tabs() const
{
    QObject* top = root();
    return top ? top->findChild<QObject*>(QStringLiteral("consoleTabs")) : nullptr;
}

QList<QObject*> UiFixture::forms() const
{
    QList<QObject*> out;
    if (QObject* tabList = tabs()) {
        for (const QVariant& form : plain(tabList->property("forms")).toList())
            out << form.value<QObject*>();
    }
    return out;
}

QObject* UiFixture::form() const
{
    QObject* tabList = tabs();
    return tabList ? plain(tabList->property("currentForm")).value<QObject*>() : nullptr;
}

QObject* UiFixture::findIn(QObject* tabForm, const char* objectName)
{
    if (!tabForm)
        return nullptr;
    if (tabForm->objectName() == QLatin1String(objectName))
        return tabForm;
    return tabForm->findChild<QObject*>(QLatin1String(objectName));
}

QObject* UiFixture::shownIn(QObject* tabForm, const char* objectName)
{
    QObject* dialog = findIn(tabForm, objectName);
    return dialog && dialog->property("visible").toBool() ? dialog : nullptr;
}

QObject* UiFixture::find(const char* objectName) const
{
    QObject* top = root();
    if (!top)
        return nullptr;
    if (top->objectName() == QLatin1String(objectName))
        return top;
    if (QObject* inShownTab = findIn(form(), objectName))
        return inShownTab;
    return top->findChild<QObject*>(QLatin1String(objectName));
}

QVariant UiFixture::eval(const QString& expression) const
{
    // The context of an element declared inside the form's document holds the form's ids.
    QObject* scope = form();
    QQmlExpression script(qmlContext(find("rectFooter")), scope, expression);
    bool undefined = false;
    QVariant value = script.evaluate(&undefined);
    if (script.hasError())
        qWarning("%s: %s", qPrintable(expression), qPrintable(script.error().toString()));
    if (value.userType() == qMetaTypeId<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    return value;
}

const QStringList& UiFixture::warnings() const
{
    return g_warnings;
}

QVariant UiFixture::call(QObject* object, const char* function, const QVariantList& args)
{
    QVariant result;
    QGenericArgument a[3];
    for (int i = 0; i < args.size() && i < 3; ++i)
        a[i] = Q_ARG(QVariant, args.at(i));
    const bool ok = QMetaObject::invokeMethod(object, function, Q_RETURN_ARG(QVariant, result), a[0], a[1], a[2]);
    if (!ok)
        qWarning("No function %s on %s", function, qPrintable(object ? object->objectName() : QString()));
    return result;
}

void UiFixture::reactivate() const
{
    mainWindow->requestActivate();
    QTRY_VERIFY(QGuiApplication::focusWindow() == mainWindow);
}

void UiFixture::click(QQuickItem* item, Qt::MouseButton button) const
{
    clickAt(item, QPointF(item->width() / 2, item->height() / 2), button);
}

void UiFixture::doubleClick(QQuickItem* item) const
{
    doubleClickAt(item, QPointF(item->width() / 2, item->height() / 2));
}

void UiFixture::clickAt(QQuickItem* item, QPointF at, Qt::MouseButton button) const
{
    QTest::mouseClick(mainWindow, button, Qt::NoModifier, item->mapToScene(at).toPoint());
}

void UiFixture::doubleClickAt(QQuickItem* item, QPointF at) const
{
    QTest::mouseDClick(mainWindow, Qt::LeftButton, Qt::NoModifier, item->mapToScene(at).toPoint());
}

void UiFixture::typeText(const QString& text) const
{
    for (const QChar c : text)
        QTest::keyClick(mainWindow, c.toLatin1());
}
