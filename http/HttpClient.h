#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class TestHttpClient;

// One HTTP(S) exchange at a time: a GET with an optional byte range or a POST. The body is
// kept in memory chunks (bounded to about 1 MiB; the transfer is held back while a consumer
// lags) that the owner streams with readyRead/read or takes whole with peekAll after
// downloadCompleted. Every request ends with exactly one downloadCompleted, on success and on
// every failure; a self-deleting client schedules its deletion right after that report.
class QHttpClient : public QObject
{
    Q_OBJECT
public:
    explicit QHttpClient(QObject* parent = nullptr, int tag = 0);
    ~QHttpClient() override;

    // A client on the heap that deletes itself (deferred) after reporting its outcome.
    [[nodiscard]] static QHttpClient* createAutoDelete(int tag, QObject* parent);

    // Issues a GET, optionally of the byte range [fromByte, fromByte + byteCount); a byteCount
    // of 0 means "to the end". Returns false, sending and reporting nothing, when the same URL
    // was requested less than timeoutMs ago. A plain GET (no range) while a request is in
    // flight is queued and fetched when that request succeeds (only the queued one is then
    // reported); a ranged GET supersedes the request in flight, which is reported as failed.
    // timeoutMs <= 0: no time-out; otherwise the time allowed until the first body data.
    bool get(const QUrl& url, qint64 fromByte, qint64 byteCount, int timeoutMs);

    // Issues a POST of length bytes at data with the given Content-Type; supersedes a request in
    // flight (reported as failed). Always true.
    bool post(const QUrl& url, const char* data, int length, const char* contentType, int timeoutMs);

    // Stops the request in flight, which is reported as failed; drops a queued GET.
    void abort();

    // Consumes up to maxLength bytes of buffered body; returns the number copied.
    int read(char* buffer, int maxLength);

    // Replaces out with the whole buffered body without consuming it; stops the poll timer.
    void peekAll(QByteArray& out);
    // The whole buffered body, not consumed.
    [[nodiscard]] QByteArray peekAll() const;

    // The request URL up to (not including) its path: "https://host:port".
    [[nodiscard]] QByteArray urlBase() const;
    // The request URL from its path on: "/path?query".
    [[nodiscard]] QByteArray urlPath() const;

    // What the last exchange recorded.
    [[nodiscard]] QUrl requestUrl() const { return url; }
    [[nodiscard]] int clientTag() const { return tag; }
    // "Content-Range" first byte and range length; 0 when the server sent none.
    [[nodiscard]] qint64 contentRangeFirst() const { return rangeFirst; }
    [[nodiscard]] qint64 contentRangeLength() const { return rangeLength; }
    // Total size from "Content-Range", else "Content-Length"; -1 until the first body data.
    [[nodiscard]] qint64 contentTotalLength() const { return totalLength; }
    // Text of the last failure (never holds the request's query or user information).
    [[nodiscard]] QString lastError() const { return errorText; }

    // Convenience: a self-deleting GET whose outcome nobody hears of.
    static bool getDetached(const QString& url, QObject* parent, int timeoutMs);
    // Convenience: a self-deleting GET (child of receiver) whose downloadCompleted goes to the
    // receiver's slot "onQueryCompleted(bool,QHttpClient*)"; returns what get returned.
    static bool query(QObject* receiver, const char* url, int tag, int timeoutMs);
    // As query, with the URL formatted printf-style (at most 510 bytes) and a 6000 ms time-out.
    static bool queryf(QObject* receiver, int tag, const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 3, 4)))
#endif
        ;

    static constexpr int kHighWater = 0xFFFFF;     // more than this many bytes buffered is full
    static constexpr int kReadSlice = 0x40000;     // largest single read from the reply
    static constexpr int kSmallPiece = 1023;       // pieces up to this size are merged
    static constexpr qint64 kReplyBufferSize = 1048576;
    static constexpr int kPollIntervalMs = 200;
    static constexpr int kFollowUpTimeoutMs = 6000; // redirect targets and queued GETs
    static constexpr int kMaxRedirects = 10;

signals:
    // The exchange is over; bOk only for a reply that finished without a network error.
    void downloadCompleted(bool bOk, QHttpClient* pHttpQuery);
    // Data arrived and the buffer was topped up (possibly by nothing, when full).
    void readyRead(QHttpClient* pHttpQuery);

private slots:
    void httpFinished();
    void httpReadyRead();
    void httpError(QNetworkReply::NetworkError errorCode);
    void onReadReplyBuf();

public slots:
    void onTimeout();

private:
    friend class ::TestHttpClient;

    bool issueGet(const QUrl& target, qint64 fromByte, qint64 byteCount, int timeoutMs, bool bFollowUp);
    void followUp(const QUrl& target, bool bRedirect);
    // Supersedes whatever was in flight or queued and resets the state for a request to `target`.
    QNetworkRequest beginRequest(const QUrl& target, bool bFollowUp);
    void startReply(QNetworkReply* started, int timeoutMs);
    void prepareRequest(QNetworkRequest& request) const;
    void watchReply();
    void releaseReply();
    void killPollTimer();
    void ensurePollTimer();
    void drainLocked();
    void reportFailure(const QString& strError);
    void readContentRange();
    [[nodiscard]] QString redacted(const QString& strText) const;

    QPointer<QNetworkReply> reply; // guarded: a manager destroyed with its thread takes its replies
    QUrl url;
    bool aborted = false;
    qint32 startMs = 0;
    QTimer timeoutTimer;
    int tag = 0;
    qint64 rangeFirst = 0;
    qint64 rangeLength = 0;
    qint64 totalLength = -1;
    QString errorText;
    bool autoDelete = false;
    mutable QMutex bufferMutex;
    QList<QByteArray> chunks;
    QTimer* pollTimer = nullptr;
    QUrl pendingUrl;
    QByteArray postData;
    int redirectCount = 0;   // redirects followed since the owner's request
    bool finishSeen = false; // httpFinished has run for the held reply
};

// A QObject of the HTTP layer with no members of its own.
class QHttpQuery : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
};
