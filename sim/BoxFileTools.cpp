/*
 * Carries out the box's file commands on its file tree. The caller gives run a command name, a
 * hash table turns it into a function pointer, and that function parses its own words, makes each
 * path absolute through the context and works on context.fs. Messages go to context.io and the
 * returned int is the exit status. The tools keep no state of their own between calls, so one
 * command affects the next through the tree alone. Those that take several operands report a bad
 * one, remember status 1 and go on with the rest.
 */
#include "sim/BoxFileTools.h"

#include "sim/StreamedOutput.h"

#include <QHash>

namespace {

using Error = VirtualFileSystem::Error;
using Node = VirtualFileSystem::Node;
using Tool = int (*)(const QStringList& args, const ToolContext& context);

// The most "mkrandom" writes in one go.
constexpr qint64 kMaxRandomBytes = qint64(64) << 20;

// A null result has two causes: the path did not resolve, or it resolved and nothing is there.
// `absolute` is filled in once the path resolves, before the lookup, so a caller may get a path
// without a node. The reason for a failed resolve is dropped here.
const Node* nodeOf(const ToolContext& context, const QString& path, QString* absolute = nullptr)
{
    QString where, why;
    if (!context.absolutePath(path, &where, &why))
        return nullptr;
    if (absolute)
        *absolute = where;
    return context.fs.find(where);
}

// test's status: 0 true, 1 false, 2 for a usage error (with the message written).
class TestExpression {
public:
    // The name is copied, since callers pass a temporary, while the context is held by reference.
    // The object must not outlive that context.
    TestExpression(const QString& toolName, const ToolContext& toolContext) : name(toolName), context(toolContext) {}

    // The number of words decides the meaning, so operators can also be plain operands. `test -n`
    // has one word and is true because that word is not empty; `test ! = x` has an operator in the
    // middle, so it compares "!" with "x" instead of negating. The recursion drops at least one
    // word each time, so it ends.
    int evaluate(const QStringList& a)
    {
        switch (a.size()) {
        case 0: return 1;
        case 1: return a[0].isEmpty() ? 1 : 0;
        case 2:
            // One word can give only 0 or 1, never the usage status 2, so a plain swap is enough
            // here.
            if (a[0] == QLatin1String("!"))
                return evaluate(a.mid(1)) == 0 ? 1 : 0;
            return unary(a[0], a[1]);
        case 3:
            if (isBinary(a[1]))
                return binary(a[0], a[1], a[2]);
            if (a[0] == QLatin1String("!"))
                return negate(evaluate(a.mid(1)));
            // `( x )` comes down to the one-word test of x, and the four-word form below to a
            // two-word one, as in `( -n x )`.
            if (a[0] == QLatin1String("(") && a[2] == QLatin1String(")"))
                return evaluate(a.mid(1, 1));
            return usage(QStringLiteral("%1: unknown operand").arg(a[1]));
        case 4:
            if (a[0] == QLatin1String("!"))
                return negate(evaluate(a.mid(1)));
            if (a[0] == QLatin1String("(") && a[3] == QLatin1String(")"))
                return evaluate(a.mid(1, 2));
            break;
        default: break;
        }
        // Four words that start with neither "!" nor "(" with its closing partner at the end also
        // get here.
        return usage(QStringLiteral("too many arguments (this box's test takes one condition)"));
    }

private:
    // A usage error stays 2 through a negation: `test ! 1 -lt x` gives 2, where a plain swap would
    // turn the error into 0, true.
    static int negate(int status) { return status == 2 ? 2 : status == 0 ? 1 : 0; }

    static bool isBinary(const QString& op)
    {
        static const QStringList ops{"=", "==", "!=", "-eq", "-ne", "-lt", "-le", "-gt", "-ge"};
        return ops.contains(op);
    }

    int usage(const QString& message)
    {
        context.io.error(QStringLiteral("%1: %2").arg(name, message));
        return 2;
    }

    int unary(const QString& op, const QString& operand)
    {
        if (op == QLatin1String("-n"))
            return operand.isEmpty() ? 1 : 0;
        if (op == QLatin1String("-z"))
            return operand.isEmpty() ? 0 : 1;
        // Letters for things this tree lacks are listed too, so `-b` or `-p` answers false instead
        // of a usage error.
        static const QString fileOps = QStringLiteral("efdrwxscbpSLh");
        if (op.size() != 2 || op.at(0) != QLatin1Char('-') || !fileOps.contains(op.at(1)))
            return usage(QStringLiteral("%1: unary operator expected").arg(op));
        QString absolute;
        // A path that fails to resolve is treated like one that does not exist: the file test is
        // false and no message is written.
        const Node* node = nodeOf(context, operand, &absolute);
        bool result = false;
        if (node) {
            switch (op.at(1).toLatin1()) {
            case 'e':
            case 'r': result = true; break; // the agent runs as root: everything is readable
            case 'f': result = node->isFile(); break;
            case 'd': result = node->isDir(); break;
            // The null device counts as writable even where its path is read-only.
            case 'w': result = !context.fs.isReadOnly(absolute) || node->type == VirtualFileSystem::Type::NullDevice; break;
            case 'x': result = node->isDir() || node->executable; break;
            case 's': result = node->size > 0; break;
            case 'c': result = node->type == VirtualFileSystem::Type::NullDevice; break;
            default: result = false; break; // no block devices, pipes, sockets or links here
            }
        }
        return result ? 0 : 1;
    }

    // Called only with an operator that isBinary accepts, which is why the final else can stand
    // for -ge. An operator added there without a branch here would act as -ge.
    int binary(const QString& left, const QString& op, const QString& right)
    {
        if (op == QLatin1String("=") || op == QLatin1String("=="))
            return left == right ? 0 : 1;
        if (op == QLatin1String("!="))
            return left != right ? 0 : 1;
        // String comparisons have returned by now, so only the numeric operators demand whole
        // numbers. Blanks around a number are dropped; an empty or overflowing operand fails to
        // parse. When both sides are bad the left one is named: `test a -eq b` reports "a".
        bool okLeft = false, okRight = false;
        const qint64 l = left.trimmed().toLongLong(&okLeft);
        const qint64 r = right.trimmed().toLongLong(&okRight);
        if (!okLeft || !okRight)
            return usage(QStringLiteral("%1: bad number").arg(okLeft ? right : left));
        bool result = false;
        if (op == QLatin1String("-eq"))
            result = l == r;
        else if (op == QLatin1String("-ne"))
            result = l != r;
        else if (op == QLatin1String("-lt"))
            result = l < r;
        else if (op == QLatin1String("-le"))
            result = l <= r;
        else if (op == QLatin1String("-gt"))
            result = l > r;
        else
            result = l >= r;
        return result ? 0 : 1;
    }

    const QString name;
    const ToolContext& context;
};

int toolTest(const QStringList& args, const ToolContext& context)
{
    return TestExpression(QStringLiteral("test"), context).evaluate(args);
}

int toolBracket(const QStringList& args, const ToolContext& context)
{
    // The emptiness check comes first because last() needs a non-empty list. `[ ]` passes, has no
    // words left once the bracket is cut off, and is false with status 1.
    if (args.isEmpty() || args.last() != QLatin1String("]")) {
        context.io.error(QStringLiteral("[: missing ]"));
        return 2;
    }
    return TestExpression(QStringLiteral("["), context).evaluate(args.mid(0, args.size() - 1));
}

QString typeName(const Node& node)
{
    if (node.isDir())
        return QStringLiteral("directory");
    if (node.type == VirtualFileSystem::Type::NullDevice)
        return QStringLiteral("character special file");
    return node.size == 0 ? QStringLiteral("regular empty file") : QStringLiteral("regular file");
}

// These digits and the letters in modeText describe the same permissions and must change together:
// 755 is rwxr-xr-x, 644 is rw-r--r-- and 666 is rw-rw-rw-. Both are derived from the node's kind
// and its executable flag.
QString modeBits(const Node& node)
{
    if (node.isDir())
        return QStringLiteral("755");
    if (node.type == VirtualFileSystem::Type::NullDevice)
        return QStringLiteral("666");
    return node.executable ? QStringLiteral("755") : QStringLiteral("644");
}

QString modeText(const Node& node)
{
    if (node.isDir())
        return QStringLiteral("drwxr-xr-x");
    if (node.type == VirtualFileSystem::Type::NullDevice)
        return QStringLiteral("crw-rw-rw-");
    return node.executable ? QStringLiteral("-rwxr-xr-x") : QStringLiteral("-rw-r--r--");
}

// stat -c FORMAT: %s size, %n name, %N quoted name, %F type, %a and %A mode, %Y time,
// %u %g %U %G owner.
int toolStat(const QStringList& args, const ToolContext& context)
{
    QString format;
    bool hasFormat = false;
    QStringList files;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        // A `-c` that comes last has no format to take and ends up in the file list. If a format
        // is given more than once, the last one wins.
        if (a == QLatin1String("-c") && i + 1 < args.size()) {
            format = args.at(++i);
            hasFormat = true;
        } else if (a.startsWith(QLatin1String("--format="))) {
            // 9 is the length of "--format=". The rest may be empty and still counts as a format,
            // because hasFormat is tracked apart from the text.
            format = a.mid(9);
            hasFormat = true;
        } else if (a.startsWith(QLatin1String("-c")) && a.size() > 2) {
            format = a.mid(2);
            hasFormat = true;
        } else if (a == QLatin1String("-L")) {
            continue; // no links to follow
        } else {
            files << a;
        }
    }
    if (!hasFormat || files.isEmpty()) {
        context.io.error(QStringLiteral("usage: stat -c FORMAT FILE... (this box's stat prints formats only: "
                                        "%s %n %N %F %a %A %Y %u %g %U %G)"));
        return 1;
    }
    int status = 0;
    for (const QString& file : files) {
        QString absolute;
        const Node* node = nodeOf(context, file, &absolute);
        if (!node) {
            QString why;
            QString ignored;
            // nodeOf gave no reason, so the path is resolved again. If that works, the file is
            // simply missing; otherwise absolutePath supplies the reason in `why`.
            if (context.absolutePath(file, &ignored, &why))
                why = VirtualFileSystem::errorText(Error::NotFound);
            context.io.error(QStringLiteral("stat: can't stat '%1': %2").arg(file, why));
            status = 1;
            continue;
        }
        QString line;
        for (int i = 0; i < format.size(); ++i) {
            // A `%` at the very end has no letter after it and is printed as it stands, so `%s%`
            // on a 5-byte file gives `5%`.
            if (format.at(i) != QLatin1Char('%') || i + 1 >= format.size()) {
                line += format.at(i);
                continue;
            }
            switch (format.at(++i).toLatin1()) {
            case 's': line += QString::number(node->isDir() ? 4096 : node->size); break;
            case 'n': line += file; break;
            case 'N': line += QLatin1Char('\'') + file + QLatin1Char('\''); break;
            case 'F': line += typeName(*node); break;
            case 'a': line += modeBits(*node); break;
            case 'A': line += modeText(*node); break;
            case 'Y': line += QString::number(node->modified.toSecsSinceEpoch()); break;
            case 'u':
            case 'g': line += QLatin1Char('0'); break;
            case 'U':
            case 'G': line += QStringLiteral("root"); break;
            case '%': line += QLatin1Char('%'); break;
            default: line += QLatin1Char('?'); break;
            }
        }
        context.io.printLine(line);
    }
    return status;
}

// Splits "-rf" style flags off the front; false (with the message written) for an unknown one.
bool takeFlags(const QString& tool, const QString& known, const QStringList& args, QString* flags, QStringList* operands,
    const ToolContext& context)
{
    // Flags are also accepted after operands, so `rm a -r` works, until `--` turns the rest into
    // operands. A lone `-` is an operand. Long options are read letter by letter: `--force` fails
    // on its second dash with "invalid option -- '-'".
    bool optionsEnd = false;
    for (const QString& a : args) {
        if (!optionsEnd && a == QLatin1String("--")) {
            optionsEnd = true;
        } else if (!optionsEnd && a.size() > 1 && a.startsWith(QLatin1Char('-'))) {
            // Letters keep their order and repeats, but callers only ask whether a letter is
            // present. When false is returned, both outputs may be partly filled.
            for (const QChar f : a.mid(1)) {
                if (!known.contains(f)) {
                    context.io.error(QStringLiteral("%1: invalid option -- '%2'").arg(tool, f));
                    return false;
                }
                *flags += f;
            }
        } else {
            *operands << a;
        }
    }
    return true;
}

int toolMv(const QStringList& args, const ToolContext& context)
{
    QString flags;
    QStringList operands;
    if (!takeFlags(QStringLiteral("mv"), QStringLiteral("fin"), args, &flags, &operands, context))
        return 1;
    if (operands.size() < 2) {
        context.io.error(QStringLiteral("mv: missing operand\nusage: mv [-fin] SOURCE... DEST"));
        return 1;
    }
    const QString dest = operands.takeLast();
    QString destPath, why;
    const Node* destNode = nodeOf(context, dest, &destPath);
    // Decided before the first rename and kept for the whole call. Only the bool is used later, so
    // no node pointer is held while the renames change the tree.
    const bool intoDir = destNode && destNode->isDir();
    if (operands.size() > 1 && !intoDir) {
        context.io.error(QStringLiteral("mv: '%1' is not a directory").arg(dest));
        return 1;
    }
    int status = 0;
    for (const QString& source : operands) {
        QString from;
        // The destination is resolved again here because nodeOf drops the reason for a failure,
        // and the message needs it.
        if (!context.absolutePath(source, &from, &why) || !context.absolutePath(dest, &destPath, &why)) {
            context.io.error(QStringLiteral("mv: can't rename '%1': %2").arg(source, why));
            status = 1;
            continue;
        }
        QString to = destPath;
        // Inside a folder the source keeps its last name: `mv /a/x /b` goes to /b/x. With `/` as
        // the folder no second slash is added, giving /x. A folder moved onto itself keeps the
        // plain path, leaving the answer to rename.
        if (intoDir && from != destPath)
            to = (destPath == QLatin1String("/") ? destPath : destPath + QLatin1Char('/')) + VirtualFileSystem::nameOf(from);
        // -n skips silently and leaves the status alone. A source that is its own target goes on
        // to rename; without the last condition it would be found as the existing target and
        // skipped.
        if (flags.contains(QLatin1Char('n')) && context.fs.find(to) && to != from)
            continue;
        const Error error = context.fs.rename(from, to);
        if (error != Error::None) {
            context.io.error(QStringLiteral("mv: can't rename '%1': %2").arg(source, VirtualFileSystem::errorText(error)));
            status = 1;
        }
    }
    return status;
}

int toolRm(const QStringList& args, const ToolContext& context)
{
    QString flags;
    QStringList operands;
    if (!takeFlags(QStringLiteral("rm"), QStringLiteral("firRv"), args, &flags, &operands, context))
        return 1;
    const bool force = flags.contains(QLatin1Char('f'));
    const bool recursive = flags.contains(QLatin1Char('r')) || flags.contains(QLatin1Char('R'));
    if (operands.isEmpty() && !force) {
        context.io.error(QStringLiteral("rm: missing operand"));
        return 1;
    }
    int status = 0;
    for (const QString& operand : operands) {
        // Empty sections are skipped so that trailing slashes do not hide the last name: `a/../`
        // gives `..`. The word is judged as typed. `/` has no name at all, so it passes here and
        // is caught further down.
        const QString last = operand.section(QLatin1Char('/'), -1, -1, QString::SectionSkipEmpty);
        if (last == QLatin1String(".") || last == QLatin1String("..")) {
            context.io.error(QStringLiteral("rm: refusing to remove '.' or '..' directory: skipping '%1'").arg(operand));
            status = 1;
            continue;
        }
        QString absolute, why;
        if (!context.absolutePath(operand, &absolute, &why)) {
            context.io.error(QStringLiteral("rm: can't remove '%1': %2").arg(operand, why));
            status = 1;
            continue;
        }
        // Looked up afresh for each operand, as an earlier removal may have taken this one too:
        // `rm -r a a/b` finds a/b gone and reports it.
        const Node* node = context.fs.find(absolute);
        if (!node) {
            // -f forgives a missing file only; a path that does not resolve, or a folder without
            // -r, still fails.
            if (!force) {
                context.io.error(QStringLiteral("rm: can't remove '%1': No such file or directory").arg(operand));
                status = 1;
            }
            continue;
        }
        // Comes before the directory test so that `/` gets this answer with or without -r.
        if (absolute == QLatin1String("/")) {
            context.io.error(QStringLiteral("rm: it is dangerous to operate recursively on '/'"));
            status = 1;
            continue;
        }
        if (node->isDir() && !recursive) {
            context.io.error(QStringLiteral("rm: can't remove '%1': Is a directory").arg(operand));
            status = 1;
            continue;
        }
        // The flag can be true each time because a folder without -r has been turned away above.
        const Error error = context.fs.remove(absolute, true);
        if (error != Error::None) {
            context.io.error(QStringLiteral("rm: can't remove '%1': %2").arg(operand, VirtualFileSystem::errorText(error)));
            status = 1;
        }
    }
    return status;
}

int toolTouch(const QStringList& args, const ToolContext& context)
{
    QString flags;
    QStringList operands;
    if (!takeFlags(QStringLiteral("touch"), QStringLiteral("ac"), args, &flags, &operands, context))
        return 1;
    if (operands.isEmpty()) {
        context.io.error(QStringLiteral("touch: missing operand"));
        return 1;
    }
    int status = 0;
    for (const QString& operand : operands) {
        QString absolute, why;
        if (context.absolutePath(operand, &absolute, &why)) {
            // `why` doubles as the failure flag: any text in it makes the operand fail. An
            // existing file is checked for read-only first, since no result is taken from the
            // touch call. A missing file with -c is left alone and is no error.
            if (context.fs.find(absolute)) {
                if (context.fs.isReadOnly(absolute))
                    why = VirtualFileSystem::errorText(Error::ReadOnly);
                else
                    context.fs.touch(absolute);
            } else if (!flags.contains(QLatin1Char('c'))) {
                // Opening for writing creates the missing file. errorText has to be empty for
                // Error::None, or a success would be reported as a failure; toolMkdir and
                // toolMkrandom rely on the same.
                why = VirtualFileSystem::errorText(context.fs.openForWrite(absolute, false));
            }
        }
        if (!why.isEmpty()) {
            context.io.error(QStringLiteral("touch: %1: %2").arg(operand, why));
            status = 1;
        }
    }
    return status;
}

int toolMkdir(const QStringList& args, const ToolContext& context)
{
    QString flags;
    QStringList operands;
    if (!takeFlags(QStringLiteral("mkdir"), QStringLiteral("p"), args, &flags, &operands, context))
        return 1;
    if (operands.isEmpty()) {
        context.io.error(QStringLiteral("mkdir: missing operand"));
        return 1;
    }
    const bool parents = flags.contains(QLatin1Char('p'));
    int status = 0;
    for (const QString& operand : operands) {
        QString absolute, why;
        if (context.absolutePath(operand, &absolute, &why)) {
            QStringList levels{absolute};
            // With -p the list runs from the top down, so parents are made before their children:
            // /a/b/c becomes /a, /a/b, /a/b/c. The walk up stops at `/`, which is not added.
            if (parents) {
                for (QString up = VirtualFileSystem::parentOf(absolute); up != QLatin1String("/");
                     up = VirtualFileSystem::parentOf(up))
                    levels.prepend(up);
            }
            for (const QString& level : levels) {
                const Node* node = context.fs.find(level);
                // Only -p passes over a folder that is already there. Without it, or when
                // something other than a folder has the name, makeDir is left to judge.
                if (parents && node && node->isDir())
                    continue;
                why = VirtualFileSystem::errorText(context.fs.makeDir(level));
                // The first level that fails ends this operand; levels made before it stay.
                if (!why.isEmpty())
                    break;
            }
        }
        if (!why.isEmpty()) {
            context.io.error(QStringLiteral("mkdir: can't create directory '%1': %2").arg(operand, why));
            status = 1;
        }
    }
    return status;
}

// A sandbox tool: a file of pseudo-random bytes (sim/RandomBytes.h), the same for the same seed.
int toolMkrandom(const QStringList& args, const ToolContext& context)
{
    // -1 stands for a missing BYTES and fails the check below, so the word is read only when it
    // exists.
    const qint64 bytes = args.size() >= 2 ? streamed::byteCount(args.at(1), 0, kMaxRandomBytes) : -1;
    bool seedOk = args.size() < 3;
    // Base 0 reads the seed as C would: 0x10 is 16 and 010 is 8.
    const quint64 seed = args.size() >= 3 ? args.at(2).toULongLong(&seedOk, 0) : 1;
    if (args.size() < 2 || args.size() > 3 || bytes < 0 || !seedOk) {
        context.io.error(QStringLiteral("usage: mkrandom FILE BYTES [SEED]\n"
                                        "  BYTES 1 to 64m (k and m multiply by 1024 and 1048576), SEED a whole number (1)"));
        return 1;
    }
    QString absolute, why;
    qint64 written = 0;
    if (context.absolutePath(args.at(0), &absolute, &why))
        why = VirtualFileSystem::errorText(context.fs.createRandom(absolute, bytes, seed, &written));
    if (!why.isEmpty()) {
        context.io.error(QStringLiteral("mkrandom: %1: %2").arg(args.at(0), why));
        return 1;
    }
    return 0;
}

const QHash<QString, Tool>& fileTools()
{
    // Built on the first call and then kept. has and run both read this table, so one entry makes
    // a new tool known to both.
    static const QHash<QString, Tool> table = {
        {QStringLiteral("test"), toolTest},
        {QStringLiteral("["), toolBracket},
        {QStringLiteral("stat"), toolStat},
        {QStringLiteral("mv"), toolMv},
        {QStringLiteral("rm"), toolRm},
        {QStringLiteral("touch"), toolTouch},
        {QStringLiteral("mkdir"), toolMkdir},
        {QStringLiteral("mkrandom"), toolMkrandom},
    };
    return table;
}

} // namespace

bool BoxFileTools::has(const QString& name)
{
    return fileTools().contains(name);
}

int BoxFileTools::run(const QString& name, const QStringList& args, const ToolContext& context)
{
    // value gives a null pointer for an unknown name, and that becomes 127, the usual shell status
    // for a command not found.
    const Tool tool = fileTools().value(name);
    return tool ? tool(args, context) : 127;
}
