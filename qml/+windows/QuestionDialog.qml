import QtQuick 2.9
import QtQuick.Controls 2.2

// The question of QuestionDialog.qml on Windows, where the console ships no QtQuick.Dialogs:
// a modal dialog over the window with the same face (text, open(), accepted, rejected).
Dialog {
    id: dialog
    property alias text: message.text

    parent: Overlay.overlay
    x: Math.round((parent.width - width) / 2)
    y: Math.round((parent.height - height) / 2)
    width: Math.min(parent.width - 40, 420)
    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    standardButtons: Dialog.Ok | Dialog.Cancel

    // Answers as the OK (true) or Cancel (false) button would.
    function answer(ok) {
        if (ok)
            accept()
        else
            reject()
    }

    Label {
        id: message
        width: dialog.availableWidth
        wrapMode: Text.Wrap
    }
}
