/*
 * Exercises CLoginManager without a window or a server. Table rows feed a password through
 * setUserPassword(), then check the asterisks made from it and what passwordFor() returns for a
 * typed text. Signal spies count the change notices, which must appear when a value differs from
 * the stored one and stay away when it is set again. Each slot run creates its own manager, so no
 * credentials carry over between rows.
 */
#include "cloud/LoginManager.h"

#include <QtTest>

// The remembered credentials as the login panel shows them: the asterisks, the rule that sends
// the stored password for them, and the change signals the window persists on.
class TestLoginManager : public QObject
{
    Q_OBJECT
private slots:
    void setters_data();
    void setters();
    void asteriskRule_data();
    void asteriskRule();
    void commitSignalsOnlyChanges();
};

void TestLoginManager::setters_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("asterisks");
    QTest::newRow("ascii") << QStringLiteral("secret") << QStringLiteral("******");
    QTest::newRow("chinese") << QStringLiteral("密码") << QStringLiteral("**");
    // One asterisk stands for one UTF-16 unit, not one visible character: the letter is one unit
    // and the emoji a surrogate pair, which makes three.
    QTest::newRow("outside the BMP counts two") << QStringLiteral("a\U0001F600") << QStringLiteral("***");
    QTest::newRow("empty") << QString() << QString();
}

void TestLoginManager::setters()
{
    QFETCH(QString, password);
    QFETCH(QString, asterisks);
    CLoginManager manager;
    QSignalSpy nameChanged(&manager, &CLoginManager::userNameChanged);
    QSignalSpy passwordChanged(&manager, &CLoginManager::userPasswordChanged);
    manager.setUserPassword(password);
    // A new manager already holds an empty password, so setting an empty one is no change and
    // sends no signal.
    QCOMPARE(passwordChanged.count(), password.isEmpty() ? 0 : 1);
    QCOMPARE(manager.convertPassword(), asterisks);
    QCOMPARE(manager.property("convertPassword").toString(), asterisks);
    // The same value a second time must leave the count where it was.
    manager.setUserPassword(password);
    QCOMPARE(passwordChanged.count(), password.isEmpty() ? 0 : 1);
    // The first write goes through the property system and the second through the setter. One
    // signal for both shows that they reach the same stored name.
    manager.setProperty("userName", QStringLiteral("tech"));
    manager.setUserName(QStringLiteral("tech"));
    QCOMPARE(nameChanged.count(), 1);
    QCOMPARE(manager.userName(), QStringLiteral("tech"));
}

void TestLoginManager::asteriskRule_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    const QString stored = QStringLiteral("s3cr3t");
    // The stored password has six characters, so exactly six asterisks mean "unchanged". Five or
    // seven are taken as a password the user typed.
    QTest::newRow("six asterisks use the stored one") << stored << QStringLiteral("******") << stored;
    QTest::newRow("five asterisks as typed") << stored << QStringLiteral("*****") << QStringLiteral("*****");
    QTest::newRow("seven asterisks as typed") << stored << QStringLiteral("*******") << QStringLiteral("*******");
    QTest::newRow("typed in full") << stored << stored << stored;
    QTest::newRow("another password") << stored << QStringLiteral("n3w-pass") << QStringLiteral("n3w-pass");
    // An empty password has no asterisks, so an empty entry matches it and the result is empty
    // either way.
    QTest::newRow("both empty") << QString() << QString() << QString();
}

void TestLoginManager::asteriskRule()
{
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    CLoginManager manager;
    manager.setUserPassword(stored);
    QCOMPARE(manager.passwordFor(typed), sent);
}

void TestLoginManager::commitSignalsOnlyChanges()
{
    CLoginManager manager;
    QSignalSpy nameChanged(&manager, &CLoginManager::userNameChanged);
    QSignalSpy passwordChanged(&manager, &CLoginManager::userPasswordChanged);
    manager.commitLogin(QStringLiteral("tech"), QStringLiteral("s3cr3t"));
    QCOMPARE(nameChanged.count(), 1);
    QCOMPARE(passwordChanged.count(), 1);
    QCOMPARE(manager.convertPassword(), QStringLiteral("******"));

    // A tab signed in with the asterisks the form shows: the same credentials, no change.
    manager.commitLogin(QStringLiteral("tech"), manager.passwordFor(manager.convertPassword()));
    QCOMPARE(nameChanged.count(), 1);
    QCOMPARE(passwordChanged.count(), 1);
    // Name and password are compared separately: a new name with the old password raises just the
    // name signal.
    manager.commitLogin(QStringLiteral("other"), QStringLiteral("s3cr3t"));
    QCOMPARE(nameChanged.count(), 2);
    QCOMPARE(passwordChanged.count(), 1);
    QCOMPARE(manager.userName(), QStringLiteral("other"));
}

QTEST_MAIN(TestLoginManager)
#include "tst_login_manager.moc"
