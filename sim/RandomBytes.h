#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Deterministic pseudo-random bytes for the files of a box that are not text: the factory
// binaries (songs.db, the apk ...) and the files of the sandbox tool "mkrandom".
// The generator is SplitMix64 started from the seed: output k (from 0) mixes
// seed + (k + 1) * 0x9E3779B97F4A7C15, and each output gives eight bytes, low byte first.
// Any stretch can be made on its own, so a 70 MB file never has to be held in memory, and a
// test in any language can make the same bytes.
namespace randombytes {

// The bytes [offset, offset + length) of the sequence of `seed`. Empty for a negative offset or length.
[[nodiscard]] QByteArray at(quint64 seed, qint64 offset, qint64 length);

// A seed that depends only on a name (64-bit FNV-1a of its UTF-8 bytes), the same on every run.
[[nodiscard]] quint64 seedOf(const QString& name);

} // namespace randombytes
