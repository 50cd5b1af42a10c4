#pragma once

#include <QObject>

// The scaling of every design length of the interface (1080 reference pixels) to the first
// screen, as the QML singleton UiScale: the documents' _D(). One scale for the whole process.
class UiScale : public QObject
{
    Q_OBJECT
public:
    explicit UiScale(QObject* parent = nullptr) : QObject(parent) {}

    // A design size scaled to the screen; unchanged without a GUI application or a screen.
    Q_INVOKABLE int size(int designSize) const { return scaledUiSize(designSize); }

    // The same, for C++ callers.
    [[nodiscard]] static int scaledUiSize(int designSize);
};
