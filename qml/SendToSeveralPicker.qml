import QtQuick 2.7
import QtQuick.Controls 2.2
import "TabMarks.js" as TabMarks

// Chooses the tabs a command line goes to while "send to several" is on: every tab of the
// window in a small list, the connected ones ticked. Space ticks, Return switches the mode on
// with the ticked tabs, Escape leaves it off. Tabs opened later are not added.
Popup {
    id: picker
    objectName: "severalPicker"

    // Raised with the chosen tabs' numbers, in the order of the tab strip.
    signal chosen(var uids)

    // Lists `forms` (every tab), `current` (the tab asking) first in focus.
    function openFor(forms, current) {
        rows.clear()
        var focusRow = 0
        for (var i = 0; i < forms.length; ++i) {
            var form = forms[i]
            var connected = form.connectionState === "connected" || form.connectionState === "noAnswer"
            rows.append({ "uid": form.uid, "name": form.tabName, "mark": TabMarks.mark(form.connectionState),
                          "markColor": TabMarks.color(form.connectionState), "ticked": connected })
            if (form === current)
                focusRow = i
        }
        textPickerError.text = ""
        open()
        var box = repeaterRows.itemAt(focusRow)
        if (box)
            box.forceActiveFocus()
    }

    function accept() {
        var uids = []
        for (var i = 0; i < rows.count; ++i) {
            if (rows.get(i).ticked)
                uids.push(rows.get(i).uid)
        }
        if (uids.length === 0) {
            textPickerError.text = qsTr("请至少勾选一个标签页")
            return
        }
        close()
        chosen(uids)
    }

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    x: (parent.width - width) / 2
    y: (parent.height - height) / 3
    width: Math.min(parent.width - _D(40), _D(480))
    padding: _D(16)

    ListModel {
        id: rows
    }

    Column {
        id: columnPicker
        width: parent.width
        spacing: _D(8)
        Keys.onReturnPressed: picker.accept()
        Keys.onEnterPressed: picker.accept()

        Text {
            font.pixelSize: _D(18)
            text: qsTr("发送到多台设备")
        }
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            font.pixelSize: _D(14)
            color: "#555555"
            text: qsTr("命令行输入的命令将发送到勾选的标签页（空格勾选，回车开启）。正在连接或等待重启的标签页发送时跳过。")
        }

        Flickable {
            width: parent.width
            height: Math.min(contentHeight, _D(320))
            contentHeight: columnRows.height
            clip: true

            Column {
                id: columnRows
                width: parent.width

                Repeater {
                    id: repeaterRows
                    objectName: "repeaterSeveral"
                    model: rows
                    delegate: CheckBox {
                        objectName: "checkSeveral" + index
                        width: columnRows.width
                        font.pixelSize: _D(16)
                        checked: model.ticked
                        text: model.mark + " " + model.name
                        onToggled: rows.setProperty(index, "ticked", checked)
                        Keys.onReturnPressed: picker.accept()
                        Keys.onEnterPressed: picker.accept()
                        KeyNavigation.down: repeaterRows.itemAt(index + 1)
                        KeyNavigation.up: repeaterRows.itemAt(index - 1)
                    }
                }
            }
        }

        Text {
            id: textPickerError
            objectName: "textPickerError"
            font.pixelSize: _D(14)
            color: "#c62828"
            visible: text.length > 0
        }

        Row {
            anchors.right: parent.right
            spacing: _D(8)

            Button {
                objectName: "buttonSeveralOn"
                height: _D(36)
                font.pixelSize: _D(15)
                text: qsTr("开启")
                onClicked: picker.accept()
            }
            Button {
                objectName: "buttonSeveralCancel"
                height: _D(36)
                font.pixelSize: _D(15)
                text: qsTr("取消")
                onClicked: picker.close()
            }
        }
    }
}
