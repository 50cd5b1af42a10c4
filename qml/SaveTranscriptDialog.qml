import QtQuick 2.5
import QtQuick.Controls 2.2

// Saves the session's transcript: the path proposed (the last folder, the target and the time
// as the name) can be edited or picked with the file browser; the output as received, or
// without its colour sequences (a choice kept between runs). Return saves, Escape closes.
Popup {
    id: saveDialog
    objectName: "saveDialog"

    // Raised with the path after a save.
    signal saved(string path)

    function openFor(target) {
        fieldPath.text = modelCmdResult.transcriptPath(target)
        textError.text = ""
        open()
        fieldPath.forceActiveFocus()
        // The name without ".txt" is selected, ready to be typed over.
        var slash = fieldPath.text.lastIndexOf("/")
        fieldPath.select(slash + 1, Math.max(slash + 1, fieldPath.text.length - 4))
    }
    function save() {
        var error = modelCmdResult.saveTranscript(fieldPath.text, checkWithoutColours.checked)
        if (error.length > 0) {
            textError.text = error
            return
        }
        close()
        saved(fieldPath.text)
    }

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    x: (parent.width - width) / 2
    y: (parent.height - height) / 3
    width: Math.min(parent.width - _D(40), _D(640))
    padding: _D(16)

    Column {
        width: parent.width
        spacing: _D(10)

        Text {
            font.pixelSize: _D(18)
            text: qsTr("保存记录")
        }

        Row {
            width: parent.width
            spacing: _D(8)

            TextField {
                id: fieldPath
                objectName: "fieldPath"
                width: parent.width - buttonBrowse.width - parent.spacing
                height: _D(36)
                font.pixelSize: _D(15)
                selectByMouse: true
                Keys.onReturnPressed: saveDialog.save()
                Keys.onEnterPressed: saveDialog.save()
            }
            Button {
                id: buttonBrowse
                objectName: "buttonBrowse"
                height: _D(36)
                font.pixelSize: _D(15)
                text: qsTr("浏览…")
                onClicked: fileDialog.open()
            }
        }

        CheckBox {
            id: checkWithoutColours
            objectName: "checkWithoutColours"
            font.pixelSize: _D(14)
            focusPolicy: Qt.NoFocus
            text: qsTr("去掉颜色控制序列")
            checked: mainWindow.transcriptWithoutColours
            onToggled: mainWindow.transcriptWithoutColours = checked
        }

        Text {
            id: textError
            objectName: "textError"
            width: parent.width
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
            font.pixelSize: _D(14)
            color: "#c62828"
            visible: text.length > 0
        }

        Row {
            anchors.right: parent.right
            spacing: _D(8)

            Button {
                objectName: "buttonSave"
                height: _D(36)
                font.pixelSize: _D(15)
                text: qsTr("保存")
                onClicked: saveDialog.save()
            }
            Button {
                objectName: "buttonCancelSave"
                height: _D(36)
                font.pixelSize: _D(15)
                text: qsTr("取消")
                onClicked: saveDialog.close()
            }
        }
    }

    FilePicker {
        id: fileDialog
        title: qsTr("保存记录")
        selectExisting: false
        nameFilters: [qsTr("文本文件 (*.txt)"), qsTr("所有文件 (*)")]
        onAccepted: {
            var path = decodeURIComponent(fileUrl.toString().replace(/^file:\/\//, ""))
            // "/C:/..." on Windows
            fieldPath.text = /^\/[A-Za-z]:/.test(path) ? path.substring(1) : path
        }
    }
}
