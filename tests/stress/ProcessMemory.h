#pragma once

#include <QFile>
#include <QtGlobal>

// Resident memory of this process in kilobytes: the current figure and the peak so far.
// -1 where the platform offers no cheap way to read them (only Linux's /proc is read here).
struct ProcessMemory {
    qint64 residentKb = -1;
    qint64 peakKb = -1;

    static ProcessMemory now()
    {
        ProcessMemory m;
#ifdef Q_OS_LINUX
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return m;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                m.residentKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
            else if (line.startsWith("VmHWM:"))
                m.peakKb = line.mid(6).trimmed().split(' ').value(0).toLongLong();
        }
#endif
        return m;
    }
};

// True in builds with AddressSanitizer, whose quarantine keeps freed memory resident.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif
