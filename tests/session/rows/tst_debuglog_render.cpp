/*
 * Checks how a debug-log page is turned into display markup and into plain text. A page is a fixed
 * header, lines of "seconds, tab, text" each ended by "<br>" and a line feed, and a closing tag;
 * each good line comes out as a gray local time and the escaped text. The table holds only the
 * markup form, and render() derives the plain form from it, so one row covers both functions. The
 * time zone has to be set first, since the expected times are written out in it.
 */
#include "session/rows/DebugLogRender.h"

#include <QtTest>

// The rendering of a box's debug-log page. Time stamps are checked in a fixed zone (UTC+8, no
// daylight saving) so that "local time" has known figures.
class TestDebugLogRender : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void render_data();
    void render();
    void longPageWithoutStampsShowsOnlyItsStampedLine();
};

void TestDebugLogRender::initTestCase()
{
    // POSIX counts hours west of Greenwich as positive, so "-8" means eight hours ahead of UTC. It
    // is set here because this runs before the first row is converted.
    qputenv("TZ", "CST-8");
    // The row with the header cut short relies on this length: its 121 characters are one too few.
    QCOMPARE(debugLogHeader().size(), 122);
}

static QString gray(const char* time)
{
    return QStringLiteral("<font color=\"gray\">") + QLatin1String(time) + QStringLiteral("</font>  ");
}

void TestDebugLogRender::render_data()
{
    // Content that does not begin with exactly this header, letter case included, is returned
    // unchanged, tags and all.
    const QString h = debugLogHeader();
    const QString end = QStringLiteral("</body></html>\n");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("expected");

    QTest::newRow("header only") << h << QString();
    QTest::newRow("header and page end") << h + end << QString();
    QTest::newRow("no header, tags kept") << QStringLiteral("<b>x</b>\t<br>\n") << QStringLiteral("<b>x</b>\t<br>\n");
    QTest::newRow("header cut short") << h.left(121) << h.left(121);
    QTest::newRow("header in other case") << h.toUpper() + QStringLiteral("0\tx<br>\n") << h.toUpper() + QStringLiteral("0\tx<br>\n");
    // Second 0 is midnight UTC and so 08:00:00 here.
    QTest::newRow("epoch in local time") << h + QStringLiteral("0\thello<br>\n") + end
                                         << gray("08:00:00") + QStringLiteral("hello<br>\n");
    // 1700000000 is 22:13:20 UTC, thus 06:13:20 on the next local day; 61 seconds more give
    // 06:14:21.
    QTest::newRow("two lines") << h + QStringLiteral("1700000000\tstart<br>\n1700000061\tnext<br>\n") + end
                               << gray("06:13:20") + QStringLiteral("start<br>\n") + gray("06:14:21") + QStringLiteral("next<br>\n");
    QTest::newRow("negative seconds") << h + QStringLiteral("-1\tx<br>\n") << gray("07:59:59") + QStringLiteral("x<br>\n");
    QTest::newRow("stamp not a number reads 0") << h + QStringLiteral("abc\tx<br>\n") << gray("08:00:00") + QStringLiteral("x<br>\n");
    QTest::newRow("stamp beyond 64 bits reads 0") << h + QStringLiteral("99999999999999999999\tx<br>\n")
                                                   << gray("08:00:00") + QStringLiteral("x<br>\n");
    // This is the largest signed 64 bit number. It parses, unlike the 20 digits above, but lies
    // far outside the dates that can be shown, and falls back to 0 all the same.
    QTest::newRow("stamp beyond year 9999 reads 0") << h + QStringLiteral("9223372036854775807\tx<br>\n")
                                                     << gray("08:00:00") + QStringLiteral("x<br>\n");
    // The text is escaped once as it stands, so an "&amp;" already in it becomes "&amp;amp;". The
    // apostrophe is left alone.
    QTest::newRow("escaping, no double escape") << h + QStringLiteral("0\ta & <b> \"q\" &amp; '<br>\n")
                                               << gray("08:00:00") + QStringLiteral("a &amp; &lt;b&gt; &quot;q&quot; &amp;amp; '<br>\n");
    QTest::newRow("text keeps further tabs and unicode") << h + QStringLiteral("0\t中文\tx<br>\n")
                                                         << gray("08:00:00") + QStringLiteral("中文\tx<br>\n");
    QTest::newRow("line without tab adds nothing") << h + QStringLiteral("no tab<br>\n0\tb<br>\n")
                                                   << gray("08:00:00") + QStringLiteral("b<br>\n");
    // An empty stamp drops the line, whereas a stamp that is present but no number, such as "abc",
    // reads as 0 and keeps it.
    QTest::newRow("tab at line start adds nothing") << h + QStringLiteral("\tx<br>\n0\tb<br>\n")
                                                    << gray("08:00:00") + QStringLiteral("b<br>\n");
    // A tab that only comes in a later line does not belong to this one: the line has no stamp.
    QTest::newRow("tab beyond own line end") << h + QStringLiteral("123 text<br>\n456<br>\n0\tc<br>\n")
                                             << gray("08:00:00") + QStringLiteral("c<br>\n");
    QTest::newRow("tab only after the last line end") << h + QStringLiteral("1<br>\n2\t") << QString();
    // A last line without its end is left out, even though its stamp is complete.
    QTest::newRow("last line without line end") << h + QStringLiteral("0\ta<br>\n0\tpartial") << gray("08:00:00") + QStringLiteral("a<br>\n");
    // Only "<br>" with the line feed ends a line, so the second "0" and its tab stay in the first
    // line's text.
    QTest::newRow("br without line feed is no line end") << h + QStringLiteral("0\ta<br>0\tb<br>\n")
                                                          << gray("08:00:00") + QStringLiteral("a&lt;br&gt;0\tb<br>\n");
    // Rendering has to stop at the closing tag. Read as a stamp, "</body></html>0" would be no
    // number, count as 0 and let "b" through.
    QTest::newRow("nothing after page end") << h + QStringLiteral("0\ta<br>\n</body></html>0\tb<br>\n")
                                            << gray("08:00:00") + QStringLiteral("a<br>\n");
    QTest::newRow("page end cut short") << h + QStringLiteral("</body></ht") << QString();
}

void TestDebugLogRender::render()
{
    QFETCH(QString, content);
    QFETCH(QString, expected);
    QCOMPARE(renderDebugLog(content), expected);

    // The plain form shows the same entries: the stamp, two blanks, the text as the page holds it.
    QString plain = expected;
    // Content that is no page comes back unchanged from both functions, so its own tags must not
    // be stripped here.
    if (isDebugLogPage(content)) {
        // The tags are removed while the text's own angle brackets are still escaped, so only
        // markup is hit. "&amp;" is undone last: done earlier, "&amp;lt;" would end up as "<".
        plain.remove(QStringLiteral("<font color=\"gray\">")).remove(QStringLiteral("</font>"));
        plain.replace(QStringLiteral("<br>\n"), QStringLiteral("\n"));
        plain.replace(QStringLiteral("&lt;"), QStringLiteral("<")).replace(QStringLiteral("&gt;"), QStringLiteral(">"));
        plain.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    }
    QCOMPARE(debugLogPlainText(content), plain);
}

void TestDebugLogRender::longPageWithoutStampsShowsOnlyItsStampedLine()
{
    // 100000 lines without any tab: each line's tab search stays inside the line (the fuzz
    // target's time limit catches a search that runs on).
    QString page = debugLogHeader();
    // Each line is 25 characters, so the page holds 2.5 million. Searches that ran on to the tab
    // in the last line would read over a million characters per line on average.
    for (int i = 0; i < 100000; ++i)
        page += QStringLiteral("line without a stamp<br>\n");
    page += QStringLiteral("0\tlast<br>\n");
    QCOMPARE(renderDebugLog(page), gray("08:00:00") + QStringLiteral("last<br>\n"));
}

QTEST_APPLESS_MAIN(TestDebugLogRender)
#include "tst_debuglog_render.moc"
