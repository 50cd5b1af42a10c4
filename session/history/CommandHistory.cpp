#include "session/history/CommandHistory.h"

#include "session/history/CommandHistoryFile.h"
#include "session/rows/RowOrder.h"
#include "util/LogCategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

namespace {
// A burst of commands (a paste, send to several) makes one write.
constexpr int kSaveDelayMs = 300;

const QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QFileDevice::Permissions kPrivateFolder = kPrivateFile | QFileDevice::ExeOwner;

// The folder of `filePath`, made private to the user when this creates it.
bool ensureFolder(const QString& filePath)
{
    const QString folder = QFileInfo(filePath).absolutePath();
    if (QFileInfo(folder).isDir())
        return true;
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, kPrivateFolder);
    return true;
}

// Replaces the file at `filePath` with `bytes`, private to the user; says the first failure.
bool writeFile(const QString& filePath, const QByteArray& bytes, std::atomic_bool& failureReported)
{
    QSaveFile file(filePath);
    const bool written = ensureFolder(filePath) && file.open(QIODevice::WriteOnly) && file.setPermissions(kPrivateFile)
                         && file.write(bytes) == bytes.size() && file.commit();
    if (!written && !failureReported.exchange(true)) {
        // Once: the next change would say the same.
        qCWarning(lcSession, "The command history %s cannot be written: %s", qPrintable(filePath),
                  qPrintable(file.errorString()));
    }
    return written;
}
} // namespace

CommandHistory::CommandHistory(const QString& path, QObject* parent) : QObject(parent), filePath(path)
{
    writer.setMaxThreadCount(1);
    saveTimer.setSingleShot(true);
    saveTimer.setInterval(kSaveDelayMs);
    connect(&saveTimer, &QTimer::timeout, this, &CommandHistory::saveInBackground);
    // Also when the store itself outlives the event loop.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &CommandHistory::flush);
    load();
}

CommandHistory::~CommandHistory()
{
    flush();
}

void CommandHistory::load()
{
    QFile file(filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcSession, "The command history %s cannot be read: %s", qPrintable(filePath),
                  qPrintable(file.errorString()));
        return;
    }
    const qint64 size = file.size();
    const bool cut = size > kLargestFile;
    if (cut)
        file.seek(size - kLargestFile);
    QByteArray bytes = file.read(kLargestFile);
    if (cut)
        bytes.remove(0, bytes.indexOf('\n') + 1); // the first line is a piece of one
    const QStringList read = historyfile::decode(bytes, kLongestCommand);
    // Newest last: of repeats the newest place counts; of too many, the newest kCapacity.
    QSet<QString> seen;
    for (int i = read.size() - 1; i >= 0 && commands.size() < kCapacity; --i) {
        if (!seen.contains(read.at(i))) {
            seen.insert(read.at(i));
            commands.prepend(read.at(i));
        }
    }
}

QString CommandHistory::at(int index) const
{
    return index >= 0 && index < commands.size() ? commands.at(flippedRow(index, commands.size())) : QString();
}

int CommandHistory::indexOf(const QString& command) const
{
    const int i = commands.lastIndexOf(command);
    return i < 0 ? -1 : int(commands.size()) - 1 - i;
}

int CommandHistory::findOlder(const QString& text, int from) const
{
    if (text.isEmpty())
        return -1;
    for (int index = qMax(from, 0); index < commands.size(); ++index) {
        if (at(index).contains(text, Qt::CaseInsensitive))
            return index;
    }
    return -1;
}

int CommandHistory::findNewer(const QString& text, int from) const
{
    if (text.isEmpty())
        return -1;
    for (int index = qMin(from, count() - 1); index >= 0; --index) {
        if (at(index).contains(text, Qt::CaseInsensitive))
            return index;
    }
    return -1;
}

bool CommandHistory::add(const QString& typed)
{
    if (typed.isEmpty() || typed.at(0).isSpace() || typed.contains(QChar(0)))
        return false;
    const QString command = typed.trimmed();
    if (command.isEmpty() || command.size() > kLongestCommand)
        return false;
    if (!commands.isEmpty() && commands.constLast() == command)
        return true; // already the newest: nothing to write
    commands.removeOne(command);
    commands.append(command);
    while (commands.size() > kCapacity)
        commands.removeFirst();
    pending = true;
    saveTimer.start();
    emit changed();
    return true;
}

void CommandHistory::saveInBackground()
{
    if (!pending)
        return;
    pending = false;
    writer.start([path = filePath, bytes = historyfile::encode(commands), state = writeState] {
        state->lastOk = writeFile(path, bytes, state->failureReported);
    });
}

bool CommandHistory::flush()
{
    saveTimer.stop();
    writer.waitForDone();
    if (!pending)
        return writeState->lastOk;
    pending = false;
    writeState->lastOk = writeFile(filePath, historyfile::encode(commands), writeState->failureReported);
    if (!writeState->lastOk)
        pending = true; // tried again with the next change, and when the store goes
    return writeState->lastOk;
}
