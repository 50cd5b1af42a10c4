#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>

// The small file tree a simulated box shows to remote commands. It lives in memory only: no
// path ever reaches the host's file system, and a path that climbs above the root is refused.
class VirtualFileSystem {
public:
    struct Node {
        bool isDir = false;
        bool binary = false;   // shown by size only
        QByteArray content;    // text files
        qint64 size = 0;       // binary files: their nominal size; text files: content size
        QDateTime modified;
    };

    enum class Resolve { Ok, OutsideTree, TooLong, Empty };

    // The four directories every box has, from the executable's down to the song data.
    static const char* const kExeDir;
    static const char* const kConfigDir;
    static const char* const kDiskDir;
    static const char* const kDataDir;

    // A tree with the well-known directories and a few files; text mentioning the box.
    explicit VirtualFileSystem(const QString& boxNumber, const QString& boxName);

    // Turns `path` (absolute, or relative to `cwd`) into a normalised absolute path.
    // ".." above "/" is refused rather than clamped.
    [[nodiscard]] Resolve resolve(const QString& cwd, const QString& path, QString* absolute) const;

    [[nodiscard]] const Node* find(const QString& absolute) const;
    // Names of the entries of a directory, sorted.
    [[nodiscard]] QStringList list(const QString& absoluteDir) const;

    void addDir(const QString& absolute);
    void addFile(const QString& absolute, const QByteArray& content);
    void addBinary(const QString& absolute, qint64 size);

private:
    static QString parentOf(const QString& absolute);

    std::map<QString, Node> nodes;
    QDateTime created;
};
