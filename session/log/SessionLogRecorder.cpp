/*
 * Turns the signals of a connection controller into calls on one session log. The connected state
 * opens and closes the log, appended rows supply the commands, received pieces the output, and a
 * finished transfer its outcome. The handlers do not check for an open log, because the writer
 * ignores writes while it has none.
 */
#include "session/log/SessionLogRecorder.h"

#include "session/connect/ConnectionController.h"
#include "session/log/SessionLogPruning.h"
#include "session/log/SessionLogSettings.h"
#include "session/text/TerminalEscapes.h"
#include "session/transfer/TransferRowText.h"

#include <QDateTime>
#include <QDir>

#include <memory>

namespace {
QString nowText()
{
    return QTime::currentTime().toString(QStringLiteral("hh:mm:ss"));
}
} // namespace

SessionLogRecorder::SessionLogRecorder(ConnectionController& controller, QObject* parent)
    : QObject(parent), control(controller)
{
    connect(&control, &ConnectionController::isConnectedChanged, this, &SessionLogRecorder::onConnectedChanged);
    connect(&control.rows(), &CommandRows::rowAppended, this, &SessionLogRecorder::onRowAppended);
    connect(&control, &ConnectionController::pieceReceived, this,
            [this](const QString& text, qint32 id) { log.writePiece(nowText(), text, id); });
    connect(&control, &ConnectionController::transferFinished, this, [this] {
        if (const FileTransfer* finished = control.transfer())
            log.writeTransferOutcome(nowText(), transferRowText(*finished));
    });
    connect(&log, &SessionLogWriter::failed, this, [this](const QString& path, const QString& reason) {
        emit failed(tr("无法写入会话日志：%1（%2）").arg(QDir::toNativeSeparators(path), reason));
    });
}

QString SessionLogRecorder::folder()
{
    const SessionLogSettings settings = SessionLogSettings::load();
    return settings.folder;
}

void SessionLogRecorder::onConnectedChanged()
{
    if (!control.isConnected()) {
        log.close();
        return;
    }
    if (log.isOpen())
        return; // a reconnect, or a rebooted box back: the same connection, the same log
    // Read afresh for each log, so changed settings take effect with the next log and not in the
    // middle of one.
    const SessionLogSettings settings = SessionLogSettings::load();
    if (!settings.enabled)
        return;
    if (settings.withoutColours) {
        // One stripper per log: a sequence cut between two pieces is still taken out.
        auto stripper = std::make_shared<TerminalEscapes::SgrStripper>();
        // std::function needs a copyable callable; the shared pointer makes every copy of the
        // filter work on the same stripper and its state.
        log.setTextFilter([stripper](const QByteArray& piece) { return stripper->take(piece); });
    } else {
        // The writer keeps its filter across open(), so one set for an earlier log has to be
        // cleared.
        log.setTextFilter(nullptr);
    }
    // Pruning comes after a successful open, when openLogs() already holds the new log's path: the
    // log counts towards the total but cannot be chosen for removal.
    if (log.open(settings.folder, control.target(), QDateTime::currentDateTime()))
        sessionlog::pruneInBackground(settings, SessionLogWriter::openLogs());
}

void SessionLogRecorder::onRowAppended()
{
    const CommandRows& rows = control.rows();
    if (rows.count() == 0)
        return;
    // The slot takes no row from the signal and reads the last one, which is the row just
    // appended. Rows that are not commands are passed over, since output is logged from
    // pieceReceived.
    const CmdResultItem& row = rows.at(rows.count() - 1);
    if (row.isCmd)
        log.writeCommand(row.time, row.content(), row.cmdId);
}
