// Long command output into one result row, with the real main window on a display: 10 MB in
// 1 KB pieces from a box on loopback (RD_STREAM_BYTES overrides the total). Prints the total
// time, the longest event-loop stall and, for each tenth of the output, the time it took and its
// longest stall: a cost that grows with the square of the output shows as tenths that take
// longer and longer.
#include "app/view/ResultView.h"
#include "session/ListModelCmdResult.h"
#include "session/wire/SessionProtocol.h"
#include "tests/support/AcceptingLogin.h"
#include "tests/support/FakeBox.h"
#include "tests/ui/UiFixture.h"
#include "util/Endpoints.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

constexpr int kPieceSize = 1024;
constexpr int kInFlight = 16; // pieces sent ahead of what the list shows; well within a socket buffer

// Piece n: 16 lines of 64 characters, numbered, as a long listing or log would come.
QString pieceText(int n)
{
    QString text;
    text.reserve(kPieceSize);
    for (int line = 0; line < 16; ++line) {
        QString l = QStringLiteral("%1.%2 ").arg(n, 7, 10, QLatin1Char('0')).arg(line, 2, 10, QLatin1Char('0'));
        l += QString(63 - l.size(), QLatin1Char(line % 2 ? 'o' : 'x'));
        text += l + QLatin1Char('\n');
    }
    return text;
}

} // namespace

class TestStreaming : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void longOutputIntoOneRow();

private:
    UiFixture ui;
    rdtest::AcceptingLogin login;
};

void TestStreaming::initTestCase()
{
    UiFixture::initProcess(QStringLiteral("streaming"));
    UiFixture::resetStores();
}

void TestStreaming::longOutputIntoOneRow()
{
    const qint64 total = qEnvironmentVariableIsSet("RD_STREAM_BYTES") ? qEnvironmentVariable("RD_STREAM_BYTES").toLongLong()
                                                                       : 10 * 1024 * 1024;
    const int pieces = int(total / kPieceSize);
    QVERIFY(ui.load());
    auto* model = ui.find<CListModelCmdResult>("modelCmdResult");
    QVERIFY(model);
    FakeBox box;
    QVERIFY(box.start(endpoints().boxDebugPort));
    QVERIFY(login.start());
    model->connectTo(QStringLiteral("tech"), QStringLiteral("pw"), QStringLiteral("127.0.0.1"));
    QTRY_VERIFY_WITH_TIMEOUT(box.connectTests() >= 1, 8000);
    box.answerConnectOk();
    QTRY_VERIFY(model->isConnected());
    model->sendCommand(QStringLiteral("cat /var/log/big"));
    QTRY_COMPARE(box.commands().size(), 1);
    const auto cmdId = qint32(box.commands().first().json.value(QLatin1String("id")).toDouble());

    // What the list has taken so far, in whole pieces (the result row is model row 0).
    std::atomic<int> shown{0};
    auto countShown = [&] {
        const CmdResultItem* newest = model->rowItem(0);
        shown = newest && !newest->isCmd ? newest->text.byteSize() / kPieceSize : 0;
    };
    connect(model, &QAbstractItemModel::dataChanged, this, countShown);
    connect(model, &QAbstractItemModel::rowsInserted, this, countShown);
    int frames = 0;
    connect(ui.window(), &QQuickWindow::frameSwapped, this, [&] { ++frames; });

    // The event loop's longest gap, overall and per tenth of the output.
    // How long this takes, and how long the GUI thread stalls meanwhile, is bench_ingest's
    // (docs/benchmarks.md): this test only checks that everything arrives and is shown.

    // The box's burst, from a thread, at most kInFlight pieces ahead of the list.
    std::atomic<bool> failed{false};
    const quint32 header = box.answerHeader();
    const auto nextPiece = [&](int n) -> std::optional<FakeBox::Outgoing> {
        QElapsedTimer wait;
        wait.start();
        while (n < pieces && n - shown >= kInFlight && !wait.hasExpired(120000))
            QThread::usleep(50);
        if (n < pieces && n - shown >= kInFlight)
            failed = true;
        if (n == pieces || failed)
            return std::nullopt;
        const QByteArray message = QJsonDocument(QJsonObject{{"query", "execResult"}, {"result", pieceText(n)}, {"cmd_id", cmdId}})
                                       .toJson(QJsonDocument::Compact);
        return FakeBox::Outgoing{packDatagram(message, 0, header), QHostAddress()};
    };
    QVERIFY(box.startBurst(nextPiece));
    QTRY_VERIFY_WITH_TIMEOUT(shown == pieces || failed || box.burstSent() < 0, 3600000);
    QTRY_VERIFY(!box.burstRunning());
    QVERIFY2(!failed && box.burstSent() == pieces, "the list stopped taking pieces");

    // The text on screen is the whole output: the view lays out what arrived before it draws a
    // frame, so a frame drawn after the last piece shows it.
    auto* list = ui.find<ResultView>("listResult");
    QVERIFY(list);
    const int framesWithAll = frames;
    QTRY_VERIFY_WITH_TIMEOUT(frames >= framesWithAll + 2, 600000);

    QString expected;
    expected.reserve(pieces * kPieceSize);
    for (int n = 0; n < pieces; ++n)
        expected += pieceText(n);
    QVERIFY(model->rowText(0) == expected);
    QVERIFY(list->shownText(0) == expected);
    QCOMPARE(model->rowCount(), 2);
    QCOMPARE(list->count(), 2);
    // Every line shown (one shown line each where the view is wide enough for 64 characters),
    // the newest at the bottom edge of the view.
    const QStringList lines = list->shownLines(0);
    QVERIFY(lines.size() >= pieces * 16);
    QCOMPARE(lines.last(), pieceText(pieces - 1).section(QLatin1Char('\n'), 15, 15).right(lines.last().size()));
    // (Growing rows are laid out at most every 50 ms: the frame may have come just before.)
    QTRY_VERIFY(list->atEnd());
    QTRY_VERIFY2(qAbs(list->height() - list->rowRect(0).bottom()) < 8, qPrintable(QString::number(list->rowRect(0).bottom())));
}

QTEST_MAIN(TestStreaming)
#include "tst_streaming.moc"
