#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>

// The commands kept between runs, shared by every tab of the window: the newest kCapacity, each
// once (a command sent again moves to the newest place), in a file of the user's settings folder
// (CommandHistoryFile). A line typed with a leading blank is not kept, as a shell's ignorespace
// does. The file is read once, when the store is made; each change is written a moment later
// (changes coalesce) on a thread of the store's own, since a safe write waits for the disk, and
// whatever is pending when the store goes. A write replaces the whole file at once (QSaveFile),
// private to the user (0600): the last writer wins, and a reader never sees half a file.
class CommandHistory : public QObject
{
    Q_OBJECT
    // How many commands are kept.
    Q_PROPERTY(int count READ count NOTIFY changed)
public:
    static constexpr int kCapacity = 1000;
    // A longer command is sent but not kept.
    static constexpr int kLongestCommand = 16384;
    // The file is read up to this size; of a larger one (not of this store's making), its end.
    static constexpr qint64 kLargestFile = 64 * 1024 * 1024;

    // Reads the history kept at `path` (none when it is missing or unreadable).
    explicit CommandHistory(const QString& path, QObject* parent = nullptr);
    // Writes what is pending.
    ~CommandHistory() override;

    [[nodiscard]] QString path() const { return filePath; }
    [[nodiscard]] int count() const { return int(commands.size()); }
    // Command `index`, 0 the newest; null out of range.
    [[nodiscard]] QString at(int index) const;
    // Where `command` stands (0 the newest), -1 when it is not kept.
    [[nodiscard]] int indexOf(const QString& command) const;
    // The first command at `from` or older (a larger index) that contains `text`, whatever its
    // case; -1 when none does or `text` is empty.
    [[nodiscard]] int findOlder(const QString& text, int from) const;
    // The first command at `from` or newer (a smaller index) that contains `text`; -1 when none.
    [[nodiscard]] int findNewer(const QString& text, int from) const;

    // Keeps a command line as it was typed, trimmed, as the newest; true when kept. Not kept: an
    // empty line, one that starts with a blank (as typed, before trimming), one longer than
    // kLongestCommand, one with a NUL.
    bool add(const QString& typed);
    // Waits for the write under way, then writes a pending change now; false when the file
    // could not be written.
    bool flush();

signals:
    void changed();

private:
    void load();
    // Hands the pending change to the writer thread.
    void saveInBackground();

    QString filePath;
    QStringList commands; // oldest first
    QTimer saveTimer;
    bool pending = false;
    // Shared with the writer thread: the last write's outcome, and whether a failure was said.
    struct WriteState {
        std::atomic_bool lastOk{true};
        std::atomic_bool failureReported{false};
    };
    std::shared_ptr<WriteState> writeState = std::make_shared<WriteState>();
    QThreadPool writer; // one thread: writes go out in order
};
