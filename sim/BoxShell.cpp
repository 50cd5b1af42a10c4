/*
 * Walks the parsed tree of a command line and runs it: lists call and-or chains, these call
 * pipelines, these call commands, and groups and subshells lead back to lists. Input and output
 * travel down as a CommandIo of shared pointers, which a level copies before changing it for what
 * lies below. Exit statuses come back as return values, while `status` keeps the latest for "$?"
 * and `exiting` makes lists and chains stop. The order for a simple command is fixed: redirect,
 * expand, run, then flush what was written to files.
 */
#include "sim/BoxShell.h"

#include "sim/PathGlob.h"

using shell::Command;
using shell::Redirection;
using shell::Word;
using shell::WordPart;

namespace {

// Restores the working directory when a subshell or a pipeline stage ends, as a child shell would.
class CwdGuard {
public:
    // Copies the directory now and keeps a reference to the live one. The guard has to be a named
    // local, as a temporary would put the directory back before the command ran.
    CwdGuard(QString& cwd, bool active) : dir(cwd), saved(cwd), restore(active) {}
    ~CwdGuard()
    {
        if (restore)
            dir = saved;
    }
    CwdGuard(const CwdGuard&) = delete;
    CwdGuard& operator=(const CwdGuard&) = delete;

private:
    QString& dir;
    const QString saved;
    const bool restore;
};

} // namespace

BoxShell::BoxShell(VirtualFileSystem& fileSystem, QString& cwd, Commands& boxCommands)
    : fs(fileSystem), workingDir(cwd), commands(boxCommands)
{
}

QByteArray BoxShell::run(const shell::List& line)
{
    // Only `exiting` is reset. `status` is kept from the line before, so "$?" at the start of this
    // one still shows it.
    exiting = false;
    const auto answer = std::make_shared<ShellOutput>(ShellOutput::Kind::Answer);
    const CommandIo io{std::make_shared<ShellInput>(), answer, answer};
    status = runList(line, io);
    return answer->data;
}

std::optional<QStringList> BoxShell::soleCommand(const shell::List& line)
{
    if (line.items.size() != 1 || line.items[0].pipelines.size() != 1)
        return std::nullopt;
    const shell::Pipeline& pipeline = line.items[0].pipelines[0];
    if (pipeline.negated || pipeline.commands.size() != 1)
        return std::nullopt;
    const Command& command = pipeline.commands[0];
    if (command.kind != Command::Kind::Simple || !command.redirections.empty())
        return std::nullopt;
    // Nothing has run yet, so "$?" gives the previous status and patterns match the files there
    // now.
    return expandWords(command.words);
}

int BoxShell::runList(const shell::List& list, const CommandIo& io)
{
    int last = 0;
    for (const shell::AndOr& item : list.items) {
        // The flag is not cleared here: an `exit` inside a group must also stop the lists around
        // it. Pipelines of several stages, subshells and run clear it.
        if (exiting)
            break;
        last = runAndOr(item, io);
    }
    return last;
}

int BoxShell::runAndOr(const shell::AndOr& item, const CommandIo& io)
{
    int last = runPipeline(item.pipelines[0], io);
    // Stored before the next step so that a "$?" there sees this result.
    status = last;
    // andThen[i - 1] is the operator between pipelines i - 1 and i. In `false && b || c` the
    // status 1 skips b, stays 1 and lets c run; in `true || b && c` b is skipped and c runs on the
    // kept 0.
    for (size_t i = 1; i < item.pipelines.size() && !exiting; ++i) {
        // "a && b || c": each step looks only at the status so far, left to right.
        if (item.andThen[i - 1] != (last == 0))
            continue;
        last = runPipeline(item.pipelines[i], io);
        status = last;
    }
    return last;
}

int BoxShell::runPipeline(const shell::Pipeline& pipeline, const CommandIo& io)
{
    int last = 0;
    const size_t stages = pipeline.commands.size();
    // A command on its own runs in this shell, so its `cd` or `exit` lasts.
    if (stages == 1) {
        last = runCommand(pipeline.commands[0], io);
    } else {
        std::shared_ptr<ShellInput> input = io.in;
        for (size_t i = 0; i < stages; ++i) {
            // Errors still go to the outer stream, and the last stage keeps the outer output. A
            // stage that redirects its output changes only runCommand's copy, so its pipe stays
            // empty: in `ls > f | cat`, cat reads nothing.
            CommandIo stage = io;
            stage.in = input;
            if (i + 1 < stages)
                stage.out = std::make_shared<ShellOutput>(ShellOutput::Kind::Pipe);
            {
                // Every stage runs in a child shell: "cd" or "exit" there ends with it.
                const CwdGuard guard(workingDir, true);
                last = runCommand(pipeline.commands[i], stage);
                exiting = false;
            }
            if (i + 1 < stages)
                input = std::make_shared<ShellInput>(stage.out->data);
        }
    }
    // Only the last stage's status counts; `!` turns 0 into 1 and anything else into 0.
    return pipeline.negated ? int(last == 0) : last;
}

int BoxShell::runCommand(const Command& command, const CommandIo& outer)
{
    // A copy, so the redirections end with this command. They come before the words are expanded,
    // so a pattern can match a file that `>` has just made. If one fails, the command does not
    // run.
    CommandIo io = outer;
    std::vector<ShellOutputPtr> files;
    if (!redirect(command.redirections, &io, &files))
        return 1;

    int result = 0;
    QString name = QStringLiteral("sh");
    switch (command.kind) {
    case Command::Kind::Simple: {
        const QStringList argv = expandWords(command.words);
        if (argv.isEmpty())
            break; // only redirections: the files are made, nothing runs
        name = argv.first();
        bool handled = false;
        result = runBuiltin(argv, io, &handled);
        if (!handled)
            result = commands.runCommand(argv, io);
        break;
    }
    case Command::Kind::Group:
        result = runList(*command.body, io);
        break;
    case Command::Kind::Subshell: {
        const CwdGuard guard(workingDir, true);
        result = runList(*command.body, io);
        exiting = false;
        break;
    }
    }
    // For a redirected group this comes after the whole body, whose commands share one buffer. A
    // failed write turns 0 into 1 but leaves an earlier failure status as it is.
    if (!flush(files, io, name) && result == 0)
        result = 1;
    return result;
}

int BoxShell::runBuiltin(const QStringList& argv, const CommandIo& io, bool* handled)
{
    *handled = true;
    const QString& name = argv.first();
    // Without a number the last status is used. A word that is no number still leaves the shell,
    // with 2. The mask keeps the result in 0 to 255: 256 becomes 0 and -1 becomes 255.
    if (name == QLatin1String("exit")) {
        int code = status;
        if (argv.size() > 1) {
            bool ok = false;
            code = argv.at(1).toInt(&ok);
            if (!ok) {
                io.error(QStringLiteral("sh: exit: Illegal number: %1").arg(argv.at(1)));
                code = 2;
            }
        }
        exiting = true;
        return code & 0xFF;
    }
    *handled = false;
    return 0;
}

bool BoxShell::redirect(const std::vector<Redirection>& redirections, CommandIo* io,
    std::vector<ShellOutputPtr>* files)
{
    // Order matters, as each redirection sees the ones before it: `> f 2>&1` sends both streams to
    // f, while `2>&1 > f` leaves errors on the old output. Files opened before a failing one stay
    // made.
    for (const Redirection& r : redirections) {
        const QString target = r.op == Redirection::Op::Duplicate || r.op == Redirection::Op::Close
            ? QString() : expandPlain(r.target);
        if (r.fd < 0 || r.fd > 2) {
            io->error(QStringLiteral("sh: descriptor %1: only 0, 1 and 2 can be redirected on this box").arg(r.fd));
            return false;
        }
        // Null stands for descriptor 0, which is an input and has no ShellOutput to replace.
        ShellOutputPtr* slot = r.fd == 1 ? &io->out : r.fd == 2 ? &io->err : nullptr;
        switch (r.op) {
        case Redirection::Op::Input: {
            QString absolute;
            const auto how = fs.resolve(workingDir, target, &absolute);
            const VirtualFileSystem::Node* node = how == VirtualFileSystem::Resolve::Ok ? fs.find(absolute) : nullptr;
            QString why;
            if (how == VirtualFileSystem::Resolve::OutsideTree)
                why = QStringLiteral("Permission denied (outside the box's file tree)");
            else if (!node)
                why = VirtualFileSystem::errorText(VirtualFileSystem::Error::NotFound);
            else if (node->isDir())
                why = VirtualFileSystem::errorText(VirtualFileSystem::Error::IsDir);
            if (!why.isEmpty()) {
                io->error(QStringLiteral("sh: can't open '%1': %2").arg(target, why));
                return false;
            }
            // The content is taken at this point, so later writes to the file do not change what
            // the command reads.
            auto input = std::make_shared<ShellInput>(fs.readAll(absolute));
            if (r.fd == 0) {
                io->in = input;
            } // reading through descriptor 1 or 2 has no use here: opened, then ignored
            break;
        }
        case Redirection::Op::Output:
        case Redirection::Op::Append: {
            QString absolute;
            const auto how = fs.resolve(workingDir, target, &absolute);
            QString why;
            if (how == VirtualFileSystem::Resolve::OutsideTree)
                why = QStringLiteral("Permission denied (outside the box's file tree)");
            else if (how != VirtualFileSystem::Resolve::Ok)
                why = VirtualFileSystem::errorText(VirtualFileSystem::Error::NotFound);
            else
                why = VirtualFileSystem::errorText(fs.openForWrite(absolute, r.op == Redirection::Op::Output));
            if (!why.isEmpty()) {
                io->error(QStringLiteral("sh: can't create %1: %2").arg(target, why));
                return false;
            }
            const VirtualFileSystem::Node* node = fs.find(absolute);
            // The null device gets no entry in `files`, so flush never appends to it. A real
            // file's bytes gather in memory until flush.
            ShellOutputPtr output = node && node->type == VirtualFileSystem::Type::NullDevice
                ? std::make_shared<ShellOutput>(ShellOutput::Kind::Discard)
                : std::make_shared<ShellOutput>(ShellOutput::Kind::File, absolute, r.op == Redirection::Op::Append);
            if (output->kind == ShellOutput::Kind::File)
                files->push_back(output);
            if (slot)
                *slot = output;
            break;
        }
        case Redirection::Op::Duplicate: {
            // An output can copy only an output, and the input only itself: `2>&1` passes, `1>&0`
            // and `0<&1` fail.
            if (r.toFd < 0 || r.toFd > 2 || (slot && r.toFd == 0) || (!slot && r.toFd != 0)) {
                io->error(QStringLiteral("sh: %1: Bad file descriptor").arg(r.toFd));
                return false;
            }
            // The pointer is shared, so both descriptors fill one buffer and flush writes it once.
            if (slot)
                *slot = r.toFd == 1 ? io->out : io->err;
            break;
        }
        case Redirection::Op::Close:
            if (slot)
                *slot = std::make_shared<ShellOutput>(ShellOutput::Kind::Discard);
            else
                io->in = std::make_shared<ShellInput>(QByteArray());
            break;
        }
    }
    return true;
}

bool BoxShell::flush(const std::vector<ShellOutputPtr>& files, const CommandIo& io, const QString& name)
{
    bool ok = true;
    // A failed write does not stop the files after it. One without output is skipped, as redirect
    // has already opened it.
    for (const ShellOutputPtr& file : files) {
        if (file->data.isEmpty())
            continue;
        qint64 written = 0;
        const VirtualFileSystem::Error why = fs.append(file->path, file->data, &written);
        file->data.clear();
        // A file removed meanwhile takes the bytes with it, as an unlinked file would.
        if (why != VirtualFileSystem::Error::None && why != VirtualFileSystem::Error::NotFound) {
            io.error(QStringLiteral("%1: write error: %2").arg(name, VirtualFileSystem::errorText(why)));
            ok = false;
        }
    }
    return ok;
}

// Pattern signs stay literal here: `> *.txt` names a file called `*.txt`.
QString BoxShell::expandPlain(const Word& word) const
{
    QString text;
    for (const WordPart& part : word.parts)
        text += part.kind == WordPart::Kind::LastStatus ? QString::number(status) : part.text;
    return text;
}

QStringList BoxShell::expandWords(const std::vector<Word>& words) const
{
    QStringList out;
    for (const Word& word : words) {
        QString text;
        // Holds one flag per character of `text`, true where a pattern sign may act, so the two
        // must stay the same length. `a*"*"` becomes `a**` with true, true, false. Digits from
        // "$?" are never active.
        QVector<bool> active;
        for (const WordPart& part : word.parts) {
            const QString piece = part.kind == WordPart::Kind::LastStatus ? QString::number(status) : part.text;
            text += piece;
            for (int i = 0; i < piece.size(); ++i)
                active << (!part.quoted && part.kind == WordPart::Kind::Text);
        }
        const PathGlob glob(text, active);
        const QStringList matches = glob.hasPattern() ? glob.expand(fs, workingDir) : QStringList();
        // A pattern without a match is passed on as text, without its quotes. An empty word also
        // stays, as an empty argument.
        if (matches.isEmpty())
            out << text;
        else
            out << matches;
    }
    return out;
}
