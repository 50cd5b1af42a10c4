#pragma once

#include <QAbstractListModel>

class QHttpClient;

// Placeholder with the QML-facing interface of the list model and device session; the
// behaviour arrives with its own change.
class CListModelCmdResult : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool isConnected READ isConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(QString connectObject READ connectObject NOTIFY connectObjectChanged)
public:
    explicit CListModelCmdResult(QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isConnected() const { return false; }
    QString connectObject() const { return QString(); }

signals:
    void messageTip(QString strText);
    void isConnectedChanged();
    void connectObjectChanged();

public slots:
    void onRecvUdpData() {}
    void onHttpQuery(bool, QHttpClient*) {}
    void onConnectTest() {}
    void onUdpTimeout() {}
    void onKeepActive() {}
    void delayDisconnect() {}

public:
    Q_INVOKABLE void clearAll() {}
    Q_INVOKABLE void copyItem(int) {}
    Q_INVOKABLE void connectHost(QString) {}
    Q_INVOKABLE void disconnectHost() {}
    Q_INVOKABLE void sendCommand(QString) {}
    Q_INVOKABLE QString previousCmd() { return QString(); }
    Q_INVOKABLE QString nextCmd() { return QString(); }
    Q_INVOKABLE int calculateUiSize(int nSize) { return nSize; }
};
