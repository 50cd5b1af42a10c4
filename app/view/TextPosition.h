#pragma once

// A place in the text a view shows: a row (oldest first) and a byte offset in what that row
// shows. Ordered as the text reads.
struct TextPosition {
    int row = -1; // -1: nowhere
    int offset = 0;

    bool operator==(const TextPosition& o) const { return row == o.row && offset == o.offset; }
    bool operator!=(const TextPosition& o) const { return !(*this == o); }
    bool operator<(const TextPosition& o) const { return row < o.row || (row == o.row && offset < o.offset); }
};
