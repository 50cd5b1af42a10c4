// A long session in the real main window: many commands and their output put into the model
// in-process (CListModelCmdResult::addResultText, as the session does for each datagram), then
// - find: the full count of a six-letter word that occurs 1000 times in 10 MB (findText set
//   at once, matchCount read), in under 50 ms;
// - save: the transcript of those 10 MB (CListModelCmdResult::saveTranscript), in under 1 s;
// - scrolling: 100 MB over the session, from the top to the bottom one page per frame
//   (pageDown() at every frameSwapped); the 99th percentile of the frame intervals at most 50 ms.
//
// Run on a display: QT_QPA_PLATFORM=xcb tests/support/with-xvfb.sh build/<dir>/bench/bench_session_view
//                   [--find-mb N] [--scroll-mb N] [--row-kb N]
// Nothing is sent: the session is never connected (the list is shown as while connected).

#include "app/view/ResultView.h"
#include "bench/BenchFigures.h"
#include "session/ListModelCmdResult.h"
#include "tests/ui/UiFixture.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kLineBytes = 64;
constexpr int kPieceBytes = 1024; // as the box sends output
const QString kWord = QStringLiteral("zephyr");

// Numbered log-like lines of 64 bytes; `wordEvery` > 0 puts the word into every so many lines,
// `maxWords` times at most.
class LineMaker
{
public:
    explicit LineMaker(qint64 wordEvery, qint64 maxWords = 0) : every(wordEvery), most(maxWords) {}

    QString piece()
    {
        QString text;
        text.reserve(kPieceBytes);
        for (int i = 0; i < kPieceBytes / kLineBytes; ++i) {
            ++line;
            QString l = QStringLiteral("[%1] ").arg(line, 9, 10, QLatin1Char('0'));
            if (every > 0 && line % every == 0 && placed < most) {
                l += QStringLiteral("found ") + kWord + QLatin1Char(' ');
                ++placed;
            }
            l += QString(kLineBytes - 1 - l.size(), QLatin1Char(line % 2 ? 'o' : 'x'));
            text += l + QLatin1Char('\n');
        }
        return text;
    }
    [[nodiscard]] qint64 words() const { return placed; }

private:
    qint64 every;
    qint64 most;
    qint64 line = 0;
    qint64 placed = 0;
};

// Fills the model with `commands` commands, each answered by `rowBytes` of output in pieces.
qint64 fillSession(CListModelCmdResult& model, qint64 totalBytes, qint64 rowBytes, LineMaker& lines)
{
    qint64 filled = 0;
    for (qint32 id = 1; filled < totalBytes; ++id) {
        model.insertCommandRow(QStringLiteral("logcat -d -b %1").arg(id), id);
        for (qint64 row = 0; row < rowBytes && filled < totalBytes; row += kPieceBytes, filled += kPieceBytes)
            model.addResultText(lines.piece(), id);
    }
    return filled;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption findOption(QStringLiteral("find-mb"), QStringLiteral("Output for find and save (MiB)."),
                                        QStringLiteral("MiB"), QStringLiteral("10"));
    const QCommandLineOption scrollOption(QStringLiteral("scroll-mb"), QStringLiteral("Output to scroll through (MiB)."),
                                          QStringLiteral("MiB"), QStringLiteral("100"));
    const QCommandLineOption rowOption(QStringLiteral("row-kb"), QStringLiteral("Output per command (KiB)."),
                                       QStringLiteral("KiB"), QStringLiteral("512"));
    parser.addOptions({findOption, scrollOption, rowOption});
    parser.process(app);
    const qint64 findBytes = qint64(parser.value(findOption).toDouble() * 1024 * 1024);
    const qint64 scrollBytes = qint64(parser.value(scrollOption).toDouble() * 1024 * 1024);
    const qint64 rowBytes = std::max<qint64>(kPieceBytes, parser.value(rowOption).toLongLong() * 1024);
    const QByteArray loadAtStart = bench::loadAverage();

    UiFixture::initProcess(QStringLiteral("bench-session-view"));
    UiFixture ui;
    if (!ui.load()) {
        std::fprintf(stderr, "bench_session_view: the window did not load\n");
        return 1;
    }
    auto* model = ui.find<CListModelCmdResult>("modelCmdResult");
    auto* view = ui.find<ResultView>("listResult");
    if (!model || !view)
        return 1;
    view->setVisible(true); // as while connected
    int frames = 0;
    QObject::connect(ui.window(), &QQuickWindow::frameSwapped, &app, [&] { ++frames; });
    auto nextFrames = [&](int count) {
        const int until = frames + count;
        return bench::waitFor([&] { return frames >= until; }, 30000, 1);
    };

    std::printf("Session view, real window (%s), list %.0f x %.0f px\n", qPrintable(QGuiApplication::platformName()),
                view->width(), view->height());

    // Find and save over 10 MB with the word 1000 times.
    const qint64 findLines = findBytes / kLineBytes;
    LineMaker findText(std::max<qint64>(1, findLines / 1000), 1000);
    const qint64 findFilled = fillSession(*model, findBytes, rowBytes, findText);
    if (!nextFrames(2))
        return 1;
    QElapsedTimer timer;
    timer.start();
    view->setFindText(kWord);
    const int matches = view->matchCount();
    const double findMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    view->setFindText(QString());
    const double clearMs = double(timer.nsecsElapsed()) / 1e6;
    // Typed letter by letter, as in the find bar: every prefix counted again.
    double typedMaxMs = 0;
    for (int i = 1; i <= kWord.size(); ++i) {
        timer.restart();
        view->setFindText(kWord.left(i));
        typedMaxMs = std::max(typedMaxMs, double(timer.nsecsElapsed()) / 1e6);
    }
    view->setFindText(QString());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.txt"));
    timer.restart();
    const QString saveError = model->saveTranscript(path);
    const double saveMs = double(timer.nsecsElapsed()) / 1e6;
    if (!saveError.isEmpty())
        std::fprintf(stderr, "bench_session_view: %s\n", qUtf8Printable(saveError));

    std::printf("  %d rows, %.1f MB of output, the word \"%s\" %lld times; load average %s\n", model->rowCount(),
                double(findFilled) / 1e6, qPrintable(kWord), findText.words(), loadAtStart.constData());
    bench::report("find_count", "find: matches counted", matches, "");
    bench::report("find_ms", "find: full count of a six-letter word in 10 MB", findMs, "ms", 50);
    bench::report("find_typed_max_ms", "  typed letter by letter: longest", typedMaxMs, "ms");
    bench::report("find_clear_ms", "  cleared", clearMs, "ms");
    bench::report("save_ms", "save: transcript of 10 MB", saveMs, "ms", 1000);
    bench::report("save_mb", "  file size", double(QFileInfo(path).size()) / 1e6, "MB");
    if (matches != findText.words())
        std::fprintf(stderr, "bench_session_view: %d matches, %lld expected\n", matches, findText.words());

    // 100 MB over a session, scrolled top to bottom one page per frame.
    model->clearAll();
    LineMaker scrollText(0);
    timer.restart();
    const qint64 scrollFilled = fillSession(*model, scrollBytes, rowBytes, scrollText);
    const double fillMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    if (!nextFrames(1))
        return 1;
    const double layoutMs = double(timer.nsecsElapsed()) / 1e6;
    const qint64 residentFilled = bench::trimmedResidentBytes();
    view->scrollToTop();
    if (!nextFrames(2))
        return 1;

    std::vector<double> intervalsMs;
    QElapsedTimer frameClock;
    int pages = 0;
    const auto connection = QObject::connect(ui.window(), &QQuickWindow::frameSwapped, &app, [&] {
        if (frameClock.isValid())
            intervalsMs.push_back(double(frameClock.nsecsElapsed()) / 1e6);
        frameClock.start();
        if (!view->atEnd()) {
            view->pageDown();
            ++pages;
        }
    });
    timer.restart();
    view->pageDown(); // the first page; every frame after it moves one more
    ++pages;
    const bool reachedEnd = bench::waitFor([&] { return view->atEnd(); }, 3600000, 20);
    const double scrollMs = double(timer.nsecsElapsed()) / 1e6;
    QObject::disconnect(connection);

    std::printf("  %d rows, %.1f MB of output: filled in %.0f ms, first frame (all laid out) after %.0f ms, "
                "resident %.0f MB; load average %s\n",
                model->rowCount(), double(scrollFilled) / 1e6, fillMs, layoutMs, double(residentFilled) / 1e6,
                bench::loadAverage().constData());
    bench::report("scroll_pages", "scroll: pages top to bottom", pages, "");
    bench::report("scroll_frame_p99", "scroll one page per frame: frame interval p99", bench::percentile(intervalsMs, 0.99),
                  "ms", 50);
    bench::report("scroll_frame_median", "  median", bench::percentile(intervalsMs, 0.5), "ms");
    bench::report("scroll_frame_max", "  longest", bench::maximum(intervalsMs), "ms");
    bench::report("scroll_total_s", "  top to bottom", scrollMs / 1e3, "s");
    std::printf("  load average at the end %s\n", bench::loadAverage().constData());
    if (!reachedEnd)
        std::fprintf(stderr, "bench_session_view: the end was not reached\n");
    ui.unload();
    return reachedEnd && saveError.isEmpty() ? 0 : 1;
}
