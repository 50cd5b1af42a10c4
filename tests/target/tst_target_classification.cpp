/*
 * Pins down how typed targets are told apart: which account number a MAC address turns into, which
 * texts count as a dotted address and which have the form of a MAC. Each test is a pair, where Qt
 * Test runs the _data slot first and then calls the test slot once per row. The MAC rows take
 * their prefixes from endpoints().macPrefixes by position, "row 1" being p[0], so the order of
 * that list is part of what is tested.
 */
#include "target/TargetClassification.h"
#include "util/Endpoints.h"

#include <QtTest>

class TestTargetClassification : public QObject
{
    Q_OBJECT
private slots:
    void macToAccount_data();
    void macToAccount();
    void everyPrefixRowHasItsOutcome_data();
    void everyPrefixRowHasItsOutcome();
    void dottedAddress_data();
    void dottedAddress();
    void macForm_data();
    void macForm();
};

void TestTargetClassification::macToAccount_data()
{
    const QStringList& p = endpoints().macPrefixes;
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("account");
    // An account is a leading digit and eight more, zero padded. Here 0x010203 is 66051, which
    // gives "6" and "00066051".
    QTest::newRow("row 1, 01 02 03") << p[0] + QStringLiteral(":01:02:03") << QStringLiteral("600066051");
    // This prefix adds 20000000 to the last three octets: 0xFFFFFF is 16777215, so the eight
    // digits are 36777215 after the "8".
    QTest::newRow("row 6, all FF") << p[5] + QStringLiteral(":FF:FF:FF") << QStringLiteral("836777215");
    QTest::newRow("no prefix") << QStringLiteral("AA:BB:CC:00:00:01") << QStringLiteral("900000001");
    QTest::newRow("lower case equals upper")
        << (p[5] + QStringLiteral(":ab:cd:ef")).toLower() << QStringLiteral("831259375");
    // An all-zero MAC has no account: the result is empty, not "900000000".
    QTest::newRow("all zero") << QStringLiteral("00:00:00:00:00:00") << QString();
    // Groups that cannot be read count as 0; reading stops at the first bad group.
    QTest::newRow("bad middle group") << QStringLiteral("AA:BB:CC:12:ZZ:34") << QStringLiteral("901179648");
    // Only 0x12 is read in the row above: 0x120000 is 1179648, and the 34 after the bad group adds
    // nothing. Here the first group is bad already, so the number is 0.
    QTest::newRow("bad first group") << QStringLiteral("AA:BB:CC:QQ:12:34") << QStringLiteral("900000000");
    QTest::newRow("short text") << QStringLiteral("AA:BB") << QStringLiteral("900000000");
}

void TestTargetClassification::macToAccount()
{
    QFETCH(QString, mac);
    QFETCH(QString, account);
    // The :: is needed because the test slot has the same name and hides the function under test.
    QCOMPARE(::macToAccount(mac), account);
}

void TestTargetClassification::everyPrefixRowHasItsOutcome_data()
{
    const QStringList& p = endpoints().macPrefixes;
    QTest::addColumn<QString>("mac");
    QTest::addColumn<QString>("account");
    // Each prefix padded to six octets ending in 00:00:01 (the four-octet rows keep their 4th).
    QTest::newRow("row 1") << p[0] + QStringLiteral(":00:00:01") << QStringLiteral("600000001");
    // The fourth octet belongs to the prefix and also counts in the number: 0x100001 is 1048577,
    // plus 20000000 gives "621048577".
    QTest::newRow("row 2") << p[1] + QStringLiteral(":00:01") << QStringLiteral("6") + QString::number(0x100001 + 20000000).rightJustified(8, QLatin1Char('0'));
    QTest::newRow("row 3") << p[2] + QStringLiteral(":00:01") << QStringLiteral("6") + QString::number(0x200001 + 60000000).rightJustified(8, QLatin1Char('0'));
    QTest::newRow("row 4") << p[3] + QStringLiteral(":00:00:01") << QStringLiteral("700000001");
    // Row 5 shares its first three octets with rows 2 and 3; a fourth octet of theirs takes digit 6.
    QTest::newRow("row 5") << p[4] + QStringLiteral(":30:00:01") << QStringLiteral("8") + QString::number(0x300001).rightJustified(8, QLatin1Char('0'));
    // Row 6 is covered in macToAccount_data(). It and rows 7 to 9 share the digit 8 and differ by
    // offsets of 20000000, 40000000, 60000000 and 80000000. Three octets reach at most 16777215,
    // so their ranges cannot meet.
    QTest::newRow("row 7") << p[6] + QStringLiteral(":00:00:01") << QStringLiteral("840000001");
    QTest::newRow("row 8") << p[7] + QStringLiteral(":00:00:01") << QStringLiteral("860000001");
    QTest::newRow("row 9") << p[8] + QStringLiteral(":00:00:01") << QStringLiteral("880000001");
}

void TestTargetClassification::everyPrefixRowHasItsOutcome()
{
    QFETCH(QString, mac);
    QFETCH(QString, account);
    QCOMPARE(::macToAccount(mac), account);
}

void TestTargetClassification::dottedAddress_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("isAddress");
    QTest::newRow("plain") << QStringLiteral("192.168.1.20") << true;
    QTest::newRow("254 is the largest part") << QStringLiteral("10.254.254.254") << true;
    QTest::newRow("255 is a device number") << QStringLiteral("192.168.1.255") << false;
    QTest::newRow("three parts") << QStringLiteral("10.0.0") << false;
    QTest::newRow("letters count as 0") << QStringLiteral("a.b.c.d") << true;
    // Four parts remain once the empty one is gone, so this still counts as an address.
    QTest::newRow("empty parts dropped") << QStringLiteral("1..2.3.4") << true;
    QTest::newRow("five parts") << QStringLiteral("1.2.3.4.5") << false;
    QTest::newRow("device number") << QStringLiteral("600066051") << false;
    // A number too large to read is refused; it does not count as 0 the way letters do.
    QTest::newRow("huge part") << QStringLiteral("1.2.3.99999999999999999999") << false;
}

void TestTargetClassification::dottedAddress()
{
    QFETCH(QString, target);
    QFETCH(bool, isAddress);
    QCOMPARE(isDottedAddressTarget(target), isAddress);
}

void TestTargetClassification::macForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isMac");
    QTest::newRow("mac") << QStringLiteral("AA:BB:CC:DD:EE:FF") << true;
    // 17 characters, the right length, so only the missing fifth colon rules it out.
    QTest::newRow("four colons") << QStringLiteral("AA:BB:CC:DD:EEEFF") << false;
    QTest::newRow("18 chars") << QStringLiteral("AA:BB:CC:DD:EE:FF0") << false;
    // Length 17 and five colons are enough; the width of each group is not checked.
    QTest::newRow("odd groups still a mac") << QStringLiteral("A:BBB:CC:DD:EE:FF") << true;
}

void TestTargetClassification::macForm()
{
    QFETCH(QString, text);
    QFETCH(bool, isMac);
    QCOMPARE(looksLikeMacAddress(text), isMac);
}

QTEST_GUILESS_MAIN(TestTargetClassification)
#include "tst_target_classification.moc"
