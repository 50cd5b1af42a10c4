/*
 * Copies one file to or from a box through shell commands, each a step that is resent until its
 * answer checks out or its tries run out. start() sends the probe if needed, then a pull's stat or
 * a push's prepare; a window of chunks follows, then a checksum of the whole, and for a push the
 * move into place. sendStep() ties each command id to its step in `sent`; takePiece() gathers the
 * answer by that id and hands it to the step's take method, which finishes the step and sends what
 * comes next. Success, failure and cancelling all go through end().
 */
#include "session/transfer/FileTransfer.h"

#include "session/transfer/TransferAnswer.h"
#include "session/transfer/TransferCommands.h"

#include <QFileInfo>

#include <iterator>

namespace {
// Overdue steps are looked for at this interval, so a resend can come about one tick after the
// limit has passed.
constexpr int kDeadlineTickMs = 50;
constexpr int kMinStepLimitMs = 400;
constexpr int kMaxAnswerChars = 256 * 1024; // more for one step is not an answer of ours
const QString kEmptyMd5 = QStringLiteral("d41d8cd98f00b204e9800998ecf8427e");

QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

bool mentions(const QStringList& messages, const char* what)
{
    for (const QString& line : messages) {
        if (line.contains(QLatin1String(what), Qt::CaseInsensitive))
            return true;
    }
    return false;
}
} // namespace

// The BoxTools object is shared: takeProbe() fills it in, and a later transfer given the same
// object finds `probed` set and skips the probe. Without one, the transfer makes its own.
FileTransfer::FileTransfer(Direction direction, const QString& remotePath, const QString& localPath, Channel link,
                           std::shared_ptr<BoxTools> boxTools, bool relayRoute, QObject* parent)
    : QObject(parent),
      dir(direction),
      remote(remotePath),
      local(localPath),
      channel(std::move(link)),
      tools(boxTools ? std::move(boxTools) : std::make_shared<BoxTools>()),
      relay(relayRoute)
{
    outcome.remotePath = remote;
    outcome.localPath = local;
    deadlines.setInterval(kDeadlineTickMs);
    connect(&deadlines, &QTimer::timeout, this, &FileTransfer::checkDeadlines);
}

FileTransfer::~FileTransfer()
{
    // Lets the channel forget the open commands and asks the box to remove the part file. The
    // queued finished call is dropped along with the object.
    if (isRunning())
        end(Status::Cancelled);
}

// Returns an empty string when the last part of the path cannot serve as a plain file name: "."
// and ".." name folders, and a backslash, allowed in a name on the box, separates folders on
// Windows.
QString FileTransfer::localNameFor(const QString& remotePath)
{
    const QString name = transfer::remoteNameOf(remotePath);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/'))
        || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        return QString();
    return name;
}

// An empty result means the path can be used; otherwise it is the message to show.
QString FileTransfer::remotePathProblem(const QString& remotePath)
{
    if (remotePath.isEmpty())
        return tr("没有远程路径");
    if (!remotePath.startsWith(QLatin1Char('/')))
        return tr("远程路径必须是绝对路径（以 / 开头）：%1").arg(remotePath);
    if (remotePath.contains(QChar(0)))
        return tr("远程路径含有空字符");
    return QString();
}

double FileTransfer::bytesPerSecond() const
{
    if (firstChunkMs < 0 || !clock.isValid())
        return 0.0;
    // Time counts from the first chunk sent, so the probe and the stat do not lower the rate:
    // 1,000,000 bytes after 2000 ms make 500,000 a second.
    const qint64 ms = clock.elapsed() - firstChunkMs;
    return ms > 0 ? doneBytes * 1000.0 / double(ms) : 0.0;
}

qint64 FileTransfer::msLeft() const
{
    const double rate = bytesPerSecond();
    // -1 stands for unknown: no rate yet, or a size the box has not told. With 1,500,000 bytes
    // left at 500,000 a second the result is 3000.
    if (rate <= 0.0 || outcome.size < 0)
        return -1;
    return qint64(double(qMax<qint64>(0, outcome.size - doneBytes)) * 1000.0 / rate);
}

void FileTransfer::start()
{
    clock.start();
    if (const QString problem = remotePathProblem(remote); !problem.isEmpty()) {
        fail(problem);
        return;
    }
    if (dir == Direction::Pull) {
        if (remote.endsWith(QLatin1Char('/'))) {
            fail(tr("%1 是一个目录").arg(remote));
            return;
        }
    } else {
        source.setFileName(local);
        if (!source.open(QIODevice::ReadOnly)) {
            fail(tr("无法读取本地文件 %1：%2").arg(local, source.errorString()));
            return;
        }
        if (QFileInfo(local).isDir()) {
            fail(tr("%1 是一个目录").arg(local));
            return;
        }
        // The chunk count and lengths are worked out from this size for the rest of the push, even
        // if the local file changes later.
        outcome.size = source.size();
        // A trailing slash names a folder: "/data/" with a local a.bin becomes "/data/a.bin". This
        // has to come before the part path is made from `remote`.
        if (remote.endsWith(QLatin1Char('/')))
            remote += QFileInfo(local).fileName();
        // One token for the whole push keeps the part file's name the same over resends; the
        // tokens that mark answers are new for each send.
        transferToken = transfer::newToken();
        part = transfer::partPathFor(remote, transferToken);
        outcome.remotePath = remote;
    }
    deadlines.start();
    if (!tools->probed)
        sendStep(addStep(Kind::Probe));
    else
        sendStep(addStep(dir == Direction::Pull ? Kind::PullStat : Kind::PushPrepare));
}

void FileTransfer::cancel()
{
    if (!isRunning())
        return;
    // Set before end(), which emits progressChanged, so that listeners already find the text.
    outcome.error = tr("已取消");
    end(Status::Cancelled);
}

void FileTransfer::connectionLost()
{
    if (isRunning())
        fail(tr("连接已断开"));
}

int FileTransfer::addStep(Kind kind, qint64 index)
{
    Step step;
    step.kind = kind;
    step.index = index;
    if (kind == Kind::PushChunk) {
        // The bytes and their sum stay in the step, so a resend needs no second read and the
        // answer has something to be compared with. A failed read has already ended the transfer;
        // sendStep() then sends nothing.
        step.data = readLocalChunk(index);
        step.md5 = md5Hex(step.data);
    }
    const int key = nextKey++;
    steps.insert(key, step);
    return key;
}

bool FileTransfer::stepRunning(Kind kind) const
{
    for (const Step& step : steps) {
        if (step.kind == kind)
            return true;
    }
    return false;
}

const FileTransfer::StepKind& FileTransfer::kindOf(Kind kind)
{
    using namespace transfer;
    // Each step's command and the reading of its answer, side by side, in the order of Kind.
    static const StepKind kinds[] = {
        {[](const FileTransfer&, const Step&, const QString& token) { return BoxTools::probeCommand(token); },
         &FileTransfer::takeProbe},
        {[](const FileTransfer& t, const Step&, const QString& token) { return pullStatCommand(*t.tools, token, t.remote); },
         &FileTransfer::takePullStat},
        {[](const FileTransfer& t, const Step& step, const QString& token) {
             return pullChunkCommand(*t.tools, token, t.remote, step.index, t.chunkBytes);
         },
         &FileTransfer::takePullChunk},
        {[](const FileTransfer& t, const Step&, const QString& token) {
             return pullVerifyCommand(*t.tools, token, t.remote, t.outcome.size, t.chunkBytes);
         },
         &FileTransfer::takePullVerify},
        {[](const FileTransfer& t, const Step&, const QString& token) { return pushPrepareCommand(token, t.remote, t.part); },
         &FileTransfer::takePushPrepare},
        {[](const FileTransfer& t, const Step& step, const QString& token) {
             return pushChunkCommand(*t.tools, token, t.part, step.index, t.chunkBytes, step.data);
         },
         &FileTransfer::takePushChunk},
        {[](const FileTransfer& t, const Step&, const QString& token) { return pushVerifyCommand(token, t.part); },
         &FileTransfer::takePushVerify},
        {[](const FileTransfer& t, const Step&, const QString& token) { return pushMoveCommand(token, t.part, t.remote); },
         &FileTransfer::takePushMove},
    };
    // Checks the number of rows, not their order, and relies on PushMove being the last kind. A
    // new kind needs its row at the same position as in the enum, since the lookup below is by
    // index.
    static_assert(std::size(kinds) == static_cast<std::size_t>(Kind::PushMove) + 1, "one row per kind of step");
    return kinds[static_cast<int>(kind)];
}

void FileTransfer::sendStep(int key)
{
    auto it = steps.find(key);
    if (it == steps.end() || !isRunning())
        return;
    // Each send has its own token and command id, while the ids of earlier sends stay valid: a
    // late answer to the first send still completes the step.
    const QString token = transfer::newToken();
    const qint32 id = channel.send ? channel.send(kindOf(it->kind).command(*this, *it, token)) : 0;
    // An id of 0 means the command did not go out, which is treated as a lost connection and not
    // retried.
    if (id == 0) {
        fail(tr("连接已断开"));
        return;
    }
    sent.insert(id, Sent{key, token, {}, 0});
    it->ids.append(id);
    it->sentMs = clock.elapsed();
    // Only resends are counted in `resent`; the first send fixes the start of the round trip that
    // finishStep() measures.
    if (it->tries == 0)
        it->firstSentMs = it->sentMs;
    else
        ++resent;
    ++it->tries;
    if ((it->kind == Kind::PullChunk || it->kind == Kind::PushChunk) && firstChunkMs < 0)
        firstChunkMs = it->sentMs;
}

// The result tells whether the id belongs to this transfer, not whether the text was of use:
// pieces that are dropped give true as well.
bool FileTransfer::takePiece(const QString& text, qint32 cmdId)
{
    auto found = sent.find(cmdId);
    if (found == sent.end())
        return false;
    if (!isRunning())
        return true;
    const int key = found->step;
    if (!steps.contains(key))
        return true;
    // The piece is not stored, so an endless answer cannot fill memory; the step is left to its
    // time limit.
    if (found->chars + text.size() > kMaxAnswerChars)
        return true;
    found->pieces.append(text);
    found->chars += text.size();
    // Read again from all pieces so far, since an answer may be split at any point.
    QVector<TransferAnswer> frames = TransferAnswer::framesIn(found->pieces.join(QString()), found->token);
    QStringList unique = found->pieces;
    if (unique.removeDuplicates() > 0) {
        // A piece that came twice: the answer may be whole without the copy (or, in a file of
        // repeated bytes, really hold the same piece twice: the reading above).
        frames += TransferAnswer::framesIn(unique.join(QString()), found->token);
    }
    if (frames.isEmpty())
        return true; // more pieces to come, or a lost one (the step's time limit decides)
    // A broken answer to an older send must not trigger a resend, as a newer command for the same
    // step is already under way.
    const bool latestSend = steps.value(key).ids.value(steps.value(key).ids.size() - 1) == cmdId;
    // The first frame that is not Invalid decides. Its handler may remove the entry `found` points
    // to, so `found` is not used from here on.
    for (const TransferAnswer& frame : frames) {
        const Take taken = onAnswer(key, frame);
        if (taken != Take::Invalid)
            return true;
    }
    // A whole answer that does not check out (pieces lost or out of order within it): send
    // again now rather than wait out the limit, once per send.
    if (latestSend && isRunning() && steps.contains(key))
        retryOrFail(key, lastProblem);
    return true;
}

FileTransfer::Take FileTransfer::onAnswer(int key, const TransferAnswer& answer)
{
    // Invalid leaves the step in place, with lastProblem set, to be sent again; Accepted means the
    // step is finished; Ended means the whole transfer is over.
    return (this->*kindOf(steps.value(key).kind).take)(key, answer);
}

void FileTransfer::finishStep(int key)
{
    const auto it = steps.find(key);
    if (it == steps.end())
        return;
    if (it->tries == 1) {
        // One send only, so the answer is its answer: a fair sample of the round trip.
        const double sample = double(clock.elapsed() - it->firstSentMs);
        if (srttMs < 0) {
            srttMs = sample;
            rttVarMs = sample / 2;
        } else {
            // The deviation comes first because it is measured against the old mean. With srttMs
            // 100 and rttVarMs 50, a sample of 200 gives 62.5 here and 112.5 below.
            rttVarMs = 0.75 * rttVarMs + 0.25 * qAbs(srttMs - sample);
            srttMs = 0.875 * srttMs + 0.125 * sample;
        }
    }
    // Covers every send of the step, so a late answer to a resend finds no entry in takePiece()
    // and cannot complete anything twice.
    for (const qint32 id : it->ids) {
        sent.remove(id);
        if (channel.forget)
            channel.forget(id);
    }
    steps.erase(it);
}

qint64 FileTransfer::stepLimitMs() const
{
    const qint64 routeLimit = relay ? 5000 : 2000;
    // Without a sample the full route limit applies; it also remains the upper bound later.
    if (srttMs < 0)
        return routeLimit;
    // A mean of 112.5 and a deviation of 62.5 give 362 + 100 = 462 ms. A quick link with 20 and 10
    // would give 160 and is raised to 400.
    return qBound<qint64>(kMinStepLimitMs, qint64(srttMs + 4 * rttVarMs) + 100, routeLimit);
}

void FileTransfer::checkDeadlines()
{
    if (!isRunning())
        return;
    const qint64 now = clock.elapsed();
    const qint64 limit = stepLimitMs();
    // A copy of the keys, since a retry that fails clears `steps` during the loop; each key is
    // looked up again for the same reason.
    const QList<int> keys = steps.keys();
    for (const int key : keys) {
        const auto it = steps.constFind(key);
        if (it != steps.constEnd() && now - it->sentMs > limit)
            retryOrFail(key, tr("盒子没有回答"));
        if (!isRunning())
            return;
    }
}

void FileTransfer::retryOrFail(int key, const QString& whyIfLast)
{
    const auto it = steps.constFind(key);
    if (it == steps.constEnd())
        return;
    // `tries` counts sends, the first included, so kMaxTries is the total number of times a
    // command goes out.
    if (it->tries >= kMaxTries) {
        fail(tr("%1（已试 %2 次）").arg(whyIfLast.isEmpty() ? tr("盒子的回答不完整") : whyIfLast).arg(kMaxTries));
        return;
    }
    sendStep(key);
}

void FileTransfer::fail(const QString& text)
{
    // The first failure keeps its message; callers further up may fail again after the transfer
    // has ended.
    if (!isRunning())
        return;
    outcome.error = text;
    end(Status::Failed);
}

void FileTransfer::end(Status status)
{
    deadlines.stop();
    for (auto it = sent.constBegin(); it != sent.constEnd(); ++it) {
        if (channel.forget)
            channel.forget(it.key());
    }
    sent.clear();
    steps.clear();
    held.clear();
    // Only a pull that has not committed still has a target here. Dropping it discards the
    // temporary file and leaves any earlier local file as it was.
    if (target) {
        if (status != Status::Done)
            target->cancelWriting();
        target.reset();
    }
    source.close();
    // partCreated is set once the box reports the part file and cleared after the move, so a
    // finished push sends no removal. Nobody waits for the answer, hence the immediate forget.
    if (status != Status::Done && partCreated && channel.send) {
        // Best effort: a part file that stays (the box went away) goes with the next transfer
        // to that folder.
        const qint32 id = channel.send(transfer::removePartCommand(part));
        if (id != 0 && channel.forget)
            channel.forget(id);
    }
    outcome.status = status;
    emit progressChanged();
    // Queued, so it runs after the calling handlers have returned; a receiver may then delete this
    // object without takePiece() still being at work in it.
    QMetaObject::invokeMethod(this, &FileTransfer::finished, Qt::QueuedConnection);
}

// --- The steps ---

FileTransfer::Take FileTransfer::takeProbe(int key, const TransferAnswer& answer)
{
    const BoxTools found = BoxTools::fromProbe(answer);
    finishStep(key);
    *tools = found;
    // Both missing lists name md5sum too; testing it first gives the user the reason in place of a
    // bare tool name.
    if (!tools->md5sum) {
        fail(tr("盒子上没有 md5sum，无法校验传输的文件"));
        return Take::Ended;
    }
    const QStringList missing = dir == Direction::Pull ? tools->missingForPull() : tools->missingForPush();
    if (!missing.isEmpty()) {
        fail(tr("盒子上缺少传输文件所需的工具：%1").arg(missing.join(QStringLiteral("、"))));
        return Take::Ended;
    }
    sendStep(addStep(dir == Direction::Pull ? Kind::PullStat : Kind::PushPrepare));
    return Take::Accepted;
}

FileTransfer::Take FileTransfer::takePullStat(int key, const TransferAnswer& answer)
{
    if (answer.has(QStringLiteral("missing"))) {
        fail(tr("盒子上没有这个文件：%1").arg(remote));
        return Take::Ended;
    }
    if (answer.has(QStringLiteral("dir"))) {
        fail(tr("%1 是一个目录").arg(remote));
        return Take::Ended;
    }
    if (answer.has(QStringLiteral("unreadable"))) {
        fail(tr("没有读取权限：%1").arg(remote));
        return Take::Ended;
    }
    const std::optional<qint64> size = answer.numberOf(QStringLiteral("size"));
    if (!size) {
        // Text in place of a number is the box's own error and final. No text at all points to a
        // damaged answer, which is worth another try.
        const QStringList messages = answer.messagesIn(QStringLiteral("size"));
        if (messages.isEmpty()) {
            lastProblem = tr("读不出文件大小");
            return Take::Invalid;
        }
        fail(tr("读不出文件大小：%1").arg(messages.join(QLatin1Char(' '))));
        return Take::Ended;
    }
    finishStep(key);
    outcome.size = *size;
    // Must be set before issueChunks(), because chunkCount() is 0 until the chunk size is known.
    chunkBytes = transfer::pullChunkBytes(*tools);
    target = std::make_unique<QSaveFile>(local);
    // If no temporary file can be made in the folder, open() fails, rather than writing straight
    // over the destination before the checksum is known.
    target->setDirectWriteFallback(false);
    if (!target->open(QIODevice::WriteOnly)) {
        fail(tr("无法写入本地文件 %1：%2").arg(local, target->errorString()));
        return Take::Ended;
    }
    emit progressChanged();
    // An empty file has no chunks, and it is the last chunk that otherwise sends the verify step.
    if (outcome.size == 0)
        sendStep(addStep(Kind::PullVerify));
    else
        issueChunks();
    return Take::Accepted;
}

qint64 FileTransfer::chunkCount() const
{
    // Rounds up: 2500 bytes in chunks of 1000 make 3. An empty file, or a size or chunk size not
    // known yet, gives 0.
    return chunkBytes <= 0 || outcome.size <= 0 ? 0 : (outcome.size + chunkBytes - 1) / chunkBytes;
}

qint64 FileTransfer::chunkLength(qint64 index) const
{
    // In that example chunks 0 and 1 have 1000 bytes and chunk 2 has 500. `index` must be below
    // chunkCount(), or the result is zero or negative.
    return qMin<qint64>(chunkBytes, outcome.size - index * chunkBytes);
}

void FileTransfer::issueChunks()
{
    const Kind kind = dir == Direction::Pull ? Kind::PullChunk : Kind::PushChunk;
    int running = 0;
    for (const Step& step : steps)
        running += step.kind == kind ? 1 : 0;
    // At most kWindow chunks are under way. A pull also stays within kReorderChunks of the next
    // chunk to write, so one lost chunk cannot make `held` grow without bound. isRunning() is
    // tested each time because a send or a local read may fail.
    while (isRunning() && running < kWindow && nextChunk < chunkCount()
           && (dir == Direction::Push || nextChunk < nextToWrite + kReorderChunks)) {
        sendStep(addStep(kind, nextChunk++));
        ++running;
    }
}

FileTransfer::Take FileTransfer::takePullChunk(int key, const TransferAnswer& answer)
{
    const qint64 index = steps.value(key).index;
    const QStringList lines = answer.lines(QStringLiteral("data"));
    std::optional<QByteArray> data = tools->base64.isEmpty() ? decodeOdLines(lines) : decodeBase64Lines(lines);
    // The sum is compared before the cut below, as it covers all the bytes the box sent.
    if (!data || answer.md5Of(QStringLiteral("md5")) != md5Hex(*data)) {
        lastProblem = tr("盒子的回答不完整");
        return Take::Invalid;
    }
    const qint64 expected = chunkLength(index);
    if (data->size() < expected) {
        lastProblem = tr("文件在拉取时变短了");
        return Take::Invalid;
    }
    // With a size of 2500 and chunks of 1000, a file grown to 2800 sends 800 bytes for chunk 2, of
    // which 500 are kept.
    data->truncate(int(expected)); // the file grew: the end check tells
    finishStep(key);
    held.insert(index, *data);
    writeContiguousChunks();
    if (!isRunning())
        return Take::Ended;
    issueChunks();
    // True once every chunk is written, not merely received.
    if (nextToWrite == chunkCount() && !stepRunning(Kind::PullVerify))
        sendStep(addStep(Kind::PullVerify));
    emit progressChanged();
    return Take::Accepted;
}

void FileTransfer::writeContiguousChunks()
{
    // Chunks may arrive in any order but are written and summed in file order: 1 and 2 wait in
    // `held`, and when 0 comes all three go out in one pass.
    for (auto it = held.find(nextToWrite); it != held.end() && it.key() == nextToWrite; it = held.find(nextToWrite)) {
        const QByteArray bytes = it.value();
        held.erase(it);
        if (target->write(bytes) != bytes.size()) {
            fail(tr("无法写入本地文件 %1：%2").arg(local, target->errorString()));
            return;
        }
        localSum.addData(bytes);
        doneBytes += bytes.size();
        ++nextToWrite;
    }
}

FileTransfer::Take FileTransfer::takePullVerify(int key, const TransferAnswer& answer)
{
    const std::optional<qint64> sizeNow = answer.numberOf(QStringLiteral("size"));
    const QString boxMd5 = answer.md5Of(QStringLiteral("md5"));
    if (!sizeNow || boxMd5.isEmpty()) {
        lastProblem = tr("盒子的回答不完整");
        return Take::Invalid;
    }
    finishStep(key);
    // A shorter file is final here; a longer one passes if the sums agree, and is noted in grewTo.
    if (*sizeNow < outcome.size) {
        fail(tr("文件在拉取时变短了（%1 → %2 字节）").arg(outcome.size).arg(*sizeNow));
        return Take::Ended;
    }
    const QString pulledMd5 = QString::fromLatin1(localSum.result().toHex());
    if (boxMd5 != pulledMd5) {
        fail(tr("文件在拉取时被改动了（校验不一致）"));
        return Take::Ended;
    }
    // The local file appears under its name only now, after the sums have matched. The reset below
    // leaves end() no target to cancel.
    if (!target->commit()) {
        fail(tr("无法写入本地文件 %1：%2").arg(local, target->errorString()));
        return Take::Ended;
    }
    target.reset();
    if (*sizeNow > outcome.size)
        outcome.grewTo = *sizeNow;
    outcome.md5 = pulledMd5;
    end(Status::Done);
    return Take::Ended;
}

FileTransfer::Take FileTransfer::takePushPrepare(int key, const TransferAnswer& answer)
{
    if (answer.has(QStringLiteral("nodir"))) {
        fail(tr("盒子上没有这个目录：%1").arg(transfer::remoteFolderOf(remote)));
        return Take::Ended;
    }
    if (answer.has(QStringLiteral("isdir"))) {
        finishStep(key);
        // The file name is added only once: "/data" becomes "/data/a.bin", and if that is a folder
        // as well the push fails.
        if (retargeted) {
            fail(tr("%1 是一个目录").arg(remote));
            return Take::Ended;
        }
        // A folder named: the file goes into it under its own name.
        retargeted = true;
        remote += QLatin1Char('/') + QFileInfo(local).fileName();
        // The part path is derived from `remote`, so it has to follow the new folder.
        part = transfer::partPathFor(remote, transferToken);
        outcome.remotePath = remote;
        sendStep(addStep(Kind::PushPrepare));
        return Take::Accepted;
    }
    if (answer.has(QStringLiteral("readonly"))) {
        fail(tr("盒子上的目录不可写：%1").arg(transfer::remoteFolderOf(remote)));
        return Take::Ended;
    }
    if (!answer.has(QStringLiteral("created"))) {
        fail(tr("无法在盒子上创建文件：%1").arg(part));
        return Take::Ended;
    }
    finishStep(key);
    partCreated = true;
    chunkBytes = transfer::pushChunkBytes(*tools);
    emit progressChanged();
    if (outcome.size == 0) {
        // Without chunks readLocalChunk() never runs to set sourceMd5, which the verify and move
        // steps compare with.
        sourceMd5 = kEmptyMd5;
        sendStep(addStep(Kind::PushVerify));
    } else {
        issueChunks();
    }
    return Take::Accepted;
}

QByteArray FileTransfer::readLocalChunk(qint64 index)
{
    QByteArray bytes;
    if (source.seek(index * chunkBytes))
        bytes = source.read(chunkLength(index));
    // A short read means the file no longer matches the size taken at the start. Callers get an
    // empty array and a transfer that has ended.
    if (bytes.size() != chunkLength(index)) {
        fail(tr("无法读取本地文件 %1：%2").arg(local, source.errorString()));
        return QByteArray();
    }
    if (index == hashedUpTo) { // chunks are first read in order: the whole file's sum on the way
        localSum.addData(bytes);
        // Ends up equal to chunkCount(), which no chunk index reaches, so chunks read again in a
        // repair round are not summed twice.
        ++hashedUpTo;
        if (hashedUpTo == chunkCount())
            sourceMd5 = QString::fromLatin1(localSum.result().toHex());
    }
    return bytes;
}

FileTransfer::Take FileTransfer::takePushChunk(int key, const TransferAnswer& answer)
{
    // A copy, because finishStep() erases the step while its data size is still needed.
    const Step step = steps.value(key);
    if (answer.md5Of(QStringLiteral("md5")) == step.md5) {
        finishStep(key);
        doneBytes += step.data.size();
        ++chunksConfirmed;
        issueChunks();
        if (chunksConfirmed == chunkCount() && !stepRunning(Kind::PushVerify))
            sendStep(addStep(Kind::PushVerify));
        emit progressChanged();
        return Take::Accepted;
    }
    // A full disk or a refused write will not get better by repeating, so those end the push;
    // other mismatches are tried again.
    const QStringList messages = answer.messagesIn(QString());
    if (mentions(messages, "No space left")) {
        fail(tr("盒子上的空间不够了：%1").arg(messages.join(QLatin1Char(' '))));
        return Take::Ended;
    }
    if (mentions(messages, "Read-only") || mentions(messages, "Permission denied")) {
        fail(tr("无法写入盒子上的文件：%1").arg(messages.join(QLatin1Char(' '))));
        return Take::Ended;
    }
    lastProblem = messages.isEmpty() ? tr("盒子上写入的内容校验不一致") : messages.join(QLatin1Char(' '));
    return Take::Invalid;
}

FileTransfer::Take FileTransfer::takePushVerify(int key, const TransferAnswer& answer)
{
    const QString boxMd5 = answer.md5Of(QStringLiteral("md5"));
    if (boxMd5.isEmpty()) {
        lastProblem = tr("盒子的回答不完整");
        return Take::Invalid;
    }
    finishStep(key);
    if (boxMd5 == sourceMd5) {
        sendStep(addStep(Kind::PushMove));
        return Take::Accepted;
    }
    if (repairRounds == 0 && outcome.size > 0) {
        // Something else wrote to the part file (a copy of an earlier command that came late):
        // every chunk once more.
        ++repairRounds;
        // No chunk step is left at this point, since the verify step is sent only after all are
        // confirmed, so the counters can start over. A second mismatch fails the push.
        nextChunk = 0;
        chunksConfirmed = 0;
        doneBytes = 0;
        issueChunks();
        emit progressChanged();
        return Take::Accepted;
    }
    fail(tr("盒子上的文件校验不一致"));
    return Take::Ended;
}

FileTransfer::Take FileTransfer::takePushMove(int key, const TransferAnswer& answer)
{
    const QString boxMd5 = answer.md5Of(QStringLiteral("md5"));
    if (boxMd5 == sourceMd5) {
        finishStep(key);
        // Cleared before end(), which would otherwise ask the box to remove the part file.
        partCreated = false;
        outcome.md5 = sourceMd5;
        end(Status::Done);
        return Take::Ended;
    }
    const QStringList messages = answer.messagesIn(QString());
    // Neither a sum nor a message means the answer was damaged, so the step is sent again;
    // anything else is the box's final word.
    if (messages.isEmpty() && boxMd5.isEmpty()) {
        lastProblem = tr("盒子的回答不完整");
        return Take::Invalid;
    }
    fail(tr("无法把文件放到 %1：%2").arg(remote, messages.isEmpty() ? tr("校验不一致") : messages.join(QLatin1Char(' '))));
    return Take::Ended;
}
