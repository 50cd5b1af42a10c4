// Writes the seed corpora of the fuzz targets from real messages and frames:
//   make_fuzz_seeds <fuzz/corpus>
// Every frame is built with the console's own packing (compressFrame through packDatagram), so
// the seeds are what a box and the console actually exchange. The output is deterministic; run it
// again after a change of the frame or the messages and commit the result.
#include "session/rows/DebugLogRender.h"
#include "session/wire/SessionProtocol.h"
#include "util/Endpoints.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cstdio>

namespace {

// Must be set before the first seed(), which builds each path from it; main() takes it from the
// command line.
QString root;
int written = 0;

// Writes one corpus file under the root, replacing an older one of the same name. The result of
// mkpath() is not looked at, since a directory that could not be made shows up as a failed open.
void seed(const char* target, const char* name, const QByteArray& bytes)
{
    const QString dir = root + QLatin1Char('/') + QLatin1String(target);
    QDir().mkpath(dir);
    QFile file(dir + QLatin1Char('/') + QLatin1String(name));
    // write() returns -1 or a smaller count on failure, so comparing with the size catches both;
    // the run then ends with status 1 and prints no total.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
        std::exit(1);
    }
    ++written;
}

// QJsonObject keeps its keys sorted, so the text does not depend on the order in the initializer:
// piece() yields cmd_id, query, result. Repeated runs therefore give the same bytes.
QByteArray json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One piece of a command's output as a box sends it; the receiver matches it to a row by cmd_id.
QByteArray piece(const QString& result, qint64 cmdId)
{
    return json({{"query", "execResult"}, {"result", result}, {"cmd_id", cmdId}});
}

// Returns the whole datagram, header included, so the result suits targets that take raw
// datagrams, not those that compress the text themselves.
QByteArray pack(const QByteArray& message, qint32 number = 0)
{
    return packDatagram(message, number, endpoints().headerBias);
}

// Counterpart of the qFromLittleEndian read in feed() of the receive target, so the id comes out
// the same on a host of either byte order.
QByteArray le32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<qint32>(value, bytes.data());
    return bytes;
}

// The moduli keep day and minute at one digit behind their literal 0. For i = 11 the line has size
// 1407, day 03, minute 01 and the name file11.cfg.
QString listing()
{
    QString text;
    for (int i = 0; i < 12; ++i)
        text += QStringLiteral("-rw-r--r-- root root %1 2024-05-0%2 12:0%3 file%4.cfg\n").arg(1000 + 37 * i).arg(i % 9 + 1).arg(i % 10).arg(i);
    return text;
}

// One line for each case of the page: a stamp with text, markup characters inside the text, no
// tab, a tab with nothing before it, and the closing tags at the end.
QString debugLogPage()
{
    return debugLogHeader()
        + QStringLiteral("1717243200\tktv started<br>\n"
                         "1717243205\tmount /dev/sda1 <ok> & \"ready\"<br>\n"
                         "no tab on this line<br>\n"
                         "\tstamp missing<br>\n"
                         "1717243261\tnetwork up<br>\n"
                         "</body></html>");
}

} // namespace

// Exits with 2 on a wrong call; a file that cannot be written ends the run with 1 inside seed().
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus-dir>\n", argv[0]);
        return 2;
    }
    root = QString::fromLocal8Bit(argv[1]);
    const qint32 id = 1234567;
    const QByteArray connectOk = json({{"query", "execResult"}, {"result", "[connectOk.]"}});
    const QByteArray command = execCommandMessage(QStringLiteral("ls -l /system/bin"), id);
    const QByteArray result = piece(listing(), id);
    const QByteArray page = piece(debugLogPage(), id);
    // A long run of one character packs into a small frame that expands to over 60000 bytes, which
    // small listings do not exercise.
    const QByteArray big = piece(QString(60000, QLatin1Char('y')) + QStringLiteral("\nend\n"), id);
    const QByteArray chinese = piece(QStringLiteral("连接成功 目标主机无响应\n"), id);

    // decompressFrame: whole datagrams, header included.
    seed("fuzz_decompress_frame", "connect_test", pack(connectTestMessage(4200123)));
    // Same message as above but with a nonzero number handed to packDatagram, where the other
    // seeds use the default 0.
    seed("fuzz_decompress_frame", "connect_test_relay", pack(connectTestMessage(4200123), 836777215));
    seed("fuzz_decompress_frame", "connect_ok", pack(connectOk));
    seed("fuzz_decompress_frame", "exec_command", pack(command));
    seed("fuzz_decompress_frame", "result_listing", pack(result));
    seed("fuzz_decompress_frame", "result_debuglog", pack(page));
    seed("fuzz_decompress_frame", "result_60k", pack(big));
    seed("fuzz_decompress_frame", "result_utf8", pack(chinese));
    seed("fuzz_decompress_frame", "empty_text", pack(QByteArray()));
    // Keeps the first 40 bytes, so the compressed stream breaks off in the middle.
    seed("fuzz_decompress_frame", "truncated", pack(result).left(40));

    // compressFrame and back: message texts.
    seed("fuzz_frame_roundtrip", "connect_test", connectTestMessage(4200123));
    seed("fuzz_frame_roundtrip", "exec_command", command);
    seed("fuzz_frame_roundtrip", "result_listing", result);
    seed("fuzz_frame_roundtrip", "result_debuglog", page);
    // The explicit length 7 is needed: without it the constructor would stop at the first zero
    // byte and leave just "ab". The last zero also checks that text ending in zeros survives next
    // to the zeros the decoder may add.
    seed("fuzz_frame_roundtrip", "with_zero_bytes", QByteArray("ab\0\0cd\0", 7));

    // The receive path: datagrams separated by "|DG|", each led by its control byte.
    const QByteArray sep("|DG|");
    // Control 0x06 sets bits 1 and 2: add a command row with the id that follows, then wrap the
    // text in a frame. 0x02 wraps without adding a row. The last piece carries another id than the
    // row.
    seed("fuzz_session_receive", "pieces_merge",
         "\x06" + le32(id) + piece("total 8\n", id) + sep + '\x02' + piece("drwxr-xr-x bin\n", id) + sep + '\x02'
             + piece("newer\n", id + 5));
    // The zero control byte has to be a char: as a string literal "\x00" would count as empty and
    // add nothing, and the first frame byte would be taken as the control byte.
    seed("fuzz_session_receive", "raw_frames", '\x00' + pack(result) + sep + '\x00' + pack(connectOk));
    // Bit 0 marks both datagrams as the stranger's: 0x03 is wrapped text, 0x01 a raw frame.
    seed("fuzz_session_receive", "stranger", "\x03" + piece("evil", id) + sep + '\x01' + pack(result));
    seed("fuzz_session_receive", "debuglog", "\x06" + le32(id) + page);
    // The first piece has an id 100 below the row's, the second the row's own.
    seed("fuzz_session_receive", "older_command",
         "\x06" + le32(id) + piece("late\n", id - 100) + sep + '\x02' + piece("now\n", id));
    // Well-formed JSON that is no ordinary result: an array, another query, wrong value types, and
    // an id of 4294967295, which does not fit a signed 32-bit number.
    seed("fuzz_session_receive", "not_results",
         "\x02[1,2,3]" + sep + "\x02{\"query\":\"exec\",\"cmd\":\"ls\",\"id\":1}" + sep
             + "\x02{\"query\":\"execResult\",\"result\":[\"x\"],\"cmd_id\":{\"a\":1}}" + sep
             + "\x02{\"query\":\"execResult\",\"result\":\"x\",\"cmd_id\":4294967295}");

    // Row texts as rendered for the list (bit 0 of the first byte: behind the page header).
    const QString pageBody = debugLogPage().mid(debugLogHeader().size());
    seed("fuzz_debuglog_render", "page", '\x01' + pageBody.toUtf8());
    // The literal is split after \x01 because a hex escape takes every hex digit that follows,
    // here the stamp's.
    seed("fuzz_debuglog_render", "page_unterminated", QByteArray("\x01" "1717243200\tlast line without end"));
    seed("fuzz_debuglog_render", "plain_output", '\x00' + listing().toUtf8());
    seed("fuzz_debuglog_render", "whole_page_as_text", '\x00' + debugLogPage().toUtf8());

    // Row texts as laid out by the list (width byte, piece and word byte, then the text).
    seed("fuzz_result_layout", "listing", "\x20\x05" + listing().toUtf8());
    // 0x23 is 35: pieces of 36 bytes and, as 35 % 8 = 3, the search word "a l". The literal is
    // split because the "a" after it would count as a hex digit.
    seed("fuzz_result_layout", "mixed", QByteArray("\x08\x23" "a long-token-without-any-blanks\tand a tab\n"
                                                   "\xe4\xb8\xad\xe6\x96\x87 \x1b[1m bold\r\n\n"));
    // Bytes that cannot occur in UTF-8, a lead byte followed by a line feed, and a three-byte
    // character missing its last byte, fed in pieces of 2.
    seed("fuzz_result_layout", "invalid_utf8", QByteArray("\x01\x01\xff\xfe\xc3\n\xe4\xb8"));

    // A box's output with escape sequences (the first byte picks the piece size).
    seed("fuzz_terminal_escapes", "colours", "\x03" "\x1b[1;31mERROR\x1b[0m: \x1b[38;5;208mwarm\x1b[39m "
                                             "\x1b[48;2;10;20;30mdeep\x1b[m \x1b[4;7mu\x1b[24;27m\n");
    seed("fuzz_terminal_escapes", "ls_color", "\x07" "\x1b[0m\x1b[01;34mbin\x1b[0m  \x1b[01;32mrun.sh\x1b[0m\r\n"
                                               "\x1b[38:2::255:0:0mred\x1b[0m");
    // Sequences other than SGR, with titles ended both by BEL and by ESC backslash, then bare
    // control characters.
    seed("fuzz_terminal_escapes", "other_sequences", "\x01" "a\x1b[Kb\x1b[2J\x1b[?25l\x1b]0;title\x07"
                                                      "\x1b]2;t\x1b\\\x1b(B\x1b" "7\x1b\n\x07\x7f\x01" "end");
    // Byte 0x02 means pieces of 3, so the first colour sequence is cut after "[3" and the second
    // Chinese character after its first byte. The text ends inside an open sequence.
    seed("fuzz_terminal_escapes", "cut_off", "\x02" "\xe4\xb8\xad\x1b[3" "1m\xe6\x96\x87\x1b[");

    // config/cloudServers.conf as written by hand.
    seed("fuzz_cloud_config", "all_sections",
         "{\n  \"cloudServer\": {\"domain\": \"cloud.lab.example\", \"intraIp\": \"10.0.0.10\"},\n"
         "  \"wechatServer\": {\"domain\": \"wechat.lab.example\", \"intraIp\": \"10.0.0.11\"},\n"
         "  \"consoleServer\": {\"domain\": \"console.lab.example\", \"intraIp\": \"10.0.0.12\"}\n}\n");
    seed("fuzz_cloud_config", "domain_from_later_section",
         "{\"cloudServer\": {\"intraIp\": \"10.1.1.1\"}, \"wechatServer\": {\"domain\": \"w.example\"}}");
    // Values of 70 and 20 characters, longer than an ordinary domain or IPv4 address.
    seed("fuzz_cloud_config", "long_values",
         "{\"cloudServer\": {\"domain\": \"" + QByteArray(70, 'd') + "\", \"intraIp\": \"" + QByteArray(20, '9') + "\"}}");
    seed("fuzz_cloud_config", "unterminated_value", "{\"consoleServer\": {\"domain\": \"open.example");
    // With the brace and 520 blanks in front, the section starts at offset 521.
    seed("fuzz_cloud_config", "past_read_limit",
         "{" + QByteArray(520, ' ') + "\"consoleServer\": {\"domain\": \"late.example\"}}");

    // Connection targets as typed.
    seed("fuzz_target_classification", "device_number", "836777215");
    seed("fuzz_target_classification", "ipv4", "192.168.10.254");
    seed("fuzz_target_classification", "ipv4_odd", "..10.0.x.255.");
    // The one address for which the target's invariant allows an empty device number.
    seed("fuzz_target_classification", "mac_zero", "00:00:00:00:00:00");
    const QStringList prefixes = endpoints().macPrefixes;
    for (int i = 0; i < prefixes.size(); ++i) {
        const QByteArray name = "mac_prefix_" + QByteArray::number(i);
        QString mac = prefixes.at(i);
        static const char* const tail[] = {"1a", "2B", "3c"};
        // Fills the prefix up to six octets: one with two colons has three, so octet runs from 3
        // to 5 and :1a:2B:3c is appended. tail has three entries, so a prefix needs at least three
        // octets. The mixed case exercises both letter forms.
        for (int octet = int(mac.count(QLatin1Char(':'))) + 1, t = 0; octet < 6; ++octet, ++t)
            mac += QLatin1Char(':') + QLatin1String(tail[t]);
        seed("fuzz_target_classification", name.constData(), mac.toUtf8());
    }

    std::printf("%d seeds written to %s\n", written, argv[1]);
    return 0;
}
