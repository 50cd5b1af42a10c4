#pragma once

#include "cli/BoxResult.h"
#include "cli/BoxRun.h"
#include "cli/ExitCodes.h"
#include "cli/TransferPlan.h"

#include <QHash>
#include <QMap>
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
class TransferLine;
class QIODevice;

// The boxes of a run, up to `parallel` at a time on the one console port (the hub): each box's
// run, its log file, its line on standard error when it fails, and for a fleet the progress, the
// JSON lines (in the order the boxes finish), the gathered outputs and the closing summary (in
// the order of the list), each with the box's files. A single --target is a run of one box whose
// output goes to standard output as it arrives, its files' progress and outcomes to standard
// error. One failed box never stops the run; Ctrl+C does: the boxes in flight are
// disconnected and written, and the boxes not yet started do not run.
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
        int parallel = 16;  // boxes at once
        QVector<int> lines; // each target's line in the targets file; empty for --target
        bool gather = false; // --gather: the outputs grouped on standard output at the end
        TransferPlan transfers; // --pull / --push: the files each box copies before its commands
    };

    FleetRun(std::shared_ptr<DatagramHub> hub, Settings settings, QIODevice& standardOutput, std::FILE* standardError,
             QObject* parent = nullptr);
    ~FleetRun() override;

    void start();
    // Ctrl+C, SIGTERM, SIGHUP or the console lending its port closing (the code it ends with):
    // the boxes in flight are disconnected and written; the boxes not started do not run.
    void interrupt(ExitCode stop);

    [[nodiscard]] ExitCode exitCode() const;
    [[nodiscard]] const QVector<BoxResult>& results() const { return boxes; }

signals:
    void finished();

private:
    void startBoxes();
    void startBox(int index);
    void onBoxFinished(int index);
    void onTransferProgress(int index);
    void onTransferEnded(int index, int transfer);
    void showTransfersInTheBar();
    void recordOutputs(const BoxRun& run, BoxResult& box);
    void writeJson(const BoxResult& box);
    [[nodiscard]] QString writeLog(const BoxRun& run, BoxResult& result);
    void errorLine(const QString& text);
    void end();

    std::shared_ptr<DatagramHub> datagrams;
    Settings settings;
    QIODevice& out;
    std::FILE* err;
    QVector<BoxResult> boxes;
    QSet<QString> logNames;
    QVector<QVector<TransferJob>> jobs; // each box's files
    qint64 finishedBoxesBytes = 0;      // bytes of files copied by boxes that ended
    int nextIndex = 0; // the first box not started
    ExitCode stoppedBy = ExitCode::Ok; // Ok: not stopped
    bool ended = false;
    QMap<int, QPointer<BoxRun>> running; // by the box's place in the list
    QHash<QByteArray, QByteArray> distinctOutputs; // --gather: by SHA-256 (hex)
    std::unique_ptr<OutputPrinter> printer;
    ProgressLine* progress = nullptr;
    std::unique_ptr<TransferLine> transferLine; // one box: its files and its failures on standard error
    CloudSlots* cloudSlots = nullptr;
};
