#pragma once

#include "session/transfer/BoxTools.h"

#include <QByteArray>
#include <QString>

// The shell command lines of a file transfer. Each prints one self-contained answer framed by
// its token (TransferAnswer), so a late, doubled or foreign answer is never taken for another
// step's. Every path is quoted for the shell: no file name can run a command. Remote paths are
// absolute, so none can be read as an option either.
namespace transfer {

// `text` as one shell word that means exactly `text`: in single quotes, each single quote
// written as '\''. Newlines and every other character stand for themselves.
[[nodiscard]] QString quoteForShell(const QString& text);

// Bytes per chunk: a chunk's command or answer stays a few kilobytes (one datagram that a real
// network need not fragment much) in every encoding.
[[nodiscard]] int pullChunkBytes(const BoxTools& tools);
[[nodiscard]] int pushChunkBytes(const BoxTools& tools);

// Pull: what the remote file is ("missing", "dir", "unreadable" sections) and its size ("size").
[[nodiscard]] QString pullStatCommand(const BoxTools& tools, const QString& token, const QString& remote);
// Pull: chunk `index` of `chunkBytes` ("data": the encoded bytes, "md5": the box's sum of them).
[[nodiscard]] QString pullChunkCommand(const BoxTools& tools, const QString& token, const QString& remote,
                                       qint64 index, int chunkBytes);
// Pull: the size now ("size") and the sum of the first `size` bytes ("md5").
[[nodiscard]] QString pullVerifyCommand(const BoxTools& tools, const QString& token, const QString& remote,
                                        qint64 size, int chunkBytes);

// Push: the part file of `remote` for this transfer, next to it.
[[nodiscard]] QString partPathFor(const QString& remote, const QString& transferToken);
// Push: checks the folder ("nodir", "readonly"), whether `remote` is a folder ("isdir"), and
// creates the part file ("created").
[[nodiscard]] QString pushPrepareCommand(const QString& token, const QString& remote, const QString& part);
// Push: writes `bytes` as chunk `index` of the part file in place (so a repeated chunk is
// written once) and answers the sum of what the chunk's place now holds ("md5"), after the
// writer's messages (the first section).
[[nodiscard]] QString pushChunkCommand(const BoxTools& tools, const QString& token, const QString& part,
                                       qint64 index, int chunkBytes, const QByteArray& bytes);
// Push: the sum of the whole part file ("md5").
[[nodiscard]] QString pushVerifyCommand(const QString& token, const QString& part);
// Push: moves the part file into place, removes part files that earlier transfers left in that
// folder, then the sum of what is there ("md5"); the move's own messages come first. A move
// whose answer was lost is judged by that sum.
[[nodiscard]] QString pushMoveCommand(const QString& token, const QString& part, const QString& remote);
// Removes a part file, answering nothing of interest (a transfer that failed or was cancelled).
[[nodiscard]] QString removePartCommand(const QString& part);

// The folder of an absolute remote path ("/" for a file at the root).
[[nodiscard]] QString remoteFolderOf(const QString& remote);
// The last name of a remote path; empty for "/" and for a path ending in "/".
[[nodiscard]] QString remoteNameOf(const QString& remote);
// A fresh token: "rdt" and ten hexadecimal digits.
[[nodiscard]] QString newToken();

} // namespace transfer
