#pragma once

#include <QString>
#include <QVector>

class QIODevice;

// What one box said, as the console's list holds it: a row per command sent and a row per
// command's output, in the order they appeared, each with its local "hh:mm:ss" time (the command
// when it was sent, the output when its first piece arrived). Pieces join their command's row by
// command id, as in the console: a piece of a newer command opens a row, a late piece of an
// older command finds its own.
class BoxTranscript
{
public:
    struct Row {
        bool isCommand = false;
        QString text;
        QString time;
        qint32 cmdId = 0;
    };

    void addCommand(const QString& command, qint32 cmdId, const QString& time);
    void addPiece(const QString& text, qint32 cmdId, const QString& time);

    [[nodiscard]] const QVector<Row>& rows() const { return list; }
    // The output received for a command so far (empty also when none arrived).
    [[nodiscard]] QString outputOf(qint32 cmdId) const;
    [[nodiscard]] bool hasOutput(qint32 cmdId) const;

    // Writes every row in the console's transcript format (session/TranscriptFormat.h); a
    // debug-log page as the console shows it, or as received when `raw`. False when `out`
    // refuses a write.
    bool write(QIODevice& out, bool raw) const;

private:
    QVector<Row> list;
};
