/*
 * Checks how CCredentialStore keeps a password across instances, orders quick changes, finishes a
 * write on destruction and takes over a clear-text password from the settings. initTestCase()
 * redirects the settings to a temporary directory and asks the store once; storeReachable then
 * decides which tests run. Each test changes the password through CCredentialStore and confirms
 * the effect from outside, with a separate CredentialRequest or by reading the settings file.
 * init() empties the settings and cleanup() removes the stored entry, so rows do not see each
 * other's data.
 */
#include "platform/AppIdentity.h"
#include "platform/CredentialRequest.h"
#include "platform/CredentialStore.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include "tests/support/StoreExpectation.h"

#include <QtTest>

// The remembered password in the platform's credential store. The suite runs twice: with a
// Secret Service (CI starts one) and with none reachable; each test skips where its
// precondition does not hold.
class TestCredentialStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void passwordSurvivesAnotherInstanceAndEmptyRemovesIt();
    void quickChangesEndWithTheLastOne();
    void pendingWriteFinishesWhenTheStoreIsDestroyedAfterTheEventLoop();
    void clearTextPasswordMovesIntoTheStore_data();
    void clearTextPasswordMovesIntoTheStore();
    void withoutAStoreNothingIsRememberedAndNothingStaysInClear();

private:
    // What the store holds under the test's service: the text, or an error code.
    QPair<CredentialRequest::Outcome, QString> storedEntry() const;
    void requireStore() const;
    QString settingsFileText() const;

    QString service;
    bool storeReachable = false;
    QTemporaryDir settingsDir;
};

#define REQUIRE_STORE() RD_REQUIRE_CREDENTIAL_STORE(storeReachable)

void TestCredentialStore::initTestCase()
{
    applyApplicationIdentity();
    // The suffix gives this suite an application name of its own. QSettings builds its location
    // from that name, so it has to be set before the first settings object is made.
    QCoreApplication::setApplicationName(QCoreApplication::applicationName() + QStringLiteral(" test credentialstore"));
    // Both formats are redirected, so the user's real settings stay untouched whichever one a
    // QSettings object uses. setPath() has no effect on objects that already exist, hence the
    // place this early.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    service = credentialServiceName();
    QVERIFY(service.contains(QStringLiteral("Velmora Co., Ltd")));
    const QPair<CredentialRequest::Outcome, QString> probe = storedEntry();
    // NotFound counts as reachable, because a store that holds no entry has still answered. Only
    // Failed, which storedEntry() also returns after 10 s without an answer, marks it as missing.
    storeReachable = probe.first != CredentialRequest::Outcome::Failed;
    qInfo("Credential store reachable: %s", storeReachable ? "yes" : "no");
}

void TestCredentialStore::init()
{
    QSettings().clear();
}

void TestCredentialStore::cleanup()
{
    if (storeReachable) {
        auto* removal = CredentialRequest::create(CredentialRequest::Kind::Remove, service, CCredentialStore::kKey);
        QSignalSpy done(removal, &CredentialRequest::finished);
        removal->start();
        // Only the end of the request is checked, not its outcome, since a test may have left
        // nothing to remove. wait() sees just the signals sent after it is called, so finished has
        // to come from the event loop and not from within start().
        QVERIFY(done.wait(10000));
    }
}

QPair<CredentialRequest::Outcome, QString> TestCredentialStore::storedEntry() const
{
    auto* read = CredentialRequest::create(CredentialRequest::Kind::Read, service, CCredentialStore::kKey);
    QSignalSpy done(read, &CredentialRequest::finished);
    read->start();
    if (!done.wait(10000))
        return {CredentialRequest::Outcome::Failed, QStringLiteral("no answer")};
    return {read->outcome(), read->text()};
}

// sync() writes pending changes out first, then the file is read as plain bytes. This way a search
// covers what is really on disk and not only the keys QSettings would show. A file that cannot be
// opened gives an empty text.
QString TestCredentialStore::settingsFileText() const
{
    QSettings settings;
    settings.sync();
    QFile file(settings.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void TestCredentialStore::passwordSurvivesAnotherInstanceAndEmptyRemovesIt()
{
    REQUIRE_STORE();
    {
        CCredentialStore first(service);
        // load() succeeds on a store without an entry: having no password is a normal state and
        // not a failure.
        QVERIFY(first.load());
        QVERIFY(first.isAvailable());
        QCOMPARE(first.password(), QString());
        QSignalSpy changed(&first, &CCredentialStore::passwordChanged);
        first.setPassword(QStringLiteral("s3cr€t pw"));
        // The signal is expected during setPassword() itself, before flush() has confirmed the
        // write. The password's euro sign also tests that text beyond ASCII comes back unchanged.
        QCOMPARE(changed.count(), 1);
        QVERIFY(first.flush());
    }
    QCOMPARE(storedEntry(), qMakePair(CredentialRequest::Outcome::Done, QStringLiteral("s3cr€t pw")));
    CCredentialStore second(service);
    QVERIFY(second.load());
    QCOMPARE(second.password(), QStringLiteral("s3cr€t pw"));
    second.setPassword(QString());
    QVERIFY(second.flush());
    QCOMPARE(storedEntry().first, CredentialRequest::Outcome::NotFound); // removed, not stored empty
    QVERIFY(!settingsFileText().contains(QStringLiteral("s3cr")));
}

void TestCredentialStore::quickChangesEndWithTheLastOne()
{
    REQUIRE_STORE();
    CCredentialStore store(service);
    QVERIFY(store.load());
    // Five changes follow each other without a flush, and the empty one in the middle means a
    // removal. If requests could overtake each other, the entry might end up missing or hold
    // "three"; only "four" is right.
    for (const char* value : {"one", "two", "", "three", "four"})
        store.setPassword(QLatin1String(value));
    QVERIFY(store.flush());
    QCOMPARE(storedEntry(), qMakePair(CredentialRequest::Outcome::Done, QStringLiteral("four")));
}

void TestCredentialStore::pendingWriteFinishesWhenTheStoreIsDestroyedAfterTheEventLoop()
{
    REQUIRE_STORE();
    {
        CCredentialStore store(service);
        QVERIFY(store.load());
        // As at exit: the application's event loop has returned, then the store goes.
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // Returns almost at once, as the zero timer quits the loop. The password set next is never
        // flushed, so the destructor at the end of the block has to finish the write without the
        // application's loop running.
        qApp->exec();
        store.setPassword(QStringLiteral("at exit"));
    }
    QCOMPARE(storedEntry(), qMakePair(CredentialRequest::Outcome::Done, QStringLiteral("at exit")));
}

void TestCredentialStore::clearTextPasswordMovesIntoTheStore_data()
{
    QTest::addColumn<QString>("inStore");
    QTest::addColumn<QString>("clearText");
    QTest::addColumn<QString>("remembered");
    QTest::newRow("moved into an empty store") << QString() << QStringLiteral("legacy-pw") << QStringLiteral("legacy-pw");
    QTest::newRow("the store's own password wins") << QStringLiteral("newer-pw") << QStringLiteral("legacy-pw")
                                                  << QStringLiteral("newer-pw");
    QTest::newRow("an empty clear-text entry is only removed") << QString() << QString() << QString();
}

void TestCredentialStore::clearTextPasswordMovesIntoTheStore()
{
    REQUIRE_STORE();
    QFETCH(QString, inStore);
    QFETCH(QString, clearText);
    QFETCH(QString, remembered);
    // The priming instance is flushed and destroyed before the settings are filled, so the store
    // under test finds this password only by loading it.
    if (!inStore.isEmpty()) {
        CCredentialStore prime(service);
        QVERIFY(prime.load());
        prime.setPassword(inStore);
        QVERIFY(prime.flush());
    }
    {
        QSettings settings;
        settings.setValue(QStringLiteral("Destination/password"), clearText);
        settings.setValue(QStringLiteral("Destination/user"), QStringLiteral("tech"));
    }
    CCredentialStore store(service);
    // Loaded before the migration, which has to know whether the store already holds a password:
    // with "newer-pw" there, "legacy-pw" is dropped and not moved.
    QVERIFY(store.load());
    QSettings settings;
    store.migrateClearTextPassword(settings);
    QCOMPARE(store.password(), remembered);
    QVERIFY(!settings.contains(QStringLiteral("Destination/password")));
    QCOMPARE(settings.value(QStringLiteral("Destination/user")).toString(), QStringLiteral("tech")); // the rest stays
    // An empty text is found in any string, so the search only makes sense for a real password.
    if (!clearText.isEmpty())
        QVERIFY(!settingsFileText().contains(clearText));
    if (remembered.isEmpty())
        QCOMPARE(storedEntry().first, CredentialRequest::Outcome::NotFound);
    else
        QCOMPARE(storedEntry(), qMakePair(CredentialRequest::Outcome::Done, remembered));
}

void TestCredentialStore::withoutAStoreNothingIsRememberedAndNothingStaysInClear()
{
    if (storeReachable) {
        // A run marked "absent" exists to cover this case, so a store that answers there is an
        // error in the setup and must not pass as a skip.
        if (qEnvironmentVariable("RD_CREDENTIAL_STORE") == QLatin1String("absent"))
            QFAIL("This run must have no credential store, and one answered.");
        QSKIP("A credential store is reachable; this case runs in the suite's run without one.");
    }
    QSettings().setValue(QStringLiteral("Destination/password"), QStringLiteral("legacy-pw"));
    CCredentialStore store(service);
    // Said once on the debug output, however often the password changes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Credential store unavailable .*not be remembered")));
    QVERIFY(!store.load(3000));
    QVERIFY(!store.isAvailable());
    QSettings settings;
    store.migrateClearTextPassword(settings, 3000);
    // The clear-text entry is removed even though it could not be stored, so the password lives on
    // only in this object's memory.
    QCOMPARE(store.password(), QStringLiteral("legacy-pw")); // serves this run
    QVERIFY(!settings.contains(QStringLiteral("Destination/password")));
    QVERIFY(!settingsFileText().contains(QStringLiteral("legacy-pw")));
    store.setPassword(QStringLiteral("typed"));
    store.setPassword(QString());
    QCOMPARE(store.password(), QString());
    // Reports failure although the password is empty again, because no change can reach a store
    // that is unavailable.
    QVERIFY(!store.flush(1000));
    QVERIFY(!settingsFileText().contains(QStringLiteral("typed")));
}

QTEST_MAIN(TestCredentialStore)
#include "tst_credentialstore.moc"
