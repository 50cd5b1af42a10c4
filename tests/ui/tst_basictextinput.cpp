/*
 * Drives the two labelled inputs of the login form, user name and password, in the real loaded
 * window and checks what they hold, show and signal. Input arrives in two ways: as mouse and key
 * events sent to the window, or as values set on the login manager that reach the fields through
 * their bindings. Results are read back as properties of the named items inside each input. Each
 * test starts with emptied stores and a newly loaded window, because a click or a typed key can
 * end a binding or move the focus for whatever runs next.
 */
#include "cloud/LoginManager.h"
#include "tests/ui/UiFixture.h"

#include <QQuickItem>
#include <QtTest>

// Counts the clear button's signals.
class FieldProbe : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
public slots:
    // Has to be a slot, since the test connects to it by its signature string.
    void record() { ++calls; }
};

// The labelled text input, as the form uses it for the user name and the password.
class TestBasicTextInput : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fieldsTakeLongNamesAndPasswords_data();
    void fieldsTakeLongNamesAndPasswords();
    void hintShowsOnlyWhileEmpty();
    void clearButtonSignalsThenEmptiesFocusesAndEndsTheBinding();
    void clearButtonOnAnEmptyFieldStillSignalsAndFocuses();
    void passwordFieldMasksAndShowsTheRememberedPasswordAsStars();
    void labelsLineUpTheBoxes();

private:
    QQuickItem* input(const char* name) const { return ui.find<QQuickItem>(name); }
    // Searches all descendants of one input, so the same part name can be used in both inputs. The
    // callers use the result without a null check, so a part renamed in the QML crashes the test
    // instead of failing a comparison.
    static QQuickItem* part(QQuickItem* input, const char* name)
    {
        return input->findChild<QQuickItem*>(QLatin1String(name));
    }
    // Reads the real content of the field; for a masked field this differs from what is painted.
    static QString fieldText(QQuickItem* input) { return part(input, "editText")->property("text").toString(); }
    CLoginManager* manager() const { return ui.find<CLoginManager>("manager"); }
    UiFixture ui;
};

void TestBasicTextInput::initTestCase()
{
    UiFixture::initProcess(QStringLiteral("basictextinput"));
}

void TestBasicTextInput::init()
{
    // Comes before the load, so that no remembered password or setting fills the fields; the tests
    // on empty fields depend on it.
    UiFixture::resetStores();
    // When the load fails, Qt Test skips the test function, so the tests can take the window for
    // granted.
    QVERIFY(ui.load());
}

void TestBasicTextInput::cleanup()
{
    ui.unload();
}

// Qt Test pairs this with the test of the same name without the suffix and runs init and cleanup
// around each row, so each of the four rows gets its own window.
void TestBasicTextInput::fieldsTakeLongNamesAndPasswords_data()
{
    // The user name takes 64 characters, the password 128 (a stored longer password must stay usable).
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // 60 + 4 = 64 characters. The differing tail shows which end is cut: of the 67 typed
    // characters the last three, "xyz", are dropped and "1234" stays.
    const QString name64 = QString(60, QLatin1Char('u')) + QStringLiteral("1234");
    QTest::newRow("user: 21 typed fit") << "inputUser" << true << QStringLiteral("abcdefghijklmnopqrstu")
                                        << QStringLiteral("abcdefghijklmnopqrstu");
    QTest::newRow("user: typing stops at 64") << "inputUser" << true << name64 + QStringLiteral("xyz") << name64;
    QTest::newRow("user: a longer text from outside is cut") << "inputUser" << false << name64 + QStringLiteral("!") << name64;
    QTest::newRow("password: 30 typed fit") << "inputPassword" << true << QString(30, QLatin1Char('p'))
                                            << QString(30, QLatin1Char('p'));
}

void TestBasicTextInput::fieldsTakeLongNamesAndPasswords()
{
    QFETCH(QString, field);
    QFETCH(bool, typed);
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QQuickItem* box = input(field.toUtf8().constData());
    if (typed) {
        // The click gives the field the focus; typed keys go to whichever item has it.
        ui.click(part(box, "editText"));
        ui.typeText(text);
    } else {
        manager()->setUserName(text); // the field is bound to the login manager's user name
    }
    // This property of the input is the entered text, while the child item also named "textInput"
    // is the label.
    QCOMPARE(box->property("textInput").toString(), shown);
}

void TestBasicTextInput::hintShowsOnlyWhileEmpty()
{
    QQuickItem* user = input("inputUser");
    QQuickItem* hint = part(user, "textTipInput");
    QCOMPARE(hint->property("text").toString(), QStringLiteral("请输入用户名 "));
    QCOMPARE(part(input("inputPassword"), "textTipInput")->property("text").toString(), QStringLiteral("请输入密码 "));
    QVERIFY(hint->isVisible());
    ui.click(part(user, "editText"));
    ui.typeText(QStringLiteral("x"));
    QVERIFY(!hint->isVisible());
    QTest::keyClick(ui.window(), Qt::Key_Backspace);
    QVERIFY(hint->isVisible());
    // The hint and typed text start at the same x.
    QQuickItem* field = part(user, "editText");
    // The field's text begins after its left padding, so the padding is added before both points
    // are compared in scene coordinates.
    QCOMPARE(hint->mapToScene(QPointF()).x(),
             field->mapToScene(QPointF(field->property("leftPadding").toReal(), 0)).x());
}

void TestBasicTextInput::clearButtonSignalsThenEmptiesFocusesAndEndsTheBinding()
{
    QQuickItem* user = input("inputUser");
    QQuickItem* field = part(user, "editText");
    manager()->setUserName(QStringLiteral("tech"));
    QCOMPARE(fieldText(user), QStringLiteral("tech")); // bound to the login manager
    FieldProbe probe;
    // A connection by signature string is only checked at run time, so a renamed signal is caught
    // here.
    QVERIFY(connect(user, SIGNAL(clicked()), &probe, SLOT(record())));

    ui.click(part(user, "rectClear"));
    QCOMPARE(probe.calls, 1);
    QCOMPARE(fieldText(user), QString());
    QVERIFY(field->hasActiveFocus());
    QCOMPARE(manager()->userName(), QString()); // the form empties the property behind the field
    // The binding has ended: a later change of the login manager no longer shows.
    manager()->setUserName(QStringLiteral("other"));
    QCOMPARE(fieldText(user), QString());
}

void TestBasicTextInput::clearButtonOnAnEmptyFieldStillSignalsAndFocuses()
{
    QQuickItem* password = input("inputPassword");
    QCOMPARE(fieldText(password), QString());
    // Makes sure the focus seen at the end comes from the click on the button.
    QVERIFY(!part(password, "editText")->hasActiveFocus());
    QSignalSpy clicked(password, SIGNAL(clicked()));
    ui.click(part(password, "rectClear"));
    QCOMPARE(clicked.count(), 1);
    QVERIFY(part(password, "editText")->hasActiveFocus());
}

void TestBasicTextInput::passwordFieldMasksAndShowsTheRememberedPasswordAsStars()
{
    QQuickItem* password = input("inputPassword");
    QQuickItem* field = part(password, "editText");
    QCOMPARE(field->property("echoMode").toInt(), 2); // TextInput.Password
    manager()->setUserPassword(QStringLiteral("secret"));
    QCOMPARE(fieldText(password), QStringLiteral("******")); // never the password itself
    manager()->setUserPassword(QStringLiteral("a-password-of-20-chr"));
    QCOMPARE(fieldText(password), QString(20, QLatin1Char('*'))); // every character, so the login uses it
    // The row of stars is cut at the field's limit: 130 characters give 128 stars.
    manager()->setUserPassword(QString(130, QLatin1Char('p')));
    QCOMPARE(fieldText(password), QString(128, QLatin1Char('*')));
    ui.click(field);
    // Selects the stars so that typing replaces them; the field is full at 128, and without the
    // selection no typed character would fit.
    QTest::keyClick(ui.window(), Qt::Key_A, Qt::ControlModifier);
    ui.typeText(QStringLiteral("typed"));
    QCOMPARE(fieldText(password), QStringLiteral("typed"));
    // The text property holds the plain input; displayText is what appears on screen and must not
    // reveal it.
    QVERIFY(!field->property("displayText").toString().contains(QStringLiteral("typed")));
}

void TestBasicTextInput::labelsLineUpTheBoxes()
{
    QQuickItem* user = input("inputUser");
    QQuickItem* password = input("inputPassword");
    QCOMPARE(part(user, "textInput")->property("text").toString(), QStringLiteral("用户名: "));
    // The wide space between the two characters makes this label three full-width characters long,
    // like the user name's.
    QCOMPARE(part(password, "textInput")->property("text").toString(), QStringLiteral("密　码: "));
    QCOMPARE(password->property("labelWidth").toReal(), user->property("labelWidth").toReal());
    // Equal label widths alone would not prove alignment, so the left edges of the boxes are
    // compared in scene coordinates too.
    QCOMPARE(part(password, "rectInput")->mapToScene(QPointF()).x(), part(user, "rectInput")->mapToScene(QPointF()).x());
}

QTEST_MAIN(TestBasicTextInput)
#include "tst_basictextinput.moc"
