#pragma once

// Deterministic texts for the codec tests and benchmarks.

#include <cstdint>
#include <string>
#include <vector>

namespace testtexts {

using Bytes = std::vector<std::uint8_t>;

// Small linear congruential generator: the same bytes on every platform.
class Lcg
{
public:
    explicit Lcg(std::uint32_t seed) : state(seed) {}
    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }

private:
    std::uint32_t state;
};

inline Bytes fromString(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// JSON messages of the kind the session exchanges, cut to exactly `size` bytes.
inline Bytes jsonText(std::size_t size, std::uint32_t seed = 1)
{
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789 /._-";
    static const char* const kCommands[] = {"ls -la /tmp", "cat /proc/meminfo", "ps", "df -h", "logcat -d"};
    Lcg rng(seed);
    std::string s = "[";
    for (std::uint32_t i = 0; s.size() < size; ++i) {
        s += "{\"cmd\":\"execResult\",\"cmd_id\":" + std::to_string(rng.next() % 100000000u) + ",\"seq\":"
            + std::to_string(i) + ",\"exec\":\"" + kCommands[rng.next() % 5] + "\",\"data\":\"";
        const std::uint32_t len = 5 + rng.next() % 60;
        for (std::uint32_t k = 0; k < len; ++k)
            s += kAlphabet[rng.next() % (sizeof kAlphabet - 1)];
        s += "\"},";
    }
    s.resize(size);
    return fromString(s);
}

// Command output as it comes back from a box: a few lines over and over, numbered.
inline Bytes repetitiveJson(std::size_t size, std::uint32_t seed = 1)
{
    static const char* const kLines[] = {
        "drwxr-xr-x    2 root     root          4096 Jan  1 00:00 bin",
        "-rw-r--r--    1 root     root         12288 Jan  1 00:00 songs.db",
        "lrwxrwxrwx    1 root     root            11 Jan  1 00:00 lib -> /system/lib",
        "MemTotal:         512000 kB", "MemFree:           81234 kB",
        "/dev/block/mmcblk0p9    7.2G    3.1G    4.1G  43% /data"};
    Lcg rng(seed);
    std::string s = "[";
    for (std::uint32_t i = 0; s.size() < size; ++i)
        s += "{\"cmd\":\"execResult\",\"cmd_id\":1234567,\"seq\":" + std::to_string(i) + ",\"data\":\""
            + kLines[rng.next() % 6] + "\\n\"},";
    s.resize(size);
    return fromString(s);
}

// Mostly zero bytes with a few random ones: binary data whose end the coder predicts as zeros.
inline Bytes sparseBinary(std::uint32_t seed)
{
    Lcg rng(seed);
    const std::size_t size = 1 + rng.next() % 3000;
    const std::uint32_t density = 1 + rng.next() % 64;
    Bytes b(size, 0);
    for (auto& c : b)
        if (rng.next() % density == 0)
            c = static_cast<std::uint8_t>(rng.next());
    return b;
}

inline Bytes randomBytes(std::size_t size, std::uint32_t seed = 7)
{
    Lcg rng(seed);
    Bytes b(size);
    for (auto& c : b)
        c = static_cast<std::uint8_t>(rng.next());
    return b;
}

// Text whose last symbol is a long repeat that starts before and ends after 65,536 bytes of
// output, so its tail must come out of a decoding step that gets no more input.
inline Bytes lastMatchAcrossStep()
{
    Bytes b = jsonText(65536 - 120, 3);
    b.insert(b.end(), 250, 'z');
    return b;
}

} // namespace testtexts
