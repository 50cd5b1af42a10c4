#pragma once

#include <QString>

// The five header lines (122 characters) that open a box's debug-log page.
[[nodiscard]] const QString& debugLogHeader();

// Renders a debug-log page into compact rich text: one line per entry, its time stamp in gray
// (local time, "hh:mm:ss"), then the entry's text HTML-escaped. A text that does not start with
// the header is returned unchanged; the header alone renders as the empty text. An entry whose
// line holds no tab before its own "<br>\n" has no time stamp and adds nothing. Never reads
// outside the text.
[[nodiscard]] QString renderDebugLog(const QString& content);

// True when `content` opens with the debug-log page's header (the page is rendered, not shown raw).
[[nodiscard]] bool isDebugLogPage(const QString& content);

// The page as the console shows it, in plain text: "hh:mm:ss  text\n" per entry, the entry's
// text as the page holds it. Same entries as renderDebugLog; a text that does not start with the
// header is returned unchanged.
[[nodiscard]] QString debugLogPlainText(const QString& content);

// Replaces &, <, > and " by their entities in one pass (so nothing is escaped twice).
[[nodiscard]] QString escapeDebugLogText(QStringView text);
