#pragma once

#include "session/transfer/BoxTools.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSaveFile>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// One file copied between this computer and a box over the box's command channel, verified by
// MD5 on both sides. Every step is a shell command whose answer is self-contained (framed by a
// fresh token, checked by its own sum), so answers may be lost, doubled, late or out of order:
// a step that is not answered in time is sent again with a new token (the earlier one still
// counts if it comes), a bounded number of times. Several chunks are in flight at once.
//
// Pull: size -> chunks read at their offsets -> the sum of the first `size` bytes compared ->
// the local file replaced at once (a temporary file next to it until then).
// Push: a part file next to the remote one -> chunks written in place at their offsets (a
// repeated chunk cannot be written twice) -> the part's sum compared -> moved into place, and
// the move judged by the sum of what is then there.
// Neither side is ever left with a partial or corrupt file under the destination's name.
class TransferAnswer;

class FileTransfer : public QObject
{
    Q_OBJECT
public:
    enum class Direction { Pull, Push };
    enum class Status { Running, Done, Failed, Cancelled };
    Q_ENUM(Status)

    // How the transfer reaches the box: `send` sends a command and returns its id (0 when
    // nothing could be sent); `forget` drops an id whose pieces are no longer wanted.
    struct Channel {
        std::function<qint32(const QString&)> send;
        std::function<void(qint32)> forget;
    };

    struct Result {
        Status status = Status::Running;
        QString error;      // why it failed, in the user's words
        QString remotePath; // as finally used (a push into a folder adds the file's name)
        QString localPath;
        qint64 size = -1;   // bytes copied; -1 before the size is known
        QString md5;        // of the copied bytes, lower-case hex, once verified
        qint64 grewTo = -1; // pull: the remote file was this long at the end (it grew meanwhile)
    };

    static constexpr int kMaxTries = 8;       // sends of one step before the transfer gives up
    static constexpr int kWindow = 16;        // chunks in flight
    static constexpr int kReorderChunks = 64; // pull: chunks held while an earlier one is missing

    // `tools` is the connection's record of the box's tools, filled by the first transfer.
    FileTransfer(Direction direction, const QString& remotePath, const QString& localPath, Channel channel,
                 std::shared_ptr<BoxTools> tools, bool relayRoute, QObject* parent = nullptr);
    ~FileTransfer() override;

    void start();
    // Stops now; a push removes its part file on the box (best effort).
    void cancel();
    // The connection ended: the transfer fails.
    void connectionLost();
    // A piece of output for `cmdId`; false when the id is not one of this transfer's.
    bool takePiece(const QString& text, qint32 cmdId);

    [[nodiscard]] Direction direction() const { return dir; }
    [[nodiscard]] const Result& result() const { return outcome; }
    [[nodiscard]] bool isRunning() const { return outcome.status == Status::Running; }
    [[nodiscard]] qint64 bytesDone() const { return doneBytes; }
    [[nodiscard]] qint64 bytesTotal() const { return outcome.size; }
    // Average rate since the first chunk went out; 0 before.
    [[nodiscard]] double bytesPerSecond() const;
    // Estimated milliseconds left; -1 while unknown.
    [[nodiscard]] qint64 msLeft() const;
    [[nodiscard]] qint64 msElapsed() const { return clock.isValid() ? clock.elapsed() : 0; }
    // How many steps were sent again (diagnostics, benchmarks).
    [[nodiscard]] int resends() const { return resent; }

    // The local name a pull proposes for `remotePath`: its last name, unless that is empty,
    // "." or ".." or holds a path separator (then empty: the caller must name the file).
    [[nodiscard]] static QString localNameFor(const QString& remotePath);
    // Why `remotePath` cannot be a transfer's remote path, in the user's words; empty when it can.
    [[nodiscard]] static QString remotePathProblem(const QString& remotePath);

signals:
    void progressChanged();
    // Queued after the end (done, failed or cancelled); result() tells how.
    void finished();

private:
    enum class Take { Accepted, Invalid, Ended };
    enum class Kind { Probe, PullStat, PullChunk, PullVerify, PushPrepare, PushChunk, PushVerify, PushMove };
    struct Step {
        Kind kind = Kind::Probe;
        qint64 index = -1;  // chunk steps
        int tries = 0;
        qint64 sentMs = 0;  // the latest send
        qint64 firstSentMs = 0;
        QByteArray data;    // push chunks: the bytes
        QString md5;        // push chunks: their sum
        QList<qint32> ids;  // every send's id; an answer to any of them counts
    };
    struct Sent {
        int step = 0;       // key in `steps`
        QString token;
        QStringList pieces; // as they came
        int chars = 0;
    };

    // What a kind of step sends, and how its answer is taken.
    struct StepKind {
        QString (*command)(const FileTransfer& transfer, const Step& step, const QString& token);
        Take (FileTransfer::*take)(int key, const TransferAnswer& answer);
    };
    [[nodiscard]] static const StepKind& kindOf(Kind kind);

    void sendStep(int key);
    Take onAnswer(int key, const TransferAnswer& answer);
    void finishStep(int key);
    void retryOrFail(int key, const QString& whyIfLast);
    void checkDeadlines();
    [[nodiscard]] qint64 stepLimitMs() const;
    void fail(const QString& text);
    void end(Status status);
    int addStep(Kind kind, qint64 index = -1);
    [[nodiscard]] bool stepRunning(Kind kind) const;

    Take takeProbe(int key, const TransferAnswer& answer);
    Take takePullStat(int key, const TransferAnswer& answer);
    Take takePullChunk(int key, const TransferAnswer& answer);
    Take takePullVerify(int key, const TransferAnswer& answer);
    Take takePushPrepare(int key, const TransferAnswer& answer);
    Take takePushChunk(int key, const TransferAnswer& answer);
    Take takePushVerify(int key, const TransferAnswer& answer);
    Take takePushMove(int key, const TransferAnswer& answer);
    void issueChunks();
    void writeContiguousChunks();
    [[nodiscard]] QByteArray readLocalChunk(qint64 index);
    [[nodiscard]] qint64 chunkCount() const;
    [[nodiscard]] qint64 chunkLength(qint64 index) const;

    Direction dir;
    QString remote;
    QString local;
    Channel channel;
    std::shared_ptr<BoxTools> tools;
    bool relay = false;
    Result outcome;
    QString part;           // push: the part file on the box
    QString transferToken;  // names the part file
    bool partCreated = false;
    bool retargeted = false; // push: the remote path named a folder and the file's name was added
    int repairRounds = 0;
    QString lastProblem; // why the latest answer was not taken

    QMap<int, Step> steps;  // running steps by key
    QHash<qint32, Sent> sent;
    int nextKey = 1;
    int chunkBytes = 0;
    qint64 nextChunk = 0;     // the next chunk to send for the first time
    qint64 chunksConfirmed = 0;
    qint64 doneBytes = 0;
    int resent = 0;
    QElapsedTimer clock;      // since start()
    qint64 firstChunkMs = -1;
    double srttMs = -1;
    double rttVarMs = 0;
    QTimer deadlines;

    // Pull
    std::unique_ptr<QSaveFile> target;
    QMap<qint64, QByteArray> held; // chunks that came before an earlier one
    qint64 nextToWrite = 0;
    QCryptographicHash localSum{QCryptographicHash::Md5};
    // Push
    QFile source;
    qint64 hashedUpTo = 0; // the local sum covers the chunks before this one
    QString sourceMd5;
};
