#pragma once

#include <QObject>
#include <QPointer>

class QScreen;

// The size scaling of every length of the user interface: the first screen of the application
// at construction, its physical size class, and the scaled size for a design size (1080
// reference pixels). Follows the first remaining screen when the stored one is removed.
class ScreenScale : public QObject
{
    Q_OBJECT
public:
    explicit ScreenScale(QObject* parent = nullptr);

    // Scales a design size to the stored screen; unchanged when there is none.
    [[nodiscard]] int scale(int nSize) const;
    [[nodiscard]] int screenClass() const { return sizeClass; }

private:
    void adoptScreen(QScreen* screen);
    void onScreenRemoved(QScreen* screen);

    QPointer<QScreen> primaryScreen;
    int sizeClass = 2;
};
