#pragma once

#include <QString>

// Converts a MAC address text ("AA:BB:CC:DD:EE:FF", any letter case) into the device number
// the cloud knows the box by: a leading digit and an offset from the vendor prefix table
// (Endpoints::macPrefixes), then the last three octets as an 8-digit decimal.
// "00:00:00:00:00:00" gives the empty text.
[[nodiscard]] QString macToAccount(const QString& mac);

// True for a text of exactly 17 characters holding exactly five ':' (a MAC address form).
[[nodiscard]] bool looksLikeMacAddress(const QString& text);

// True when the text splits at '.' (empty parts dropped) into exactly four parts whose
// decimal values are each at most 254; a part that is not a number counts as 0.
[[nodiscard]] bool isDottedAddressTarget(const QString& text);
