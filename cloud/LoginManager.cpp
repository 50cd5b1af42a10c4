#include "cloud/LoginManager.h"

CLoginManager::CLoginManager(QObject* parent) : QObject(parent) {}
