#include "http/HttpClient.h"
QHttpClient::QHttpClient(QObject* parent, int) : QObject(parent) {}
