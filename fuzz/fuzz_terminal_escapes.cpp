// A box's output with escape sequences, as the list and the transcript take it: the shown text
// and its style runs built in pieces (the first byte picks the piece size), and the output
// without its SGR sequences. Invariants: the pieces give the same text and runs as the whole;
// runs rise strictly and start inside the shown text; every byte is taken once no sequence is
// left open; the shown text holds no escape or control character but tab, line feed and
// carriage return; the text without SGR is never longer and keeps every line feed.
#include "session/text/EscapeScanner.h"
#include "session/text/StyledText.h"
#include "session/text/TerminalEscapes.h"

#include <cstdlib>
#include <cstdint>

namespace {
void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool sameRuns(const QVector<StyledText::Run>& a, const QVector<StyledText::Run>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        if (a[i].start != b[i].start || a[i].style != b[i].style)
            return false;
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int piece = 1 + data[0] % 32;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));

    StyledText whole;
    whole.extend(bytes);
    StyledText grown;
    for (int at = 0; at < bytes.size(); at += piece)
        grown.extend(bytes.left(at + piece));
    require(grown.text().bytes() == whole.text().bytes());
    require(sameRuns(grown.runs(), whole.runs()));
    require(grown.takenBytes() == whole.takenBytes());
    require(whole.takenBytes() <= bytes.size());
    // What is not taken is one sequence still open, within the scanner's limits.
    require(bytes.size() - whole.takenBytes() <= EscapeScanner::kMaxStringBytes);

    const QByteArray& shown = whole.text().bytes();
    const char* begin = shown.constData();
    require(!TerminalEscapes::hasSpecialBytes(begin, begin + shown.size()));
    int previous = -1;
    for (const StyledText::Run& run : whole.runs()) {
        require(run.start > previous && run.start <= shown.size());
        previous = run.start;
    }

    const QByteArray plain = TerminalEscapes::withoutSgr(bytes);
    require(plain.size() <= bytes.size());
    require(plain.count('\n') == bytes.count('\n'));
    return 0;
}
