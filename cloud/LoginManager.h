#pragma once

#include <QObject>

// Placeholder: the cloud login arrives with its own change.
class CLoginManager : public QObject
{
    Q_OBJECT
public:
    explicit CLoginManager(QObject* parent = nullptr);
};
