import QtQuick 2.9
import QtQuick.Controls 2.2

// Copies one file between this computer and the box. A pull names the box's file and where it
// is saved here, a push the local file and where it goes on the box (a remote path ending in
// "/" is a folder there). Each side proposes the other from the file's name and the folders of
// the last transfer, until the user edits it. Return starts, Escape closes; a problem is said
// in red and nothing starts.
Popup {
    id: transferDialog
    objectName: "transferDialog"

    // "pull" or "push".
    property string direction: "pull"
    readonly property bool pulling: direction === "pull"
    // The field the other one proposes follows it until the user edits it.
    property bool followProposal: true
    // A pull to an existing file was shown once for these paths; Return again replaces it.
    property string replaceShownFor: ""

    function openPull() {
        direction = "pull"
        followProposal = true
        fieldRemote.text = modelCmdResult.proposedRemoteFolder()
        fieldLocal.text = modelCmdResult.proposedLocalPath(fieldRemote.text)
        showProblem("")
        open()
        fieldRemote.forceActiveFocus()
        fieldRemote.cursorPosition = fieldRemote.text.length
    }

    // `localPath` (a path or a file URL) is filled in when given: a file dropped on the tab.
    function openPush(localPath) {
        direction = "push"
        followProposal = true
        fieldLocal.text = localPath ? modelCmdResult.localPathOf(localPath) : ""
        fieldRemote.text = fieldLocal.text.length > 0 ? modelCmdResult.proposedRemotePath(fieldLocal.text)
                                                      : modelCmdResult.proposedRemoteFolder()
        showProblem("")
        open()
        var first = fieldLocal.text.length > 0 ? fieldRemote : fieldLocal
        first.forceActiveFocus()
        first.cursorPosition = first.text.length
    }

    function showProblem(text, warningOnly) {
        textError.text = text
        textError.color = warningOnly ? "#e65100" : "#c62828"
    }

    // The proposal of the other field, while it follows this one.
    function propose() {
        if (!followProposal)
            return
        if (pulling)
            fieldLocal.text = modelCmdResult.proposedLocalPath(fieldRemote.text)
        else
            fieldRemote.text = modelCmdResult.proposedRemotePath(fieldLocal.text)
    }

    function accept() {
        var error
        if (pulling) {
            var paths = fieldRemote.text + "\n" + fieldLocal.text
            if (modelCmdResult.pullWouldReplace(fieldRemote.text, fieldLocal.text) && replaceShownFor !== paths) {
                replaceShownFor = paths
                showProblem(qsTr("本地文件已存在，拉取会替换它。再按回车替换。"), true)
                return
            }
            error = modelCmdResult.startPull(fieldRemote.text, fieldLocal.text)
        } else {
            error = modelCmdResult.startPush(fieldLocal.text, fieldRemote.text)
        }
        if (error.length > 0) {
            showProblem(error)
            return
        }
        replaceShownFor = ""
        close()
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
            objectName: "textTransferTitle"
            font.pixelSize: _D(18)
            text: pulling ? qsTr("拉取文件") : qsTr("推送文件")
        }

        // The remote field first for a pull, the local one first for a push.
        Item {
            width: parent.width
            height: blockRemote.height + blockLocal.height + _D(10)

            Column {
                id: blockRemote
                width: parent.width
                y: pulling ? 0 : blockLocal.height + _D(10)
                spacing: _D(4)

                Text {
                    font.pixelSize: _D(14)
                    color: "#555555"
                    text: pulling ? qsTr("远程文件") : qsTr("远程路径（以 / 结尾表示放入该目录）")
                }
                TextField {
                    id: fieldRemote
                    objectName: "fieldRemote"
                    width: parent.width
                    height: _D(36)
                    font.pixelSize: _D(15)
                    selectByMouse: true
                    onTextEdited: {
                        replaceShownFor = ""
                        if (pulling)
                            propose()
                        else
                            followProposal = false
                    }
                    Keys.onReturnPressed: transferDialog.accept()
                    Keys.onEnterPressed: transferDialog.accept()
                }
            }

            Column {
                id: blockLocal
                width: parent.width
                y: pulling ? blockRemote.height + _D(10) : 0
                spacing: _D(4)

                Text {
                    font.pixelSize: _D(14)
                    color: "#555555"
                    text: pulling ? qsTr("保存到") : qsTr("本地文件")
                }
                Row {
                    width: parent.width
                    spacing: _D(8)

                    TextField {
                        id: fieldLocal
                        objectName: "fieldLocal"
                        width: parent.width - buttonBrowse.width - parent.spacing
                        height: _D(36)
                        font.pixelSize: _D(15)
                        selectByMouse: true
                        onTextEdited: {
                            replaceShownFor = ""
                            if (pulling)
                                followProposal = false
                            else
                                propose()
                        }
                        Keys.onReturnPressed: transferDialog.accept()
                        Keys.onEnterPressed: transferDialog.accept()
                    }
                    Button {
                        id: buttonBrowse
                        objectName: "buttonTransferBrowse"
                        height: _D(36)
                        font.pixelSize: _D(15)
                        text: qsTr("浏览…")
                        onClicked: fileDialog.open()
                    }
                }
            }
        }

        Text {
            id: textError
            objectName: "textTransferError"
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
                objectName: "buttonTransferStart"
                height: _D(36)
                font.pixelSize: _D(15)
                text: pulling ? qsTr("拉取") : qsTr("推送")
                onClicked: transferDialog.accept()
            }
            Button {
                objectName: "buttonTransferCancel"
                height: _D(36)
                font.pixelSize: _D(15)
                text: qsTr("取消")
                onClicked: transferDialog.close()
            }
        }
    }

    FilePicker {
        id: fileDialog
        title: pulling ? qsTr("保存到") : qsTr("选择要推送的文件")
        selectExisting: !pulling
        nameFilters: [qsTr("所有文件 (*)")]
        onAccepted: {
            fieldLocal.text = modelCmdResult.localPathOf(fileUrl.toString())
            replaceShownFor = ""
            if (pulling)
                followProposal = false
            else
                propose()
        }
    }
}
