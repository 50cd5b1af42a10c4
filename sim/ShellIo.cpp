/*
 * Hands out the buffered input once: both reads advance one shared position, and spent input
 * yields empty arrays.
 */
#include "sim/ShellIo.h"

QByteArray ShellInput::readAll()
{
    const QByteArray rest = position == 0 ? data : data.mid(position);
    position = data.size();
    return rest;
}

QByteArray ShellInput::read(qint64 count)
{
    const int n = static_cast<int>(qBound<qint64>(0, count, data.size() - position));
    const QByteArray piece = data.mid(position, n);
    position += n;
    return piece;
}
