#pragma once

#include <QObject>
#include <QString>

class QHttpClient;

// Placeholder with the QML-facing interface of the cloud login; the behaviour arrives with
// its own change.
class CLoginManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY userNameChanged)
    Q_PROPERTY(QString userPassword READ userPassword WRITE setUserPassword NOTIFY userPasswordChanged)
    Q_PROPERTY(QString convertPassword READ convertPassword NOTIFY userPasswordChanged)
public:
    explicit CLoginManager(QObject* parent = nullptr);

    QString userName() const { return m_userName; }
    void setUserName(const QString& v) { if (v != m_userName) { m_userName = v; emit userNameChanged(); } }
    QString userPassword() const { return m_userPassword; }
    void setUserPassword(const QString& v) { if (v != m_userPassword) { m_userPassword = v; emit userPasswordChanged(); } }
    QString convertPassword() const { return QString(m_userPassword.size(), QLatin1Char('*')); }

    Q_INVOKABLE bool userLogin(QString, QString, QString) { return true; }

signals:
    void messageTip(QString strMsgText);
    void userNameChanged();
    void userPasswordChanged();
    void loginSuccessChanged(QString strAccount);

public slots:
    void onQueryCompleted(bool, QHttpClient*) {}

private:
    QString m_userName;
    QString m_userPassword;
};
