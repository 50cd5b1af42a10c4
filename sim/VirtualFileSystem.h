#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>

// The small file tree a simulated box shows to remote commands. It lives in memory only: no
// path ever reaches the host's file system, and a path that climbs above the root is refused.
// Files hold real bytes and are written like files on a disk (at offsets, holes filled with
// zeros, truncation); the factory binaries only have a nominal size and pseudo-random content
// that is made when read (sim/RandomBytes.h). Folders can be mounted read-only, and the bytes
// the box may add are limited (its free space).
class VirtualFileSystem {
public:
    enum class Type { Dir, File, NullDevice };

    struct Node {
        Type type = Type::File;
        QByteArray bytes;       // content of a file that holds real bytes
        bool generated = false; // content: the pseudo-random bytes of `seed`, `size` of them
        quint64 seed = 0;
        qint64 size = 0;
        bool executable = false;
        QDateTime modified;

        [[nodiscard]] bool isDir() const { return type == Type::Dir; }
        [[nodiscard]] bool isFile() const { return type == Type::File; }
    };

    enum class Resolve { Ok, OutsideTree, TooLong, Empty };

    // Why a change of the tree failed; errorText() gives the system's wording.
    enum class Error { None, NotFound, NotDir, IsDir, ReadOnly, NoSpace, Exists, NotEmpty, Invalid };

    // The four directories every box has, from the executable's down to the song data.
    static const char* const kExeDir;
    static const char* const kConfigDir;
    static const char* const kDiskDir;
    static const char* const kDataDir;
    // A folder every box can write to.
    static const char* const kScratchDir;
    // Free space for new bytes unless a box's profile says otherwise.
    static constexpr qint64 kDefaultCapacity = qint64(256) << 20;

    // A tree with the well-known directories and a few files; text mentioning the box.
    explicit VirtualFileSystem(const QString& boxNumber, const QString& boxName);

    // Turns `path` (absolute, or relative to `cwd`) into a normalised absolute path.
    // ".." above "/" is refused rather than clamped.
    [[nodiscard]] static Resolve resolve(const QString& cwd, const QString& path, QString* absolute);

    [[nodiscard]] const Node* find(const QString& absolute) const;
    // Names of the entries of a directory, sorted.
    [[nodiscard]] QStringList list(const QString& absoluteDir) const;

    void addDir(const QString& absolute);
    void addFile(const QString& absolute, const QByteArray& content);
    void addBinary(const QString& absolute, qint64 size);

    // Folders (absolute, normalised) where nothing may be created, written, moved or removed.
    void setReadOnlyDirs(const QStringList& absoluteDirs);
    // How many bytes the files may grow by in total over what the box starts with.
    void setCapacity(qint64 bytes);
    [[nodiscard]] bool isReadOnly(const QString& absolute) const;
    [[nodiscard]] qint64 freeBytes() const;

    // Bytes [offset, offset + length) of a file, fewer at its end; empty for a folder or the null device.
    [[nodiscard]] QByteArray read(const QString& absolute, qint64 offset, qint64 length) const;
    [[nodiscard]] QByteArray readAll(const QString& absolute) const;

    // Opens a file for writing as open(O_CREAT [| O_TRUNC]) would: creates it when missing.
    [[nodiscard]] Error openForWrite(const QString& absolute, bool truncate);
    // Writes at an offset of an existing file (zeros fill a hole). With too little free space it
    // writes what fits, sets *written, and answers NoSpace. The null device takes everything.
    [[nodiscard]] Error write(const QString& absolute, qint64 offset, const QByteArray& data, qint64* written);
    [[nodiscard]] Error append(const QString& absolute, const QByteArray& data, qint64* written);
    // Cuts or extends (with zeros) an existing file to `size` bytes.
    [[nodiscard]] Error resize(const QString& absolute, qint64 size);
    // Replaces (or creates) a file with `size` pseudo-random bytes of `seed`; fewer when the
    // space runs out (then NoSpace, with *written what it holds).
    [[nodiscard]] Error createRandom(const QString& absolute, qint64 size, quint64 seed, qint64* written);
    [[nodiscard]] Error makeDir(const QString& absolute);
    // Removes a file, or a folder (with everything in it only when `recursive`).
    [[nodiscard]] Error remove(const QString& absolute, bool recursive);
    // rename(2): moves a file or folder to a new absolute path, replacing a file or an empty
    // folder there.
    [[nodiscard]] Error rename(const QString& from, const QString& to);
    // Sets the time of an existing node to now.
    void touch(const QString& absolute);

    [[nodiscard]] static QString errorText(Error error);
    [[nodiscard]] static QString parentOf(const QString& absolute);
    [[nodiscard]] static QString nameOf(const QString& absolute);

private:
    // What a create in `absolute` would run into: missing or non-folder parent, read-only.
    [[nodiscard]] Error canCreateIn(const QString& absolute) const;
    // Holds the generated content of a node as real bytes, before it is written to.
    static void materialise(Node* node);
    void setSize(Node* node, qint64 size);
    [[nodiscard]] bool inSubtree(const QString& absolute, const QString& top) const;

    std::map<QString, Node> nodes;
    QDateTime created;
    QStringList readOnlyDirs;
    qint64 capacity = kDefaultCapacity;
    qint64 totalBytes = 0;   // sum of the sizes of all files
    qint64 factoryBytes = 0; // totalBytes as the box started
};
