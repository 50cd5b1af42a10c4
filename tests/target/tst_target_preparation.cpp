#include "target/TargetPreparation.h"
#include "util/Endpoints.h"

#include <QtTest>

using Route = PreparedTarget::Route;
Q_DECLARE_METATYPE(PreparedTarget::Route)

// The one preparation of a typed target that the login, the activation, the tabs' "already
// open" check and rd-exec share: the text and the route.
class TestTargetPreparation : public QObject
{
    Q_OBJECT
private slots:
    void prepared_data();
    void prepared();
};

void TestTargetPreparation::prepared_data()
{
    const QString prefix = endpoints().macPrefixes.at(0);
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Route>("route");
    QTest::newRow("address with blanks") << " 192.168.1.20\t" << "192.168.1.20" << Route::Direct;
    QTest::newRow("a part of 255 is no address") << "192.168.1.255" << "192.168.1.255" << Route::Relay;
    QTest::newRow("three parts") << "10.0.0" << "10.0.0" << Route::Relay;
    QTest::newRow("device number") << "600066051" << "600066051" << Route::Relay;
    QTest::newRow("MAC, lower case, padded") << QStringLiteral(" ") + (prefix + QStringLiteral(":01:02:03")).toLower()
                                             << "600066051" << Route::Relay;
    QTest::newRow("all-zero MAC names no box") << "00:00:00:00:00:00" << "" << Route::Relay;
    QTest::newRow("blank names no box") << " \t " << "" << Route::Relay;
}

void TestTargetPreparation::prepared()
{
    QFETCH(QString, typed);
    QFETCH(QString, text);
    QFETCH(Route, route);
    const PreparedTarget target = prepareTarget(typed);
    QCOMPARE(target.text, text);
    QCOMPARE(target.route, route);
    QCOMPARE(target.namesABox(), !text.isEmpty());
    // Preparing again changes nothing: a prepared target is its own key.
    QCOMPARE(prepareTarget(target.text).text, text);
    QCOMPARE(prepareTarget(target.text).route, route);
}

QTEST_MAIN(TestTargetPreparation)
#include "tst_target_preparation.moc"
