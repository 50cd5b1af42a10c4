import QtQuick 2.5
import QtQuick.Dialogs 1.2

// The file browser behind the path fields: fileUrl once accepted, selectExisting false to
// name a new file. Windows has its own version of this file (+windows/), the system's dialog.
FileDialog {
}
