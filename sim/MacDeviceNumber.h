#pragma once

#include <QString>
#include <QStringList>

// The device number the cloud gives a box with this MAC address ("02:4D:56:01:02:03", any
// letter case): the row of the first vendor prefix the MAC starts with picks a leading digit
// and an offset (no row: 9 and no offset), then the last three octets, plus the offset, follow
// as eight decimal digits. The sandbox checks its own box table with it, apart from the
// console's conversion, so that a fault in one is not agreed by the other. Empty when the text
// is not six two-digit hexadecimal octets.
[[nodiscard]] QString macDeviceNumber(const QString& mac, const QStringList& prefixes);
