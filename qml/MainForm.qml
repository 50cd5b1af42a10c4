import QtQuick 2.5
import QtQuick.Controls 2.2
import QtQuick.Dialogs 1.2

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
            if (attemptInProgress || connectionState === "waitingForBox") {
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

                // Cycles the box's well-known directories; the key goes on to the field.
                Keys.onPressed: {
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

    Timer {
        id: timeScrollEnd
        objectName: "timeScrollEnd"
        interval: 100
        repeat: false
        onTriggered: listResult.positionViewAtBeginning()
    }

    Rectangle {
        id: rectResult
        objectName: "rectResult"
        anchors.top: itemRoot.top
        anchors.bottom: rectFooter.top
        width: itemRoot.width
        color: "#f1f1f1"

        ListView {
            id: listResult
            objectName: "listResult"
            anchors.fill: parent
            anchors.leftMargin: _D(10)
            anchors.rightMargin: _D(10)
            verticalLayoutDirection: ListView.BottomToTop
            clip: true
            visible: modelCmdResult.isConnected
            currentIndex: -1
            model: modelCmdResult
            highlight: Rectangle {
                color: "transparent"
                border.width: _D(2)
                border.color: "skyblue"
                z: 1
            }
            highlightMoveDuration: 250
            highlightMoveVelocity: -1
            highlightResizeDuration: 200
            highlightResizeVelocity: -1
            onCountChanged: timeScrollEnd.restart()

            delegate: Item {
                id: delegateItem
                objectName: "delegateItem"
                width: listResult.width
                height: rectItemBkgnd.height + _D(4)

                Rectangle {
                    id: rectItemBkgnd
                    objectName: "rectItemBkgnd"
                    x: _D(2)
                    y: _D(2)
                    width: delegateItem.width - _D(4)
                    height: columnBlocks.height + textContent.height + _D(20)
                    color: cmdOrResult === "cmd" ? "transparent" : "#a0ffffff"

                    // Long plain output is shown as a column of blocks of whole lines above the
                    // text element, which keeps only the lines after the last block. A growing
                    // row then lays out only its newest lines, not its whole text again for every
                    // piece, and blocks outside the view are not drawn. The lines wrap and stack
                    // exactly as in one text element. A split row takes only its new text through
                    // rowTextReader and holds none of the whole text, so the model appends each
                    // piece in place rather than copying the whole row.
                    property int frozenLength: 0    // text shown by the blocks, with the line break after each
                    property int checkedLength: 0   // text found free of right-to-left script so far
                    property bool oneElement: false // the row stays one text element
                    property string tailText: ""    // the text after the last block
                    readonly property int blockChars: 4096
                    readonly property int rowIndex: index

                    function part(from, length) {
                        return rowTextReader.part(modelCmdResult, index, from, length === undefined ? -1 : length)
                    }
                    // Styled text (a tag or entity on the first non-blank line) stays one element,
                    // and so does text with right-to-left script or direction marks, whose lines
                    // take their direction from the whole text.
                    function mightBeStyled(text) {
                        var start = text.search(/\S/)
                        if (start < 0)
                            return false
                        var end = text.indexOf("\n", start)
                        var first = text.substring(start, end < 0 ? text.length : end)
                        return first.indexOf("<") >= 0 || first.indexOf("&") >= 0
                    }
                    function firstLineMightBeStyled() {
                        var head = part(0, 2 * blockChars)
                        // A first line longer than the head is looked at whole.
                        return mightBeStyled(/\S[^\n]*\n/.test(head) ? head : part(0))
                    }
                    function dropBlocks() {
                        modelBlocks.clear()
                        frozenLength = 0
                        tailText = ""
                    }
                    function freezeBlocks() {
                        if (index < 0)
                            return // the row is gone, the delegate goes with it
                        var length = rowTextReader.length(modelCmdResult, index)
                        // A row only ever grows; other text (a cleared or reused row) starts over.
                        var last = modelBlocks.count > 0 ? modelBlocks.get(modelBlocks.count - 1).block : ""
                        if (length < checkedLength
                                || (frozenLength > 0 && part(frozenLength - 1 - last.length, last.length) !== last)) {
                            dropBlocks()
                            checkedLength = 0
                            oneElement = false
                        }
                        if (cmdOrResult !== "result" || oneElement)
                            return
                        var fresh = part(checkedLength)
                        if (/[\u0590-\u08ff\u200f\u202a-\u202e\u2066-\u2069\ufb1d-\ufdff\ufe70-\ufefe\ud802\ud803\ud83a\ud83b]/
                                .test(fresh)) {
                            dropBlocks()
                            checkedLength += fresh.length
                            oneElement = true
                            return
                        }
                        checkedLength += fresh.length
                        if (frozenLength === 0 && (checkedLength < 2 * blockChars || firstLineMightBeStyled()))
                            return
                        var text = part(frozenLength)
                        var frozen = 0
                        while (text.length - frozen >= 2 * blockChars) {
                            // A block ends at a line break, which the next element stands for.
                            var cut = text.lastIndexOf("\n", frozen + blockChars)
                            if (cut < frozen)
                                cut = text.indexOf("\n", frozen + blockChars)
                            if (cut < 0 || cut >= text.length - 1)
                                break
                            modelBlocks.append({ "block": text.substring(frozen, cut) })
                            frozen = cut + 1
                        }
                        tailText = text.substring(frozen)
                        frozenLength += frozen
                    }
                    // Told of new text without reading it (reading "content" would share it).
                    Connections {
                        target: modelCmdResult
                        function onDataChanged(topLeft, bottomRight) {
                            if (topLeft.row <= index && index <= bottomRight.row)
                                rectItemBkgnd.freezeBlocks()
                        }
                    }
                    onRowIndexChanged: freezeBlocks()
                    Component.onCompleted: freezeBlocks()

                    // Only the blocks inside the list's view are drawn (the column keeps the others'
                    // places). They are found by halving, as the column stacks them in order, so
                    // moving the view or growing the row does not visit every block.
                    readonly property real viewTop: listResult.contentY - delegateItem.y - y - columnBlocks.y
                    readonly property real viewBottom: viewTop + listResult.height
                    property int drawnFirst: 0
                    property int drawnEnd: 0
                    function firstBlockBelow(limit, inclusive) {
                        var low = 0
                        var high = repeaterBlocks.count
                        while (low < high) {
                            var middle = (low + high) >> 1
                            var block = repeaterBlocks.itemAt(middle)
                            if (inclusive ? block.y + block.height < limit : block.y <= limit)
                                low = middle + 1
                            else
                                high = middle
                        }
                        return low
                    }
                    function drawBlocksInView() {
                        var first = firstBlockBelow(viewTop, true)
                        var end = firstBlockBelow(viewBottom, false)
                        for (var i = drawnFirst; i < Math.min(drawnEnd, repeaterBlocks.count); ++i)
                            if (i < first || i >= end)
                                repeaterBlocks.itemAt(i).opacity = 0
                        for (i = first; i < end; ++i)
                            repeaterBlocks.itemAt(i).opacity = 1
                        drawnFirst = first
                        drawnEnd = end
                    }
                    onViewTopChanged: drawBlocksInView()
                    onViewBottomChanged: drawBlocksInView()

                    Column {
                        id: columnBlocks
                        objectName: "columnBlocks"
                        x: _D(10)
                        y: _D(10)
                        width: rectItemBkgnd.width - _D(20)

                        onHeightChanged: rectItemBkgnd.drawBlocksInView()

                        Repeater {
                            id: repeaterBlocks
                            model: ListModel { id: modelBlocks }
                            Text {
                                width: columnBlocks.width
                                wrapMode: Text.WordWrap
                                font.pixelSize: _D(16)
                                textFormat: Text.PlainText
                                text: block
                                opacity: 0
                            }
                        }
                    }

                    Text {
                        id: textContent
                        objectName: "textContent"
                        x: _D(10)
                        y: _D(10) + columnBlocks.height
                        width: rectItemBkgnd.width - _D(20)
                        wrapMode: Text.WordWrap
                        font.pixelSize: cmdOrResult === "cmd" ? _D(20) : _D(16)
                        textFormat: rectItemBkgnd.frozenLength > 0 ? Text.PlainText : Text.AutoText
                        text: rectItemBkgnd.frozenLength > 0 ? rectItemBkgnd.tailText
                                                             : cmdOrResult === "cmd" ? "# " + content : content
                    }

                    Text {
                        id: textTime
                        objectName: "textTime"
                        anchors.top: parent.top
                        anchors.right: parent.right
                        anchors.topMargin: _D(2)
                        anchors.rightMargin: _D(2)
                        font.pixelSize: _D(12)
                        color: "blue"
                        text: time
                    }

                    MouseArea {
                        id: mouseItem
                        objectName: "mouseItem"
                        anchors.fill: parent
                        acceptedButtons: Qt.LeftButton | Qt.RightButton
                        onClicked: {
                            listResult.currentIndex = index
                            if (mouse.button === Qt.RightButton) {
                                var p = mouseItem.mapToItem(itemRoot, mouse.x, mouse.y)
                                menuContext.x = p.x
                                menuContext.y = p.y
                                menuContext.open()
                            }
                        }
                        onDoubleClicked: {
                            if (mouse.button === Qt.LeftButton && cmdOrResult === "cmd")
                                editCommand.text = content
                        }
                    }
                }
            }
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
