#pragma once

#include <QObject>
#include <QString>

struct HttpResult;

// One sign-in to the cloud console for one connection target: it keeps its own user, password
// and prepared target (trimmed, a MAC address replaced by its device number), so that two
// logins on the way at once each report their own. Reports exactly once, then may be deleted.
class LoginRequest : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        Accepted,         // the cloud said yes
        Refused,          // the cloud said no; message() holds its "msg"
        CloudUnreachable, // no answer, an HTTP error or the time-out
    };
    Q_ENUM(Outcome)

    static constexpr int kTimeoutMs = 5000;

    LoginRequest(QString user, QString password, const QString& target, QObject* parent = nullptr);

    // Sends the request; the outcome arrives through finished().
    void start(int timeoutMs = kTimeoutMs);

    [[nodiscard]] const QString& user() const { return loginUser; }
    [[nodiscard]] const QString& password() const { return loginPassword; }
    // The target as the login sent it: trimmed, a MAC address replaced by its device number.
    [[nodiscard]] const QString& target() const { return loginTarget; }
    [[nodiscard]] Outcome outcome() const { return result; }
    // The cloud's message on a refusal.
    [[nodiscard]] const QString& message() const { return refusal; }

signals:
    void finished(LoginRequest* request);

private:
    void onAnswer(const HttpResult& answer);

    QString loginUser;
    QString loginPassword;
    QString loginTarget;
    Outcome result = Outcome::CloudUnreachable;
    QString refusal;
    bool started = false;
};
