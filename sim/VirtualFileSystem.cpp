#include "sim/VirtualFileSystem.h"

namespace {

constexpr int kMaxPathLength = 1024;

// A long song list, so that "cat" of a real file also produces output over many datagrams.
QByteArray songList()
{
    static const char* const singers[] = {"Teresa", "Jacky", "Faye", "Eason", "Jay", "Stefanie", "JJ", "Hebe"};
    static const char* const words[] = {"moon", "river", "rain", "city", "heart", "night", "spring", "road"};
    QByteArray out;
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
    addDir(QStringLiteral("/data/local/tmp"));
    addBinary(QStringLiteral("/data/local/tmp/marvoKtv-update.apk"), 23318528);
    addFile(QStringLiteral("/data/local/tmp/notes.txt"), "Put packages here and install them with pm install.\n");
}

VirtualFileSystem::Resolve VirtualFileSystem::resolve(const QString& cwd, const QString& path, QString* absolute) const
{
    if (path.isEmpty())
        return Resolve::Empty;
    if (path.size() > kMaxPathLength)
        return Resolve::TooLong;
    QStringList parts;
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

const VirtualFileSystem::Node* VirtualFileSystem::find(const QString& absolute) const
{
    const auto it = nodes.find(absolute);
    return it == nodes.end() ? nullptr : &it->second;
}

QStringList VirtualFileSystem::list(const QString& absoluteDir) const
{
    QStringList names;
    const QString prefix = absoluteDir == QLatin1String("/") ? absoluteDir : absoluteDir + QLatin1Char('/');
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
    return slash <= 0 ? QStringLiteral("/") : absolute.left(slash);
}

void VirtualFileSystem::addDir(const QString& absolute)
{
    if (absolute != QLatin1String("/"))
        addDir(parentOf(absolute));
    Node& node = nodes[absolute];
    node.isDir = true;
    node.modified = created;
}

void VirtualFileSystem::addFile(const QString& absolute, const QByteArray& content)
{
    addDir(parentOf(absolute));
    Node& node = nodes[absolute];
    node.content = content;
    node.size = content.size();
    node.modified = created;
}

void VirtualFileSystem::addBinary(const QString& absolute, qint64 size)
{
    addDir(parentOf(absolute));
    Node& node = nodes[absolute];
    node.binary = true;
    node.size = size;
    node.modified = created;
}
