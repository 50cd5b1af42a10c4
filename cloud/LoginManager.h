#pragma once

#include <QObject>
#include <QString>

// The technician's remembered cloud credentials, as the window's login panel shows them. The
// form shows convertPassword (one '*' per character of the stored password); a login whose
// password is exactly that row of asterisks uses the stored password (passwordFor). Each tab
// signs in by itself (ConnectionController) and hands an accepted login back to commitLogin.
class CLoginManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString userPassword READ userPassword WRITE setUserPassword NOTIFY userPasswordChanged)
    Q_PROPERTY(QString convertPassword READ convertPassword NOTIFY userPasswordChanged)
public:
    static constexpr int kUrlLimit = 254;      // characters of the login URL

    explicit CLoginManager(QObject* parent = nullptr);

    QString userName() const { return committedUser; }
    // Stores the value; emits userNameChanged only when it differs.
    void setUserName(const QString& strUserName);
    QString userPassword() const { return committedPassword; }
    // Stores the value; emits userPasswordChanged only when it differs.
    void setUserPassword(const QString& strPassword);
    // '*' repeated as many times as the stored password has UTF-16 code units.
    QString convertPassword() const { return QString(committedPassword.size(), QLatin1Char('*')); }

    // The password a login with the form's password field sends: the stored one when the field
    // shows exactly its asterisks, else the field's text.
    Q_INVOKABLE QString passwordFor(const QString& strPassword) const;
    // Remembers the credentials of a login that succeeded elsewhere (a tab's own login); emits
    // the change signals only for what changed.
    Q_INVOKABLE void commitLogin(const QString& strUser, const QString& strPassword);

    // The login URL for a prepared target: query values UTF-8 percent-encoded, the whole text
    // cut to kUrlLimit characters (never inside a percent escape).
    [[nodiscard]] static QString loginUrlText(const QString& strUser, const QString& strPassword,
                                              const QString& strTarget);

signals:
    void userNameChanged();
    void userPasswordChanged();

private:
    QString committedUser;
    QString committedPassword;
};
