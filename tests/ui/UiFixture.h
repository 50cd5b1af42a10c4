#pragma once

#include <QPointer>
#include <QQuickWindow>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class CCredentialStore;
class QQmlApplicationEngine;
class QQuickItem;

// The real main window, loaded through the start-up functions (type registration, remembered
// password, engine preparation, main document), with settings and credential store entries
// kept apart from the user's own: a temporary settings folder and a service name of the test.
// Its session binds any free UDP port; after initProcess every peer it could reach is a dead end
// of the test (tests/util/IsolatedEndpoints.h) until the test points one at a fake.
class UiFixture
{
public:
    // Once per test process: identity of the test, settings folder, QML types, endpoints.
    static void initProcess(const QString& testName);
    // Empties the settings and the kept command history, and forgets the remembered password of
    // the test's identity.
    static void resetStores();
    // The settings folder of this process.
    static QString settingsDir();
    // Where the window's tabs write their session logs (the console's default folder for
    // this process; the settings may name another).
    static QString sessionLogDir();

    UiFixture();
    ~UiFixture();

    // The UDP port the window's session binds: 0, any free port (a test sets a taken one).
    quint16 consolePort = 0;

    // The UDP port the loaded window's sessions took (0 when the bind failed).
    [[nodiscard]] static quint16 consolePortTaken();

    // Loads the window and waits until it is exposed and active. Warnings and errors printed
    // meanwhile are kept in warnings().
    [[nodiscard]] bool load();
    // Activates the main window again (after a dialog window closed; no window manager here).
    void reactivate() const;
    // Destroys the window, then the credential store (which finishes its writes).
    void unload();

    [[nodiscard]] QQuickWindow* window() const { return mainWindow; }
    [[nodiscard]] QObject* root() const;
    // The window's tabs (qml/ConsoleTabs.qml), every tab's form in the strip's order, and the
    // form of the tab shown.
    [[nodiscard]] QObject* tabs() const;
    [[nodiscard]] QList<QObject*> forms() const;
    [[nodiscard]] QObject* form() const;
    // An object by name: in the tab shown first (every tab has the same names), else anywhere in
    // the window.
    [[nodiscard]] QObject* find(const char* objectName) const;
    // An object by name in one tab's form.
    [[nodiscard]] static QObject* findIn(QObject* tabForm, const char* objectName);
    // A tab's dialog when it is shown; null while it is hidden or not made yet (a tab makes its
    // dialogs on first use).
    [[nodiscard]] static QObject* shownIn(QObject* tabForm, const char* objectName);
    [[nodiscard]] QObject* shown(const char* objectName) const { return shownIn(form(), objectName); }
    template <class T> [[nodiscard]] T* find(const char* objectName) const
    {
        return qobject_cast<T*>(find(objectName));
    }
    [[nodiscard]] QQmlApplicationEngine* engine() const { return qmlEngine.get(); }
    [[nodiscard]] CCredentialStore* credentials() const { return credentialStore.get(); }
    [[nodiscard]] const QStringList& warnings() const;

    // Evaluates a script expression in the scope of the main form's document (its ids).
    QVariant eval(const QString& expression) const;

    // Calls a function of the form (or any object) with QVariant arguments.
    static QVariant call(QObject* object, const char* function, const QVariantList& args = {});

    // Clicks the centre of an item (or a point inside it) in the real window.
    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) const;
    void doubleClick(QQuickItem* item) const;
    // Clicks a point given in an item's own coordinates.
    void clickAt(QQuickItem* item, QPointF at, Qt::MouseButton button = Qt::LeftButton) const;
    void doubleClickAt(QQuickItem* item, QPointF at) const;
    // Types ASCII text into the focused item of the window, key by key.
    void typeText(const QString& text) const;

private:
    std::unique_ptr<CCredentialStore> credentialStore;
    std::unique_ptr<QQmlApplicationEngine> qmlEngine;
    QPointer<QQuickWindow> mainWindow;
};
