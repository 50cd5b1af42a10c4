import QtQuick 2.5
import QtQuick.Controls 2.2
import QtQuick.Dialogs 1.2
import com.lumaro.CModel 1.0

// The console's only screen: the connect panel while no box is connected, the list of
// commands and results with the command line while one is.
Item {
    id: itemRoot
    objectName: "itemRoot"
    width: 800
    height: 600

    // The connection target last entered for a login (persisted).
    property string stbIp: ""
    // The recent targets, newest first, at most 5, no two equal (persisted). Changed in place.
    property var connectTo: []
    // Raised after every change of connectTo, so that the settings write the list.
    property int modifiedCount: 0

    // The combo box takes the focus; its text field, which takes the typed keys, gets it inside.
    // (An editable ComboBox passes its focus on to the field only for Tab and shortcuts.)
    function focusTargetField() {
        comboConnectTo.focus = true
        if (comboConnectTo.contentItem)
            comboConnectTo.contentItem.forceActiveFocus()
    }

    // The last message shown, kept readable in the status line after the tooltip hides.
    property string lastMessage: ""
    readonly property string connectionState: modelCmdResult.connectionState
    readonly property bool attemptInProgress: connectionState === "connecting"
    readonly property bool portTaken: modelCmdResult.udpBindError.length > 0

    function showToolTip(strText) {
        mainToolTip.text = strText
        mainToolTip.show()
        lastMessage = strText
    }

    function portTakenText() {
        return qsTr("UDP端口 %1 已被占用，可能另一个控制台正在运行").arg(modelCmdResult.udpPort)
    }

    // Signs in and connects to `target`: one attempt at a time, and none while the console's
    // port is taken (no box could answer). True when the login was sent.
    function startLogin(target) {
        if (attemptInProgress)
            return false
        if (!loginFieldsFilled() || target.length === 0) {
            showToolTip(qsTr("请输入完整的登录信息"))
            return false
        }
        if (portTaken) {
            showToolTip(portTakenText())
            return false
        }
        modelCmdResult.startAttempt()
        manager.userLogin(inputUser.textInput, inputPassword.textInput, target)
        return true
    }

    // Signs in again with the stored credentials and connects to the same target; the list
    // stays. Used by F5, the menu, and the waits for a rebooted box.
    function reconnect() {
        if (attemptInProgress || portTaken || stbIp.length === 0)
            return
        if (modelCmdResult.isConnected && connectionState !== "waitingForBox")
            modelCmdResult.startReconnect()
        else
            modelCmdResult.startAttempt()
        manager.userLogin(manager.userName, manager.convertPassword, stbIp)
    }

    function setWindowTitle() {
        if (modelCmdResult.isConnected) {
            mainWindow.title = "Marvo远程调试 - " + modelCmdResult.connectObject
            editCommand.focus = true
            storeToComboList(comboConnectTo.editText)
        } else {
            mainWindow.title = "Marvo远程调试"
            findBar.close()
            focusTargetField()
            modelCmdResult.clearAll()
        }
    }

    // Puts a target at the head of the recent list; the comparison is exact.
    function storeToComboList(textConnect) {
        var idx = -1
        for (var i = 0; i < connectTo.length; ++i) {
            if (connectTo[i] === textConnect) {
                idx = i
                break
            }
        }
        if (idx === 0)
            return
        if (idx > 0)
            modelConnectTo.remove(idx)
        modelConnectTo.insert(0, { "item": textConnect })
        comboConnectTo.currentIndex = 0
        if (modelConnectTo.count >= 6)
            modelConnectTo.remove(modelConnectTo.count - 1)
        // The same array is emptied and refilled; the counter tells the settings to write it.
        while (connectTo.length > 0)
            connectTo.pop()
        for (var j = 0; j < modelConnectTo.count; ++j)
            connectTo.push(modelConnectTo.get(j).item)
        modifiedCount += 1
    }

    function stepText(step) {
        switch (step) {
        case "signingIn": return qsTr("正在登录…")
        case "activating": return qsTr("正在开启设备调试服务…")
        case "testingRelay": return qsTr("正在通过中转服务器测试连接…")
        case "testingDirect": return qsTr("正在直连测试连接…")
        }
        return qsTr("正在连接…")
    }

    // Ctrl+C: the command line's selection, else the list's, else the current row.
    function copySelectionOrRow() {
        if (editCommand.selectedText.length > 0)
            editCommand.copy()
        else if (!listResult.copySelection() && listResult.currentIndex >= 0)
            modelCmdResult.copyItem(listResult.currentIndex)
    }

    // The list's keys wherever the focus is: Ctrl+C, PgUp/PgDn, Ctrl+Home/Ctrl+End. True when
    // the key was taken.
    function handleListKey(event) {
        if (!modelCmdResult.isConnected)
            return false
        var ctrl = (event.modifiers & Qt.ControlModifier) !== 0
        if (event.matches(StandardKey.Copy))
            copySelectionOrRow()
        else if (event.key === Qt.Key_PageUp)
            listResult.pageUp()
        else if (event.key === Qt.Key_PageDown)
            listResult.pageDown()
        else if (ctrl && event.key === Qt.Key_Home)
            listResult.scrollToTop()
        else if (ctrl && event.key === Qt.Key_End)
            listResult.scrollToEnd()
        else
            return false
        event.accepted = true
        return true
    }

    function openSaveDialog() {
        if (modelCmdResult.hasTranscript)
            saveDialog.openFor(stbIp)
    }

    function loginFieldsFilled() {
        return inputUser.textInput.length > 0 && inputPassword.textInput.length > 0
    }

    Component.onCompleted: {
        modelCmdResult.messageTip.connect(showToolTip)
        modelCmdResult.isConnectedChanged.connect(setWindowTitle)
        focusTargetField()
        for (var i = 0; i < connectTo.length; ++i)
            modelConnectTo.append({ "item": connectTo[i] })
        comboConnectTo.editText = stbIp
        manager.userName = appSettings.user
        manager.userPassword = credentialStore.password
        inputPassword.password()
    }

    Keys.onPressed: {
        if (handleListKey(event))
            return
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (modelCmdResult.isConnected) {
                if (editCommand.text.length > 0 && !editCommand.readOnly) {
                    modelCmdResult.sendCommand(editCommand.text)
                    editCommand.text = ""
                }
            } else if (rectConnectHost.visible && comboConnectTo.editText.length > 0) {
                if (startLogin(comboConnectTo.editText))
                    stbIp = comboConnectTo.editText
            }
            event.accepted = true
            break
        case Qt.Key_F5:
            reconnect()
            event.accepted = true
            break
        case Qt.Key_Escape:
        case Qt.Key_Back:
            if (findBar.visible) {
                findBar.close() // only the bar
            } else if (attemptInProgress || connectionState === "waitingForBox") {
                modelCmdResult.cancelAttempt()
            } else if (modelCmdResult.isConnected) {
                messageDlg.text = qsTr("确定要断开连接吗？")
                messageDlg.open()
            } else {
                Qt.quit()
            }
            event.accepted = true
            break
        case Qt.Key_Up:
            if (editCommand.activeFocus) {
                var previous = modelCmdResult.previousCmd()
                if (previous.length > 0) {
                    editCommand.text = previous
                    event.accepted = true
                }
            }
            break
        case Qt.Key_Down:
            if (editCommand.activeFocus) {
                editCommand.text = modelCmdResult.nextCmd()
                event.accepted = true
            }
            break
        }
    }

    Shortcut {
        sequence: StandardKey.Find
        enabled: modelCmdResult.isConnected
        onActivated: findBar.open()
    }
    Shortcut {
        sequence: "F3"
        enabled: findBar.visible
        onActivated: listResult.findNext()
    }
    Shortcut {
        sequence: "Shift+F3"
        enabled: findBar.visible
        onActivated: listResult.findPrevious()
    }
    // Saves the list, or on the connect panel the session that just ended.
    Shortcut {
        sequence: StandardKey.Save
        enabled: modelCmdResult.hasTranscript && !saveDialog.visible
        onActivated: openSaveDialog()
    }

    SaveTranscriptDialog {
        id: saveDialog
        onSaved: showToolTip(qsTr("记录已保存：%1").arg(path))
        onClosed: {
            if (modelCmdResult.isConnected)
                editCommand.forceActiveFocus()
            else
                focusTargetField()
        }
    }

    MessageDialog {
        id: messageDlg
        objectName: "messageDlg"
        icon: StandardIcon.Question
        standardButtons: StandardButton.Ok | StandardButton.Cancel
        onAccepted: {
            modelCmdResult.disconnectHost()
            itemRoot.focus = true
        }
    }

    Rectangle {
        id: rectFooter
        objectName: "rectFooter"
        width: itemRoot.width
        height: _D(56) + rectStatus.height
        anchors.bottom: itemRoot.bottom
        anchors.bottomMargin: modelCmdResult.isConnected ? 0 : -height
        color: "#ebebeb"
        visible: modelCmdResult.isConnected
        onVisibleChanged: {
            if (visible) {
                editCommand.text = "query vod/debuglog.html"
                editCommand.selectAll()
            }
        }

        Rectangle {
            id: rectCommand
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: _D(10)
            height: _D(36)
            border.width: 1
            border.color: "#cccccc"
            color: editCommand.readOnly ? "#f4f4f4" : "white"

            TextInput {
                id: editCommand
                objectName: "editCommand"
                anchors.verticalCenter: parent.verticalCenter
                x: _D(10)
                width: parent.width - _D(20)
                font.pixelSize: _D(20)
                selectByMouse: true
                clip: true
                // Closed while the console reconnects or waits for a rebooted box.
                readOnly: connectionState === "connecting" || connectionState === "waitingForBox"

                onTextChanged: {
                    if (text === "cd <") {
                        text = "cd <exe>"
                        select(3, text.length)
                    }
                }

                // Cycles the box's well-known directories; the key goes on to the field. The
                // list's scroll keys and Ctrl+C work from here too.
                Keys.onPressed: {
                    if (handleListKey(event))
                        return
                    if (event.key === Qt.Key_Tab) {
                        var next = { "<exe>": "<config>", "<config>": "<disk>",
                                     "<disk>": "<data>", "<data>": "<exe>" }[selectedText]
                        if (next !== undefined) {
                            text = "cd " + next
                            select(3, text.length)
                        }
                        event.accepted = false
                    }
                }
            }
        }

        Rectangle {
            anchors.top: parent.top
            width: parent.width
            height: 1
            color: "#cccccc"
        }

        StatusLine {
            id: rectStatus
            objectName: "rectStatus"
            anchors.bottom: parent.bottom
            width: parent.width
            height: _D(28)
            target: itemRoot.stbIp
            lastMessage: itemRoot.lastMessage
            onCancelClicked: modelCmdResult.cancelAttempt()
        }
    }

    Menu {
        id: menuContext
        objectName: "menuContext"

        MenuItem {
            id: menuItemCopy
            objectName: "menuItemCopy"
            text: "复制\tCtrl+C"
            onTriggered: modelCmdResult.copyItem(listResult.currentIndex)
        }
        MenuItem {
            id: menuItemFind
            objectName: "menuItemFind"
            text: qsTr("查找…") + "\tCtrl+F"
            onTriggered: findBar.open()
        }
        MenuItem {
            id: menuItemSave
            objectName: "menuItemSave"
            text: qsTr("保存记录…") + "\tCtrl+S"
            enabled: modelCmdResult.hasTranscript
            onTriggered: openSaveDialog()
        }
        MenuItem {
            id: menuItemReconnect
            objectName: "menuItemReconnect"
            text: qsTr("重新连接") + "\tF5"
            enabled: !attemptInProgress && connectionState !== "waitingForBox"
            onTriggered: reconnect()
        }
        MenuItem {
            id: menuItemClear
            objectName: "menuItemClear"
            text: "清空"
            enabled: listResult.count > 0
            onTriggered: modelCmdResult.clearAll()
        }
    }

    Rectangle {
        id: rectResult
        objectName: "rectResult"
        anchors.top: itemRoot.top
        anchors.bottom: rectFooter.top
        width: itemRoot.width
        color: "#f1f1f1"

        // Commands and results, newest at the bottom; drawn by one item that lays out and draws
        // only what is on screen.
        ResultView {
            id: listResult
            objectName: "listResult"
            anchors.fill: parent
            anchors.leftMargin: _D(10)
            anchors.rightMargin: _D(10) + scrollResult.width
            visible: modelCmdResult.isConnected
            model: modelCmdResult
            commandPixelSize: _D(20)
            resultPixelSize: _D(16)
            timePixelSize: _D(12)
            rowInset: _D(2)
            textMargin: _D(10)

            onContextMenuRequested: {
                var p = listResult.mapToItem(itemRoot, x, y)
                menuContext.x = p.x
                menuContext.y = p.y
                menuContext.open()
            }
            onCommandDoubleClicked: editCommand.text = command
        }

        ScrollBar {
            id: scrollResult
            objectName: "scrollResult"
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            anchors.right: parent.right
            orientation: Qt.Vertical
            policy: ScrollBar.AlwaysOn
            visible: listResult.visible && listResult.contentHeight > listResult.height
            size: listResult.contentHeight > 0 ? Math.min(1, listResult.height / listResult.contentHeight) : 1
            position: listResult.contentHeight > 0 ? listResult.contentY / listResult.contentHeight : 0
            onPositionChanged: {
                if (pressed)
                    listResult.contentY = position * listResult.contentHeight
            }
        }

        FindBar {
            id: findBar
            anchors.top: parent.top
            anchors.right: scrollResult.left
            anchors.topMargin: _D(6)
            anchors.rightMargin: _D(6)
            view: listResult
            z: 2
            onClosed: editCommand.forceActiveFocus()
        }

        Rectangle {
            id: rectConnectPanel
            objectName: "rectConnectPanel"
            width: _D(428)
            height: _D(258)
            anchors.centerIn: parent
            // Scaled by a screen's long side (the middle size class), the panel can outgrow a
            // small window: then it is drawn smaller as a whole rather than cut off.
            scale: Math.min(1, rectResult.width / width, rectResult.height / height)
            color: "white"
            visible: !modelCmdResult.isConnected

            BasicTextInput {
                id: inputUser
                objectName: "inputUser"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: _D(30)
                textTemp: qsTr("用户名: ")
                tipText: qsTr("请输入用户名 ")
                textInput: manager.userName
                ifFocus: false
                maximumLength: 64
                nextItem: inputPassword.field
                previousItem: comboConnectTo.contentItem
                onClicked: manager.userName = ""
            }

            BasicTextInput {
                id: inputPassword
                objectName: "inputPassword"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: inputUser.bottom
                anchors.topMargin: _D(30)
                labelWidth: inputUser.labelWidth
                textTemp: qsTr("密　码: ")
                tipText: qsTr("请输入密码 ")
                textInput: manager.convertPassword
                ifFocus: false
                maximumLength: 128
                nextItem: comboConnectTo.contentItem
                previousItem: inputUser.field
                onClicked: manager.userPassword = ""
            }

            Item {
                id: itemConnectHost
                width: rectConnectHost.width + textConnectHost.width + _D(5)
                height: rectConnectHost.height
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: inputPassword.bottom
                anchors.topMargin: _D(30)

                Text {
                    id: textConnectHost
                    objectName: "textConnectHost"
                    // As wide as the translated labels above, so that the three fields line up
                    // in every language (the same width as the user name label in Chinese).
                    width: Math.max(implicitWidth, inputUser.labelWidth)
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    font.pixelSize: _D(20)
                    text: "云账号: "
                }

                Rectangle {
                    id: rectConnectHost
                    objectName: "rectConnectHost"
                    width: _D(240)
                    height: _D(40)
                    anchors.left: textConnectHost.right
                    anchors.leftMargin: _D(5)
                    anchors.verticalCenter: parent.verticalCenter
                    color: "white"
                    border.width: 1
                    border.color: "#cccccc"
                    visible: !modelCmdResult.isConnected
                    onVisibleChanged: {
                        if (visible)
                            focusTargetField()
                    }

                    ComboBox {
                        id: comboConnectTo
                        objectName: "comboConnectTo"
                        anchors.fill: parent
                        font.pixelSize: _D(18)
                        editable: true
                        selectTextByMouse: true
                        inputMethodHints: Qt.ImhPreferNumbers
                        textRole: "item"
                        model: ListModel {
                            id: modelConnectTo
                            objectName: "modelConnectTo"
                        }
                        KeyNavigation.tab: inputUser.field
                        KeyNavigation.backtab: inputPassword.field
                        onAccepted: {
                            if (attemptInProgress)
                                return
                            startLogin(editText)
                            itemRoot.stbIp = editText
                        }
                    }

                    Text {
                        id: textConnectHint
                        objectName: "textConnectHint"
                        x: _D(10)
                        anchors.verticalCenter: comboConnectTo.verticalCenter
                        font.pixelSize: comboConnectTo.font.pixelSize
                        color: "lightgray"
                        text: "云账号/IP/MAC"
                        visible: comboConnectTo.editText.length === 0
                    }
                }
            }
        }

        // What the attempt in progress is doing, or why no attempt can work.
        Row {
            id: rowProgress
            objectName: "rowProgress"
            anchors.top: rectConnectPanel.bottom
            anchors.topMargin: _D(12)
            anchors.horizontalCenter: rectConnectPanel.horizontalCenter
            spacing: _D(8)
            visible: !modelCmdResult.isConnected && (attemptInProgress || portTaken)

            BusyIndicator {
                id: busyConnect
                objectName: "busyConnect"
                width: _D(28)
                height: _D(28)
                running: attemptInProgress
                visible: attemptInProgress
            }

            Text {
                id: textProgress
                objectName: "textProgress"
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: _D(16)
                color: portTaken && !attemptInProgress ? "#c62828" : "#333333"
                text: attemptInProgress ? stepText(modelCmdResult.connectStep) + qsTr("（Esc 取消）")
                                        : portTakenText()
            }
        }
    }

    Tooltip {
        id: mainToolTip
        objectName: "mainToolTip"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: _D(65)
    }
}
