/*
 * Writes one session log at a time as a text file of entries. open() creates a new file, the write
 * methods gather bytes through append(), and a timer or close() has flush() pass them to the
 * system. A set shared by all writers of the process holds the paths of open logs. After a failure
 * the file is gone, and writes are ignored until the next open().
 */
#include "session/log/SessionLogWriter.h"

#include "session/rows/TranscriptFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace {
QSet<QString>& registry()
{
    static QSet<QString> paths;
    return paths;
}
} // namespace

QString SessionLogWriter::prepareFolder(const QString& folder, QString* reason)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return info.absoluteFilePath();
    if (info.exists() || !QDir().mkpath(folder)) {
        *reason = info.exists() ? tr("不是文件夹") : tr("无法创建文件夹");
        return QString();
    }
    // Reached only for a folder just made here; one that already existed was returned above and
    // keeps its permissions.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QFileInfo(folder).absoluteFilePath();
}

SessionLogWriter::SessionLogWriter(QObject* parent) : QObject(parent)
{
    flushTimer.setSingleShot(true);
    flushTimer.setInterval(kFlushDelayMs);
    connect(&flushTimer, &QTimer::timeout, this, &SessionLogWriter::flush);
}

SessionLogWriter::~SessionLogWriter()
{
    close();
}

QSet<QString> SessionLogWriter::openLogs()
{
    return registry();
}

bool SessionLogWriter::open(const QString& folder, const QString& target, const QDateTime& when)
{
    // Has to come first: the pending bytes, the entry state and logPath still belong to the
    // previous log.
    close();
    commands.clear();
    newestCommand = 0;
    entryOpen = false;
    atLineStart = true;
    QString reason;
    const QString dir = prepareFolder(folder, &reason);
    if (dir.isEmpty()) {
        logPath = QDir::cleanPath(folder);
        fail(reason);
        return false;
    }
    const QString name = transcript::defaultFileName(target, when);
    const QString stem = name.left(name.size() - 4); // without ".txt"
    auto candidate = std::make_unique<QFile>();
    // A taken name leads to "<stem>-2.txt", then "<stem>-3.txt", and so on.
    for (int n = 1;; ++n) {
        logPath = QDir(dir).filePath(n == 1 ? name : QStringLiteral("%1-%2.txt").arg(stem).arg(n));
        candidate->setFileName(logPath);
        // NewOnly: never another log's file, even one a second tab opens in the same second.
        if (candidate->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::NewOnly))
            break;
        // When no file of that name exists, the open failed for another reason, and a further
        // number would not help. The bound of 1000 ends the search.
        if (!candidate->exists() || n >= 1000) {
            fail(candidate->errorString());
            return false;
        }
    }
    candidate->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Set only after the open succeeded, since a null `file` is how the other methods know that no
    // log is open.
    file = std::move(candidate);
    registry().insert(logPath);
    return true;
}

void SessionLogWriter::close()
{
    if (!file)
        return;
    endEntry();
    flush();
    // Checked again because a failed flush() goes through fail(), which has already reset the
    // file.
    if (file) {
        file->close();
        file.reset();
    }
    registry().remove(logPath);
}

void SessionLogWriter::setTextFilter(std::function<QByteArray(const QByteArray&)> filter)
{
    textFilter = std::move(filter);
}

void SessionLogWriter::writeCommand(const QString& time, const QString& command, qint32 id)
{
    if (!file)
        return;
    endEntry();
    append(transcript::commandEntry(time, command));
    commands.insert(id, command);
    newestCommand = id;
}

void SessionLogWriter::writePiece(const QString& time, const QString& text, qint32 id)
{
    if (!file)
        return;
    const QByteArray utf8 = text.toUtf8();
    const QByteArray bytes = textFilter ? textFilter(utf8) : utf8;
    // Pieces of one id in a row share a header. If commands 1 and 2 were sent, output of 2 gets
    // the plain result header, while late output of 1 gets an arrow and its command's text. An id
    // with no command in this log is shown as a number.
    if (!entryOpen || entryId != id) {
        endEntry();
        if (id == newestCommand)
            append(transcript::resultHeader(time));
        else if (commands.contains(id))
            append('[' + time.toUtf8() + "] (\xe2\x86\x90 # " + commands.value(id).toUtf8() + ")\n");
        else
            append('[' + time.toUtf8() + "] (\xe2\x86\x90 id " + QByteArray::number(id) + ")\n");
        entryOpen = true;
        entryId = id;
    }
    append(bytes);
}

void SessionLogWriter::writeTransferOutcome(const QString& time, const QString& text)
{
    if (!file)
        return;
    endEntry();
    append('[' + time.toUtf8() + "] \xe2\x87\x85\n");
    append(text.toUtf8());
    // append() has updated atLineStart, so this looks at the end of the text just added; after an
    // empty text it still reflects the header's line feed.
    if (!atLineStart)
        append("\n");
}

void SessionLogWriter::endEntry()
{
    if (entryOpen && !atLineStart)
        append("\n");
    entryOpen = false;
}

void SessionLogWriter::append(const QByteArray& bytes)
{
    if (bytes.isEmpty() || !file)
        return;
    pending += bytes;
    // Kept apart from `pending`, which a flush empties while the line in the file may still be
    // unfinished.
    atLineStart = bytes.endsWith('\n');
    // A running timer is not restarted, so the delay counts from the first waiting bytes and
    // steady output cannot keep putting off the write.
    if (!flushTimer.isActive())
        flushTimer.start();
}

void SessionLogWriter::flush()
{
    flushTimer.stop();
    if (!file || pending.isEmpty())
        return;
    const qint64 written = file->write(pending);
    // QFile buffers too: the bytes must reach the system now, not at close.
    if (written != pending.size() || !file->flush()) {
        fail(file->errorString());
        return;
    }
    pending.clear();
}

void SessionLogWriter::fail(const QString& reason)
{
    // Bytes that could not be written are dropped, or they would end up in the next log opened.
    pending.clear();
    flushTimer.stop();
    // When open() fails there is no file yet, and logPath may name another writer's log, whose
    // place in the registry must stay.
    if (file) {
        file->close();
        file.reset();
        registry().remove(logPath);
    }
    // Emitted last, so a slot that calls back finds the writer already closed.
    emit failed(logPath, reason);
}
