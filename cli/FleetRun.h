#pragma once

#include "cli/BoxResult.h"
#include "cli/BoxRun.h"
#include "cli/ExitCodes.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdio>
#include <memory>

class DatagramHub;
class OutputPrinter;
class ProgressLine;
class QIODevice;

// The boxes of a run, one after the other on the one console port (the hub): each box's run, its log
// file, its line on standard error when it fails, and for a fleet the progress, the JSON lines
// and the closing summary. A single --target is a run of one box whose output goes to standard
// output as it arrives. One failed box never stops the run; Ctrl+C does, after the current box
// is disconnected and its log written.
class FleetRun : public QObject
{
    Q_OBJECT
public:
    struct Settings {
        BoxPlan plan;
        QStringList targets;
        bool fleet = false; // --targets: summary, progress, optional JSON; no output on stdout
        QString outDir;     // empty: no log files
        bool raw = false;
        bool echo = false;
        bool json = false;
        bool progressOnTerminal = false;
    };

    FleetRun(std::shared_ptr<DatagramHub> hub, Settings settings, QIODevice& standardOutput, std::FILE* standardError,
             QObject* parent = nullptr);
    ~FleetRun() override;

    void start();
    // Ctrl+C, SIGTERM or SIGHUP (the code it ends with): the current box is disconnected and
    // written; the boxes after it do not run.
    void interrupt(ExitCode stop);

    [[nodiscard]] ExitCode exitCode() const;
    [[nodiscard]] const QVector<BoxResult>& results() const { return boxes; }

signals:
    void finished();

private:
    void startBox();
    void onBoxFinished();
    [[nodiscard]] QString writeLog(const BoxRun& run, BoxResult& result);
    void errorLine(const QString& text);
    void end();

    std::shared_ptr<DatagramHub> datagrams;
    Settings settings;
    QIODevice& out;
    std::FILE* err;
    QVector<BoxResult> boxes;
    QSet<QString> logNames;
    int index = 0;
    ExitCode stoppedBy = ExitCode::Ok; // Ok: not stopped
    bool ended = false;
    QPointer<BoxRun> current;
    std::unique_ptr<OutputPrinter> printer;
    ProgressLine* progress = nullptr;
};
