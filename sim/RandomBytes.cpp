/*
 * Computes pseudo-random bytes straight from seed and position, with no state between calls, so
 * that overlapping reads of the same sequence agree.
 */
#include "sim/RandomBytes.h"

namespace randombytes {

namespace {

constexpr quint64 kGamma = 0x9E3779B97F4A7C15ULL;

quint64 output(quint64 seed, qint64 index)
{
    quint64 z = seed + (static_cast<quint64>(index) + 1) * kGamma;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

} // namespace

QByteArray at(quint64 seed, qint64 offset, qint64 length)
{
    if (offset < 0 || length <= 0)
        return QByteArray();
    // The length must fit an int, the size type used here.
    QByteArray out(static_cast<int>(length), Qt::Uninitialized);
    char* data = out.data();
    qint64 index = offset / 8;
    // An offset inside an output drops its lower bytes: offset 10 starts at output 1 with skip 2,
    // so the value is shifted by 16 bits. Later outputs are used from their first byte.
    int skip = static_cast<int>(offset % 8);
    qint64 written = 0;
    while (written < length) {
        quint64 value = output(seed, index++) >> (8 * skip);
        for (int b = skip; b < 8 && written < length; ++b, value >>= 8)
            data[written++] = static_cast<char>(value & 0xFF);
        skip = 0;
    }
    return out;
}

quint64 seedOf(const QString& name)
{
    quint64 hash = 0xCBF29CE484222325ULL;
    for (const char c : name.toUtf8()) {
        hash ^= static_cast<quint8>(c);
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

} // namespace randombytes
