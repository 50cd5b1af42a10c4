#pragma once

#include "http/HttpResult.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

// One HTTP(S) GET on the application's thread, from start to one result: redirects are followed
// here (http and https only, each hop with the same TLS checks), the body is kept in memory up
// to kMaxBodyBytes, and one time limit covers the whole exchange. The handle reports exactly
// once through finished() and then deletes itself (deferred); cancel() or deleting the handle
// (or its parent) ends the request without a report.
class HttpGet : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxRedirects = 10;
    static constexpr qint64 kMaxBodyBytes = 1024 * 1024;

    // Starts a GET of url; finished() follows exactly once, never before the caller's next
    // return to the event loop. timeoutMs <= 0: no time limit. Deleting parent ends the request
    // (the application object: it runs its course). Call on the application's thread.
    [[nodiscard]] static HttpGet* start(const QUrl& url, int timeoutMs, QObject* parent = nullptr);
    ~HttpGet() override;

    // Stops the request: finished() is not emitted, and the handle deletes itself (deferred).
    void cancel();

signals:
    // The request is over; the handle deletes itself (deferred) right after.
    void finished(const HttpResult& result);

private:
    HttpGet(const QUrl& url, QObject* parent);

    void send(const QUrl& target);
    void onMetaData();
    void onReadyRead();
    void onReplyFinished();
    void fail(const QString& error);
    void report(HttpResult result);
    void releaseReply();
    // The first kMaxBodyBytes + 1 bytes the reply has: false once the body is over the cap.
    [[nodiscard]] bool takeBody();

    QUrl requested; // the owner's URL (its query may hold a secret)
    QUrl current;   // the hop in flight
    QPointer<QNetworkReply> reply; // guarded: the manager goes with the application object
    QTimer deadline;
    QByteArray body;
    int redirects = 0;
    bool over = false; // reported or cancelled
};
