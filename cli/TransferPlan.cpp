/*
 * Decides where each file of a run lands and refuses a run whose paths cannot work. check() and
 * jobsFor() share pullIntoFolder() and pushedRemote(), so clashes are looked for on paths formed
 * by the rules the jobs follow. check() comes first: jobsFor() reports no errors and takes the
 * names as they are.
 */
#include "cli/TransferPlan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {
bool endsWithSeparator(const QString& path)
{
    return path.endsWith(QLatin1Char('/')) || path.endsWith(QDir::separator());
}

// The last name of a remote path as the box reads it: "", "." and ".." name folders.
bool namesFolder(const QString& remote)
{
    // Without a slash lastIndexOf() gives -1 and the whole text is the name; "/data/" leaves an
    // empty one.
    const QString last = remote.mid(remote.lastIndexOf(QLatin1Char('/')) + 1);
    return last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..");
}
} // namespace

TransferPlan::TransferPlan(FileTransfer::Direction direction, QStringList paths, QString target, bool forFleet)
    : dir(direction), files(std::move(paths)), to(std::move(target)), fleet(forFleet)
{
}

bool TransferPlan::pullIntoFolder() const
{
    // The disk is asked last; for one file on one box, a folder that does not exist yet is known
    // only by its trailing separator.
    return fleet || files.size() > 1 || endsWithSeparator(to) || QFileInfo(to).isDir();
}

QString TransferPlan::pushedRemote(const QString& local) const
{
    if (files.size() == 1)
        return to; // a file, or a folder the engine adds the name to
    QString folder = to;
    // A lone "/" is kept: "/data//" with a.txt gives "/data/a.txt", and "/" gives "/a.txt" rather
    // than "//a.txt".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return (folder == QLatin1String("/") ? folder : folder + QLatin1Char('/')) + QFileInfo(local).fileName();
}

bool TransferPlan::check(QString* error) const
{
    // Two files onto one would leave only the last; the local side may not tell case apart.
    QHash<QString, QString> firstOnto;
    // Remembers which file first took each destination, so that the error can name both. Pulls of
    // Log.txt and log.txt into one folder clash because their keys are lower-cased; as pushes they
    // stay apart.
    const auto claim = [&](const QString& option, const QString& file, const QString& onto, Qt::CaseSensitivity cs) {
        const QString key = cs == Qt::CaseSensitive ? onto : onto.toLower();
        if (firstOnto.contains(key)) {
            *error = tr("%1 %2 and %1 %3 would both be written to %4").arg(option, firstOnto.value(key), file, onto);
            return false;
        }
        firstOnto.insert(key, file);
        return true;
    };

    if (dir == FileTransfer::Direction::Pull) {
        const bool intoFolder = pullIntoFolder();
        // A path that does not exist yet passes here; only an existing non-folder rules out a
        // folder.
        if ((fleet || files.size() > 1) && QFileInfo::exists(to) && !QFileInfo(to).isDir()) {
            *error = fleet ? tr("--to %1 is a file: a fleet's pulls need a folder (one folder a box)").arg(to)
                           : tr("--to %1 is a file: several files need a folder").arg(to);
            return false;
        }
        for (const QString& remote : files) {
            if (const QString problem = FileTransfer::remotePathProblem(remote); !problem.isEmpty()) {
                *error = QStringLiteral("--pull: ") + problem;
                return false;
            }
            if (namesFolder(remote)) {
                *error = tr("--pull %1 names a folder: files are copied one by one").arg(remote);
                return false;
            }
            // A single pull to a named file takes its local path from --to, so it needs no derived
            // name and has nothing to clash with.
            if (!intoFolder)
                continue;
            const QString name = FileTransfer::localNameFor(remote);
            if (name.isEmpty()) {
                *error = tr("--pull %1: its name cannot be a local file's; pull it alone, --to naming the file").arg(remote);
                return false;
            }
            // The box folder of a fleet is left out: it is the same for all files of one box, so
            // it cannot change which of them clash.
            if (!claim(QStringLiteral("--pull"), remote, QDir(to).filePath(name), Qt::CaseInsensitive))
                return false;
        }
        return true;
    }

    if (const QString problem = FileTransfer::remotePathProblem(to); !problem.isEmpty()) {
        *error = QStringLiteral("--to: ") + problem;
        return false;
    }
    for (const QString& local : files) {
        const QFileInfo info(local);
        if (!info.exists()) {
            *error = tr("--push %1: no such file").arg(local);
            return false;
        }
        if (info.isDir()) {
            *error = tr("--push %1 is a folder: files are copied one by one").arg(local);
            return false;
        }
        if (!info.isReadable()) {
            *error = tr("--push %1 cannot be read").arg(local);
            return false;
        }
        // With one file pushedRemote() returns --to itself, and there is no second file to clash
        // with.
        if (files.size() > 1 && !claim(QStringLiteral("--push"), local, pushedRemote(local), Qt::CaseSensitive))
            return false;
    }
    return true;
}

QVector<TransferJob> TransferPlan::jobsFor(const QString& boxFolder) const
{
    QVector<TransferJob> jobs;
    // False for every push, whose remote paths come from pushedRemote() instead.
    const bool intoFolder = dir == FileTransfer::Direction::Pull && pullIntoFolder();
    // Only pulls into a folder use this base. For a fleet with --to out and box folder box1, a
    // file with the local name x goes to out/box1/x.
    const QDir base(fleet ? QDir(to).filePath(boxFolder) : to);
    for (const QString& file : files) {
        TransferJob job;
        job.direction = dir;
        if (dir == FileTransfer::Direction::Pull) {
            job.remote = file;
            job.local = intoFolder ? base.filePath(FileTransfer::localNameFor(file)) : to;
        } else {
            job.local = file;
            job.remote = pushedRemote(file);
        }
        jobs << job;
    }
    return jobs;
}
