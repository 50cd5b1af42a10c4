/*
 * Keeps a file tree as one sorted map from normalised absolute path to node. The entries below a
 * folder form one run of keys starting with its path and a slash, which list, remove and rename
 * walk. Paths typed by a user go through resolve first, because the other methods look a path up
 * as it stands. File sizes change through setSize, whose running total freeBytes compares with the
 * total at the end of construction. Content is either real bytes or a seed with a size, and write
 * turns the second form into the first.
 */
#include "sim/VirtualFileSystem.h"

#include "sim/RandomBytes.h"

#include <vector>

namespace {

constexpr int kMaxPathLength = 1024;
// A QByteArray holds at most 2 GiB; a box's files stay well below that.
constexpr qint64 kMaxFileBytes = qint64(1) << 30;

// A long song list, so that "cat" of a real file also produces output over many datagrams.
QByteArray songList()
{
    static const char* const singers[] = {"Teresa", "Jacky", "Faye", "Eason", "Jay", "Stefanie", "JJ", "Hebe"};
    static const char* const words[] = {"moon", "river", "rain", "city", "heart", "night", "spring", "road"};
    QByteArray out;
    // A line takes at most 56 bytes, so 2500 lines need at most 140000 and the buffer does not
    // grow in the loop.
    out.reserve(160000);
    for (int i = 1; i <= 2500; ++i) {
        out += QByteArray::number(100000 + i);
        out += '\t';
        out += singers[i % 8];
        out += '\t';
        out += words[(i * 7) % 8];
        out += ' ';
        out += words[(i * 3 + 1) % 8];
        out += ' ';
        out += QByteArray::number(i);
        out += "\tsda1/Data/";
        out += QByteArray::number(100000 + i);
        out += ".mkv\n";
    }
    return out;
}

} // namespace

const char* const VirtualFileSystem::kExeDir = "/system/bin/marvoKtv";
const char* const VirtualFileSystem::kConfigDir = "/system/bin/marvoKtv/sdcard/marvoKtv";
const char* const VirtualFileSystem::kDiskDir = "/system/bin/marvoKtv/sdcard/marvoKtv/nginx/disks";
const char* const VirtualFileSystem::kDataDir = "/system/bin/marvoKtv/sdcard/marvoKtv/nginx/disks/sda1/Data";
const char* const VirtualFileSystem::kScratchDir = "/data/local/tmp";

// Parents come into being through addDir, so the order of the entries does not matter, but
// factoryBytes has to be taken after the last of them. The creation time lies three days back,
// which makes later changes stand out as newer.
VirtualFileSystem::VirtualFileSystem(const QString& boxNumber, const QString& boxName)
    : created(QDateTime::currentDateTime().addDays(-3))
{
    addDir(QStringLiteral("/"));
    const QString exe = QLatin1String(kExeDir);
    const QString config = QLatin1String(kConfigDir);
    const QString data = QLatin1String(kDataDir);

    addBinary(QStringLiteral("/system/bin/sh"), 157424);
    addBinary(QStringLiteral("/system/bin/toolbox"), 145960);
    addBinary(exe + QStringLiteral("/marvoKtv"), 6318512);
    addBinary(exe + QStringLiteral("/remote_dbg"), 88204);
    addFile(exe + QStringLiteral("/version.txt"), "marvoKtv 5.2.18 (sandbox build)\n");
    addFile(exe + QStringLiteral("/start.sh"), "#!/system/bin/sh\ncd /system/bin/marvoKtv\n./marvoKtv --daemon\n");

    // One arg call puts in both values, so a "%2" inside the box number would stay as it is.
    addFile(config + QStringLiteral("/config.ini"),
        QStringLiteral("[device]\nnumber=%1\nname=%2\n[player]\nvolume=60\nmic_gain=35\n[cloud]\nserver=localhost\n")
            .arg(boxNumber, boxName)
            .toUtf8());
    addFile(config + QStringLiteral("/playlist.json"), "{\"queue\":[100001,100017,100042],\"shuffle\":false}\n");
    addFile(config + QStringLiteral("/nginx/nginx.conf"),
        "worker_processes 1;\nhttp {\n    server {\n        listen 12080;\n        root disks;\n    }\n}\n");
    addDir(QLatin1String(kDiskDir) + QStringLiteral("/sda1"));
    addFile(data + QStringLiteral("/songlist.txt"), songList());
    addBinary(data + QStringLiteral("/songs.db"), 48234496);
    addBinary(data + QStringLiteral("/100001.mkv"), 73400320);

    addFile(QStringLiteral("/proc/version"),
        "Linux version 3.18.79 (builder@ktvbox) (gcc version 4.9 20150123) #1 SMP PREEMPT\n");
    addFile(QStringLiteral("/proc/meminfo"), "MemTotal:        1016232 kB\nMemFree:          211504 kB\n");
    addDir(QLatin1String(kScratchDir));
    addBinary(QStringLiteral("/data/local/tmp/marvoKtv-update.apk"), 23318528);
    addFile(QStringLiteral("/data/local/tmp/notes.txt"), "Put packages here and install them with pm install.\n");

    addDir(QStringLiteral("/dev"));
    // The index operator creates a plain file node of size 0, which then becomes the device; its
    // size stays 0 because writes to it are only counted for the caller.
    Node& null = nodes[QStringLiteral("/dev/null")];
    null.type = Type::NullDevice;
    null.modified = created;

    // The factory content is the baseline for freeBytes: without this line the large nominal sizes
    // would use up the capacity.
    factoryBytes = totalBytes;
}

// Works on the text alone and does not ask whether a folder exists, so "missing/../x" resolves
// too. From "/data", "../x//y/." drops "data" and becomes "/x/y", while "../.." is refused at the
// second step. On failure *absolute is left untouched.
VirtualFileSystem::Resolve VirtualFileSystem::resolve(const QString& cwd, const QString& path, QString* absolute)
{
    if (path.isEmpty())
        return Resolve::Empty;
    // The limit applies to the operand as given, without cwd.
    if (path.size() > kMaxPathLength)
        return Resolve::TooLong;
    QStringList parts;
    // A cwd of "/" gives a double slash here, which the split drops with the other empty parts.
    const QString full = path.startsWith(QLatin1Char('/')) ? path : cwd + QLatin1Char('/') + path;
    for (const QString& part : full.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            if (parts.isEmpty())
                return Resolve::OutsideTree;
            parts.removeLast();
            continue;
        }
        parts << part;
    }
    *absolute = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    return Resolve::Ok;
}

// The pointer leads into the map and stays valid until that node is erased; adding other nodes
// does not move it.
const VirtualFileSystem::Node* VirtualFileSystem::find(const QString& absolute) const
{
    const auto it = nodes.find(absolute);
    return it == nodes.end() ? nullptr : &it->second;
}

QStringList VirtualFileSystem::list(const QString& absoluteDir) const
{
    QStringList names;
    const QString prefix = absoluteDir == QLatin1String("/") ? absoluteDir : absoluteDir + QLatin1Char('/');
    // For "/system" the walk meets "/system/bin" and keeps "bin", then meets "/system/bin/sh" and
    // skips it because "bin/sh" lies deeper. The root's own key leaves an empty rest and is
    // skipped as well. A missing folder gives an empty list, not an error.
    for (auto it = nodes.lower_bound(prefix); it != nodes.end() && it->first.startsWith(prefix); ++it) {
        const QString rest = it->first.mid(prefix.size());
        if (!rest.isEmpty() && !rest.contains(QLatin1Char('/')))
            names << rest;
    }
    return names;
}

QString VirtualFileSystem::parentOf(const QString& absolute)
{
    const int slash = absolute.lastIndexOf(QLatin1Char('/'));
    // The slash of "/data" is at 0, so its parent is "/"; the root is its own parent, which is why
    // addDir has to stop there by itself.
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

QString VirtualFileSystem::nameOf(const QString& absolute)
{
    return absolute.mid(absolute.lastIndexOf(QLatin1Char('/')) + 1);
}

// Creates the missing ancestors from the root down, so that each node has a parent folder for
// canCreateIn to find. Entries of an existing folder are separate keys and stay.
void VirtualFileSystem::addDir(const QString& absolute)
{
    if (absolute != QLatin1String("/"))
        addDir(parentOf(absolute));
    Node& node = nodes[absolute];
    node.type = Type::Dir;
    node.modified = created;
}

// Sets up content without asking for read-only folders or free space, unlike openForWrite and
// write.
void VirtualFileSystem::addFile(const QString& absolute, const QByteArray& content)
{
    addDir(parentOf(absolute));
    Node& node = nodes[absolute];
    // The old size has to leave totalBytes before the node is overwritten; a fresh Node starts at
    // size 0, and the old bytes would otherwise stay counted for good.
    setSize(&node, 0);
    node = Node();
    node.bytes = content;
    setSize(&node, content.size());
    node.modified = created;
}

void VirtualFileSystem::addBinary(const QString& absolute, qint64 size)
{
    addDir(parentOf(absolute));
    Node& node = nodes[absolute];
    setSize(&node, 0);
    node = Node();
    node.generated = true;
    // Seeding from the path makes the content depend on where the file was added, and rename
    // carries the seed along, so a moved file keeps its content.
    node.seed = randombytes::seedOf(absolute);
    node.executable = true;
    setSize(&node, size);
    node.modified = created;
}

void VirtualFileSystem::setReadOnlyDirs(const QStringList& absoluteDirs)
{
    readOnlyDirs = absoluteDirs;
}

void VirtualFileSystem::setCapacity(qint64 bytes)
{
    capacity = bytes;
}

bool VirtualFileSystem::inSubtree(const QString& absolute, const QString& top) const
{
    // The slash after the prefix keeps "/data2" out of "/data". Reading that character is within
    // range, since a path that starts with top and differs from it must be longer.
    return absolute == top || top == QLatin1String("/")
        || (absolute.startsWith(top) && absolute.at(top.size()) == QLatin1Char('/'));
}

bool VirtualFileSystem::isReadOnly(const QString& absolute) const
{
    for (const QString& dir : readOnlyDirs) {
        if (inSubtree(absolute, dir))
            return true;
    }
    return false;
}

qint64 VirtualFileSystem::freeBytes() const
{
    // Only growth over the factory state counts: with the default 256 MiB, 10 MiB of new files
    // leave 246. Removing a factory file gives back its nominal size as well. The lower bound of 0
    // covers a capacity set below what is already in use.
    return qMax<qint64>(0, capacity - (totalBytes - factoryBytes));
}

QByteArray VirtualFileSystem::read(const QString& absolute, qint64 offset, qint64 length) const
{
    const Node* node = find(absolute);
    if (!node || !node->isFile() || offset < 0 || offset >= node->size || length <= 0)
        return QByteArray();
    // Subtracting from the size, instead of adding length to offset, cannot overflow for a very
    // large length.
    const qint64 n = qMin(length, node->size - offset);
    if (node->generated)
        return randombytes::at(node->seed, offset, n);
    return node->bytes.mid(static_cast<int>(offset), static_cast<int>(n));
}

QByteArray VirtualFileSystem::readAll(const QString& absolute) const
{
    const Node* node = find(absolute);
    return node ? read(absolute, 0, node->size) : QByteArray();
}

// Does not report whether the path itself already exists; the callers deal with that. The
// read-only test takes the new path itself, so a listed folder that does not exist yet cannot be
// created either.
VirtualFileSystem::Error VirtualFileSystem::canCreateIn(const QString& absolute) const
{
    const Node* parent = find(parentOf(absolute));
    if (!parent)
        return Error::NotFound;
    if (!parent->isDir())
        return Error::NotDir;
    if (isReadOnly(absolute))
        return Error::ReadOnly;
    return Error::None;
}

VirtualFileSystem::Error VirtualFileSystem::openForWrite(const QString& absolute, bool truncate)
{
    const auto it = nodes.find(absolute);
    if (it == nodes.end()) {
        const Error why = canCreateIn(absolute);
        if (why != Error::None)
            return why;
        // A default Node is an empty file that holds real bytes, so nothing but the time has to be
        // set.
        Node& node = nodes[absolute];
        node.modified = QDateTime::currentDateTime();
        return Error::None;
    }
    Node& node = it->second;
    // Comes before the read-only test, so output to the null device works even under a read-only
    // folder.
    if (node.type == Type::NullDevice)
        return Error::None;
    if (node.isDir())
        return Error::IsDir;
    if (isReadOnly(absolute))
        return Error::ReadOnly;
    if (truncate) {
        // Gives the old bytes back to the free space at once, which createRandom relies on when it
        // replaces a file. Clearing the generated flag makes later writes start from empty real
        // bytes.
        setSize(&node, 0);
        node.bytes.clear();
        node.generated = false;
        node.modified = QDateTime::currentDateTime();
    }
    return Error::None;
}

// Has to run while node->size is still the old size, as that decides how many bytes are made. The
// size stays the same, so totalBytes does too, but the content now takes real memory.
void VirtualFileSystem::materialise(Node* node)
{
    if (!node->generated)
        return;
    node->bytes = randombytes::at(node->seed, 0, node->size);
    node->generated = false;
}

// Keeps totalBytes equal to the sum of all node sizes. It leaves the content alone: callers bring
// bytes to the same length themselves.
void VirtualFileSystem::setSize(Node* node, qint64 size)
{
    totalBytes += size - node->size;
    node->size = size;
}

VirtualFileSystem::Error VirtualFileSystem::write(const QString& absolute, qint64 offset, const QByteArray& data,
    qint64* written)
{
    *written = 0;
    const auto it = nodes.find(absolute);
    if (it == nodes.end())
        return Error::NotFound;
    Node& node = it->second;
    if (node.type == Type::NullDevice) {
        *written = data.size();
        return Error::None;
    }
    if (node.isDir())
        return Error::IsDir;
    if (isReadOnly(absolute))
        return Error::ReadOnly;
    if (offset < 0)
        return Error::Invalid;
    // What fits: bytes over the old end take free space, a hole before them too.
    const qint64 free = freeBytes();
    qint64 fits = data.size();
    if (offset + fits > node.size) {
        // With size 100, 50 bytes free and 40 bytes for offset 120, the end may reach 150, so 30
        // bytes fit and the hole takes the other 20. Taking at least node.size lets bytes inside
        // the file be overwritten on a full disk. An offset beyond the reachable end gives a
        // negative room, and nothing is written.
        const qint64 room = qMax<qint64>(node.size, qMin(offset + fits, node.size + free)) - offset;
        fits = qBound<qint64>(0, room, fits);
    }
    if (offset + fits > kMaxFileBytes)
        fits = qMax<qint64>(0, kMaxFileBytes - offset);
    if (fits > 0) {
        materialise(&node);
        const qint64 end = offset + fits;
        if (end > node.size) {
            // The zeros cover the hole and the place of the new data alike; the replace below then
            // overwrites the second part with an equal number of bytes, so the length stays at
            // end.
            node.bytes.append(QByteArray(static_cast<int>(end - node.size), '\0'));
            setSize(&node, end);
        }
        node.bytes.replace(static_cast<int>(offset), static_cast<int>(fits), data.constData(), static_cast<int>(fits));
        node.modified = QDateTime::currentDateTime();
    }
    *written = fits;
    // Running into the file size limit is reported as NoSpace too. Empty data succeeds and leaves
    // content, size and time as they were.
    return fits < data.size() ? Error::NoSpace : Error::None;
}

VirtualFileSystem::Error VirtualFileSystem::append(const QString& absolute, const QByteArray& data, qint64* written)
{
    const Node* node = find(absolute);
    // A missing file gets offset 0 just to reach write, which then answers NotFound; append does
    // not create files.
    return write(absolute, node ? node->size : 0, data, written);
}

VirtualFileSystem::Error VirtualFileSystem::resize(const QString& absolute, qint64 size)
{
    const auto it = nodes.find(absolute);
    if (it == nodes.end())
        return Error::NotFound;
    Node& node = it->second;
    if (node.type == Type::NullDevice)
        return Error::None;
    if (node.isDir())
        return Error::IsDir;
    if (isReadOnly(absolute))
        return Error::ReadOnly;
    if (size < 0 || size > kMaxFileBytes)
        return Error::Invalid;
    // Only growth needs free space, so a file can be cut even when nothing is left.
    if (size > node.size && size - node.size > freeBytes())
        return Error::NoSpace;
    if (node.generated && size <= node.size) {
        setSize(&node, size); // still the same sequence, only shorter
    } else {
        // A growing generated file becomes real bytes first, because a larger size alone would
        // continue the pseudo-random sequence where zeros are due.
        materialise(&node);
        node.bytes.resize(static_cast<int>(size));
        // QByteArray::resize leaves added bytes uninitialised, so they are zeroed here. node.size
        // still holds the old size: growing from 10 to 15 clears bytes 10 to 14. For this reason
        // setSize comes last.
        if (size > node.size)
            node.bytes.replace(static_cast<int>(node.size), static_cast<int>(size - node.size),
                QByteArray(static_cast<int>(size - node.size), '\0'));
        setSize(&node, size);
    }
    node.modified = QDateTime::currentDateTime();
    return Error::None;
}

VirtualFileSystem::Error VirtualFileSystem::createRandom(const QString& absolute, qint64 size, quint64 seed,
    qint64* written)
{
    *written = 0;
    Error why = openForWrite(absolute, true);
    if (why != Error::None)
        return why;
    Node& node = nodes[absolute];
    if (node.type == Type::NullDevice) {
        *written = size;
        return Error::None;
    }
    // openForWrite has already emptied an old file, so its space counts as free here. Only seed
    // and size are stored: asking for 300 MiB with 256 MiB free gives a file of 256 MiB and
    // NoSpace.
    const qint64 fits = qMin(size, freeBytes());
    node.generated = true;
    node.seed = seed;
    setSize(&node, fits);
    node.modified = QDateTime::currentDateTime();
    *written = fits;
    return fits < size ? Error::NoSpace : Error::None;
}

VirtualFileSystem::Error VirtualFileSystem::makeDir(const QString& absolute)
{
    // An existing path answers Exists even in a read-only folder. Just one level is made: a
    // missing parent is an error here, unlike in addDir.
    if (find(absolute))
        return Error::Exists;
    const Error why = canCreateIn(absolute);
    if (why != Error::None)
        return why;
    Node& node = nodes[absolute];
    node.type = Type::Dir;
    node.modified = QDateTime::currentDateTime();
    return Error::None;
}

VirtualFileSystem::Error VirtualFileSystem::remove(const QString& absolute, bool recursive)
{
    const auto it = nodes.find(absolute);
    if (it == nodes.end())
        return Error::NotFound;
    if (absolute == QLatin1String("/"))
        return Error::Invalid;
    if (isReadOnly(absolute))
        return Error::ReadOnly;
    if (!it->second.isDir()) {
        setSize(&it->second, 0);
        nodes.erase(it);
        return Error::None;
    }
    const QString prefix = absolute + QLatin1Char('/');
    auto first = nodes.lower_bound(prefix);
    auto last = first;
    // The whole range is checked before anything changes, so a refusal leaves the tree complete.
    // The slash in the prefix keeps neighbours such as "/data2" out when "/data" is removed.
    for (; last != nodes.end() && last->first.startsWith(prefix); ++last) {
        if (isReadOnly(last->first))
            return Error::ReadOnly; // a read-only mount inside: nothing is removed
    }
    if (first != last && !recursive)
        return Error::NotEmpty;
    // The sizes have to be taken off before the erase, or the removed bytes would go on using up
    // free space.
    for (auto node = first; node != last; ++node)
        setSize(&node->second, 0);
    nodes.erase(first, last);
    nodes.erase(absolute);
    return Error::None;
}

VirtualFileSystem::Error VirtualFileSystem::rename(const QString& from, const QString& to)
{
    const auto source = nodes.find(from);
    if (source == nodes.end())
        return Error::NotFound;
    if (from == to)
        return Error::None;
    // A folder cannot move into itself: its entries would end up below a path that the move takes
    // away.
    if (from == QLatin1String("/") || inSubtree(to, from))
        return Error::Invalid;
    if (isReadOnly(from) || isReadOnly(to))
        return Error::ReadOnly;
    const Error why = canCreateIn(to);
    if (why != Error::None)
        return why;
    const bool movingDir = source->second.isDir();
    if (const Node* target = find(to)) {
        if (movingDir && !target->isDir())
            return Error::NotDir;
        if (!movingDir && target->isDir())
            return Error::IsDir;
        // The non-recursive remove lets an empty folder be replaced and answers NotEmpty for a
        // filled one. The source iterator stays valid, as erasing from a std::map affects
        // iterators to the erased nodes only.
        const Error removed = remove(to, false);
        if (removed != Error::None)
            return removed;
    }
    // The node and, for a folder, everything under it, under their new names.
    std::vector<std::pair<QString, Node>> moved;
    const QString prefix = from + QLatin1Char('/');
    // The entries are copied out first, since inserting new names during the walk could change the
    // range being walked. For "/a" to "/b", the key "/a/x" becomes "/b" + "/x".
    for (auto it = nodes.lower_bound(prefix); it != nodes.end() && it->first.startsWith(prefix); ++it)
        moved.emplace_back(to + it->first.mid(from.size()), it->second);
    moved.emplace_back(to, nodes.at(from));
    // The character after '/' is '0', so the range from "/a/" up to but not including "/a0" holds
    // exactly the keys below "/a". No setSize is needed, because the same nodes return with their
    // sizes and the total stays right.
    nodes.erase(nodes.lower_bound(prefix), nodes.lower_bound(from + QChar(QLatin1Char('/').unicode() + 1)));
    nodes.erase(from);
    for (auto& [path, node] : moved)
        nodes[path] = std::move(node);
    return Error::None;
}

// A missing path is ignored without an error, and no node is created for it.
void VirtualFileSystem::touch(const QString& absolute)
{
    const auto it = nodes.find(absolute);
    if (it != nodes.end())
        it->second.modified = QDateTime::currentDateTime();
}

QString VirtualFileSystem::errorText(Error error)
{
    switch (error) {
    case Error::None: return QString();
    case Error::NotFound: return QStringLiteral("No such file or directory");
    case Error::NotDir: return QStringLiteral("Not a directory");
    case Error::IsDir: return QStringLiteral("Is a directory");
    case Error::ReadOnly: return QStringLiteral("Read-only file system");
    case Error::NoSpace: return QStringLiteral("No space left on device");
    case Error::Exists: return QStringLiteral("File exists");
    case Error::NotEmpty: return QStringLiteral("Directory not empty");
    case Error::Invalid: return QStringLiteral("Invalid argument");
    }
    // Reached only for a value outside the enumeration; like None, it gives an empty text.
    return QString();
}
