#pragma once

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

class QDateTime;

// One connection's session log (docs/session-logs.md): a file that is only ever appended to,
// with the commands and their output in the transcript's entry format (session/rows/TranscriptFormat.h)
// as they happen, in the order they arrive. A piece of output for the command whose entry is
// open continues it; one for the newest command opens "[hh:mm:ss]"; one for an older command
// opens "[hh:mm:ss] (← # <command>)". What is written waits at most flushDelay() in memory (a
// killed console loses no more), and everything is written out on close() and at destruction.
// A log that cannot be written is reported once (failed()) and left: the session goes on without.
class SessionLogWriter : public QObject
{
    Q_OBJECT
public:
    static constexpr int kFlushDelayMs = 250;

    explicit SessionLogWriter(QObject* parent = nullptr);
    ~SessionLogWriter() override;

    // Opens a new log for a connection to `target` in `folder` (made when missing, mode 0700):
    // the save dialog's name for `target` at `when`, with "-2", "-3", ... before ".txt" when
    // that name is taken, mode 0600. A log still open is closed first. False, with failed()
    // emitted, when the folder or the file cannot be made.
    bool open(const QString& folder, const QString& target, const QDateTime& when);
    // Writes out what waits and closes the file.
    void close();
    [[nodiscard]] bool isOpen() const { return file != nullptr; }
    // The open log's path, else the last one opened (empty before any).
    [[nodiscard]] const QString& path() const { return logPath; }

    // "[time] # command": a command sent; its id is remembered for its late output.
    void writeCommand(const QString& time, const QString& command, qint32 id);
    // A piece of output for the command `id`, arrived at `time`.
    void writePiece(const QString& time, const QString& text, qint32 id);
    // "[time] ⇅" and a finished file transfer's outcome.
    void writeTransferOutcome(const QString& time, const QString& text);

    // Passes the UTF-8 of every piece of output through `filter` before it is written (for
    // instance to drop terminal colour sequences); none by default.
    void setTextFilter(std::function<QByteArray(const QByteArray&)> filter);
    // How long written text may wait in memory; kFlushDelayMs by default.
    void setFlushDelay(int ms) { flushTimer.setInterval(ms); }
    [[nodiscard]] int flushDelay() const { return flushTimer.interval(); }
    // Writes out what waits now.
    void flush();

    // The folder of the logs as an absolute path, made with owner-only access (0700) when it is
    // missing. Empty when it cannot be made; `reason` says why.
    [[nodiscard]] static QString prepareFolder(const QString& folder, QString* reason);
    // Every log open in this process (absolute paths): pruning leaves them alone.
    [[nodiscard]] static QSet<QString> openLogs();

signals:
    // The log at `path` cannot be written (`reason` as the system says it). Emitted once per
    // log; nothing more is written to it.
    void failed(const QString& path, const QString& reason);

private:
    void append(const QByteArray& bytes);
    // Ends the open result entry with a line feed when its text stopped mid-line.
    void endEntry();
    void fail(const QString& reason);

    std::unique_ptr<QFile> file;
    QString logPath;
    QByteArray pending;
    QTimer flushTimer;
    std::function<QByteArray(const QByteArray&)> textFilter;
    QHash<qint32, QString> commands; // by id, for the mark of late output
    qint32 newestCommand = 0;
    qint32 entryId = 0;      // the command whose result entry is open
    bool entryOpen = false;
    bool atLineStart = true; // the last byte written (or waiting) ends a line
};
