#include "sim/ShutdownSignals.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <windows.h>

namespace {

BOOL WINAPI onConsoleEvent(DWORD)
{
    // Runs on a thread of its own: ask the event loop to quit through a queued call.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

void quitOnShutdownSignals()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}
