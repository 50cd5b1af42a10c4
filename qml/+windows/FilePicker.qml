import QtQuick 2.9
import Qt.labs.platform 1.1 as Platform

// The file browser of FilePicker.qml on Windows: the system's own open and save dialogs.
Platform.FileDialog {
    property bool selectExisting: true
    readonly property url fileUrl: file

    fileMode: selectExisting ? Platform.FileDialog.OpenFile : Platform.FileDialog.SaveFile
}
