#pragma once
#include <QObject>
// Placeholder: the HTTP client arrives with its own change.
class QHttpClient : public QObject
{
    Q_OBJECT
public:
    explicit QHttpClient(QObject* parent = nullptr, int tag = 0);
};
