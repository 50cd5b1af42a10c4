#pragma once

#include "session/transfer/FileTransfer.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <QVector>

// One file to copy on one box.
struct TransferJob {
    FileTransfer::Direction direction = FileTransfer::Direction::Pull;
    QString remote;
    QString local;
};

// The files of a run (--pull or --push, with --to), one direction per run, and where each goes
// on each box. Pull: one file, one box: --to names the local file, or, when it is an existing
// folder or ends with a separator, the folder it goes into under the remote file's name; several
// files: --to is a folder; a fleet: each box writes <to>/<box folder>/<name>. Push: one file:
// --to names the remote file or folder (the engine adds the name to a folder); several files:
// --to is a remote folder and each file keeps its local name. Every box gets the same pushes.
class TransferPlan
{
    Q_DECLARE_TR_FUNCTIONS(TransferPlan)

public:
    TransferPlan() = default;
    TransferPlan(FileTransfer::Direction direction, QStringList files, QString to, bool fleet);

    [[nodiscard]] bool isEmpty() const { return files.isEmpty(); }
    [[nodiscard]] FileTransfer::Direction direction() const { return dir; }
    [[nodiscard]] int size() const { return int(files.size()); }

    // Everything that can be known before a box is reached: remote paths absolute, a local name
    // for every pulled file that needs one, no two files onto one, pushed files readable, a pull's
    // folder not an existing file. False with a reason naming the file.
    [[nodiscard]] bool check(QString* error) const;

    // The transfers of one box, in the order given; `boxFolder` is the box's folder under --to
    // for a fleet's pulls (transferFolderName), unused otherwise.
    [[nodiscard]] QVector<TransferJob> jobsFor(const QString& boxFolder) const;

private:
    [[nodiscard]] bool pullIntoFolder() const;
    [[nodiscard]] QString pushedRemote(const QString& local) const;

    FileTransfer::Direction dir = FileTransfer::Direction::Pull;
    QStringList files; // remote paths (pull) or local ones (push)
    QString to;
    bool fleet = false;
};
