import QtQuick 2.5
import QtQuick.Controls 2.2
import com.lumaro.CModel 1.0

// One tab of the console: the connect panel while no box is connected, the list of commands
// and results with the command line while one is. Each tab has its own connection (its own
// ListModelCmdResult and login), list, history, find bar, save and status line.
Item {
    id: itemRoot
    objectName: "itemRoot"
    width: 800
    height: 600

    // The connection target this tab last entered for a login.
    property string stbIp: ""
    // True while this tab is the one shown: only then does it take the keyboard focus, and only
    // then are its shortcuts live (the same key in two tabs would fire neither).
    property bool active: true
    // The window's tabs (ConsoleTabs) and recent targets (RecentTargets); null in a bare form.
    property var tabs: null
    property var recentTargets: null
    // The list's text size in percent of its design size (the window's zoom).
    property int zoomPercent: 100
    // This tab's number in the window, for the tabs a command is sent to.
    property int uid: 0
    // The connection of this tab, for the window (labels, title, send to several).
    readonly property alias session: modelCmdResult

    // The target as the tab strip and the window title name it: the box of the connection, or
    // of the attempt on its way; empty otherwise.
    readonly property string shownTarget: connectionState === "idle" ? "" : modelCmdResult.target.trim()
    // The window's first title until the tab's connection state first changes, then the form's
    // own: the product name with the box while connected.
    property bool stateEverChanged: false
    Connections {
        target: modelCmdResult
        function onIsConnectedChanged() { stateEverChanged = true }
    }
    readonly property string windowTitle: !stateEverChanged ? qsTr("Velmora远程调试")
                                          : modelCmdResult.isConnected && shownTarget.length > 0
                                            ? qsTr("Marvo远程调试 - %1").arg(shownTarget) : qsTr("Marvo远程调试")
    // The tabs a command line is sent to while "send to several" is on (their uids, this tab's
    // own among them when it was chosen); empty while it is off.
    readonly property alias severalUids: sendToSeveral.uids
    readonly property alias sendingToSeveral: sendToSeveral.sending
    // A dialog or menu of this tab is open over it.
    readonly property bool popupOpen: dialogShown(saveDialog) || dialogShown(severalPicker) || dialogShown(transferDialog)
                                      || menuContext.visible
    // The tab's dialogs, made on first use: an idle tab carries none of them.
    readonly property var severalPicker: sendToSeveral.picker
    readonly property var saveDialog: saveDialogLoader.item
    readonly property var transferDialog: transferDialogLoader.item
    readonly property var messageDlg: messageDlgLoader.item

    // The fields of the parts by the names the form's scripts use (evaluated in its scope, as
    // the tests do, they still find them).
    readonly property alias editCommand: commandLine.field
    readonly property alias comboConnectTo: connectPanel.targetField
    readonly property alias inputPassword: connectPanel.passwordField

    function dialogShown(dialog) {
        return dialog !== null && dialog.visible
    }

    // Raised when the tab should go: closed with Ctrl+W, after the question when connected.
    signal closeRequested()
    // Ctrl and the wheel over the list: the window zooms every tab's list.
    signal zoomRequested(int steps)

    // Gives `item` the keyboard focus: at once in the tab shown, within the tab otherwise (it
    // takes the keys when the tab is shown again).
    function takeFocus(item) {
        if (active)
            item.forceActiveFocus()
        else
            item.focus = true
    }

    // The combo box takes the focus; its text field, which takes the typed keys, gets it inside.
    // (An editable ComboBox passes its focus on to the field only for Tab and shortcuts.)
    function focusTargetField() {
        comboConnectTo.focus = true
        if (comboConnectTo.contentItem)
            takeFocus(comboConnectTo.contentItem)
    }

    // The focus this tab's face asks for, when the tab is shown.
    function restoreFocus() {
        if (historyBar.visible)
            takeFocus(historyBar.field)
        else if (findBar.visible)
            takeFocus(findBar.field)
        else if (modelCmdResult.isConnected)
            takeFocus(editCommand)
        else
            focusTargetField()
    }

    // The last message shown, kept readable in the status line after the tooltip hides.
    property string lastMessage: ""
    readonly property string connectionState: modelCmdResult.connectionState
    readonly property bool attemptInProgress: connectionState === "connecting"
    readonly property bool portTaken: modelCmdResult.udpBindError.length > 0
    // A file can be pulled or pushed: connected, no transfer running, no reconnect or wait for
    // a rebooted box on its way.
    readonly property bool canTransfer: modelCmdResult.isConnected && !modelCmdResult.transferRunning
                                        && connectionState !== "connecting" && connectionState !== "waitingForBox"

    ListModelCmdResult {
        id: modelCmdResult
        objectName: "modelCmdResult"
        // Every tab keeps its commands in the window's one history and walks on into it.
        history: CommandHistory
        onLoginAccepted: manager.commitLogin(strUser, strPassword)
    }

    // Ctrl+R: the reverse search through the kept commands (the bar above the command line).
    HistorySearch {
        id: historySearch
        objectName: "historySearch"
        history: CommandHistory
    }

    function showToolTip(strText) {
        mainToolTip.text = strText
        mainToolTip.show()
        lastMessage = strText
    }

    // True when another tab is open to the box `target` names (the same address, or the same
    // device number, also when named by a MAC address): that tab is shown and says so.
    function goToTabOpenTo(target) {
        var other = tabs ? tabs.tabOpenTo(modelCmdResult.prepareTarget(target), itemRoot) : null
        if (!other)
            return false
        tabs.showTab(other)
        other.showToolTip(qsTr("%1 已在此标签页中打开").arg(target.trim()))
        return true
    }

    // Signs in (a login of this tab's own) and connects to `target`: one attempt at a time, none
    // while the console's port is taken (no box could answer), and none to a box another tab
    // has open. True when the login was sent.
    function startLogin(target) {
        if (attemptInProgress)
            return false
        if (!loginFieldsFilled() || target.length === 0) {
            showToolTip(qsTr("请输入完整的登录信息"))
            return false
        }
        if (portTaken) {
            showToolTip(modelCmdResult.portTakenMessage)
            return false
        }
        if (goToTabOpenTo(target))
            return false
        modelCmdResult.connectTo(connectPanel.userText, manager.passwordFor(connectPanel.passwordText), target)
        return true
    }

    // Signs in again with the stored credentials and connects to the same target; the list
    // stays. Used by F5 and the menu (the wait for a rebooted box retries by itself).
    function reconnect() {
        if (attemptInProgress || portTaken || stbIp.length === 0 || connectionState === "waitingForBox")
            return
        if (modelCmdResult.isConnected) {
            modelCmdResult.reconnect()
        } else if (manager.userName.length > 0 && manager.userPassword.length > 0 && !goToTabOpenTo(stbIp)) {
            modelCmdResult.connectTo(manager.userName, manager.userPassword, stbIp)
        }
    }

    function onConnectedChanged() {
        if (modelCmdResult.isConnected) {
            // A new connection's line offers the box's debug-log page, ready to be typed over.
            commandLine.offer()
            takeFocus(editCommand)
            storeToComboList(comboConnectTo.editText)
        } else {
            findBar.close()
            historySearch.cancel()
            sendToSeveral.stop()
            focusTargetField()
            modelCmdResult.clearAll()
        }
    }

    // Puts a target at the head of the window's recent list, which this tab's drop-down shows.
    function storeToComboList(textConnect) {
        if (recentTargets && recentTargets.store(textConnect))
            comboConnectTo.currentIndex = 0
    }

    // Ctrl+W: closes the tab, after the question Escape asks when it is connected.
    function requestClose() {
        if (modelCmdResult.isConnected) {
            askToDisconnect(true)
            return
        }
        modelCmdResult.cancelAttempt()
        closeRequested()
    }

    // "确定要断开连接吗？": OK disconnects, and closes the tab when `thenClose`.
    function askToDisconnect(thenClose) {
        messageDlgLoader.active = true
        messageDlg.closeAfterwards = thenClose
        messageDlg.text = modelCmdResult.transferRunning ? qsTr("文件传输尚未完成，断开连接会中止传输。确定要断开连接吗？")
                                                         : qsTr("确定要断开连接吗？")
        messageDlg.open()
    }

    // Send to several: from now on the command line goes to the tabs `uids` (their numbers).
    function startSendToSeveral(uids) {
        sendToSeveral.start(uids)
    }
    // A tab of the window closed: it is no longer sent to.
    function forgetTab(closedUid) {
        sendToSeveral.forget(closedUid)
    }

    // The name of this tab in the strip: its target, else the one it last entered.
    readonly property string tabName: shownTarget.length > 0 ? shownTarget
                                      : stbIp.trim().length > 0 ? stbIp.trim() : qsTr("新标签页")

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

    // The find bar takes the keys; a reverse search in progress ends, the line as it was.
    function openFindBar() {
        historyBar.cancel()
        findBar.open()
    }

    function openSaveDialog() {
        if (!modelCmdResult.hasTranscript)
            return
        saveDialogLoader.active = true
        saveDialog.openFor(stbIp)
    }

    // Ctrl+D and the menu: a file of the box to this computer.
    function openPullDialog() {
        if (!canTransfer)
            return
        transferDialogLoader.active = true
        transferDialog.openPull()
    }

    // Ctrl+P, the menu and a dropped file (`localPath`, a path or a file URL, may be empty): a
    // file of this computer to the box.
    function openPushDialog(localPath) {
        if (!canTransfer)
            return
        transferDialogLoader.active = true
        transferDialog.openPush(localPath)
    }

    // A file dropped on the tab opens the push dialog with it; nothing is sent before Return.
    function dropFiles(urls) {
        if (dialogShown(saveDialog) || dialogShown(severalPicker) || menuContext.visible)
            return
        var refusal = modelCmdResult.transferRefusal()
        if (refusal.length > 0) {
            showToolTip(qsTr("现在不能推送文件：%1").arg(refusal))
            return
        }
        var first = urls.length > 0 ? String(urls[0]) : ""
        if (first.indexOf("file:") !== 0) {
            showToolTip(qsTr("只能推送本机的文件"))
            return
        }
        if (urls.length > 1)
            showToolTip(qsTr("一次只能推送一个文件：已选第一个"))
        openPushDialog(first)
    }

    function loginFieldsFilled() {
        return connectPanel.userText.length > 0 && connectPanel.passwordText.length > 0
    }

    Component.onCompleted: {
        modelCmdResult.messageTip.connect(showToolTip)
        modelCmdResult.isConnectedChanged.connect(onConnectedChanged)
        focusTargetField()
        comboConnectTo.editText = stbIp
    }

    Keys.onPressed: {
        if (handleListKey(event))
            return
        switch (event.key) {
        case Qt.Key_Return:
        case Qt.Key_Enter:
            if (modelCmdResult.isConnected) {
                commandLine.send()
            } else if (connectPanel.targetShown && comboConnectTo.editText.length > 0) {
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
            } else if (modelCmdResult.transferRunning) {
                modelCmdResult.cancelTransfer() // only the transfer; the connection stays
            } else if (attemptInProgress || connectionState === "waitingForBox") {
                modelCmdResult.cancelAttempt()
            } else if (modelCmdResult.isConnected) {
                askToDisconnect(false)
            }
            // On the connect panel Escape does nothing: the window has other tabs (Ctrl+W closes one).
            event.accepted = true
            break
        }
    }

    Shortcut {
        sequence: StandardKey.Find
        enabled: active && modelCmdResult.isConnected
        onActivated: openFindBar()
    }
    // Ctrl+R from the command line opens the reverse search; within it, the next older match.
    Shortcut {
        sequence: "Ctrl+R"
        enabled: active && modelCmdResult.isConnected && !editCommand.readOnly && !popupOpen
                 && (editCommand.activeFocus || historyBar.field.activeFocus)
        onActivated: {
            if (historySearch.active)
                historySearch.older()
            else
                historyBar.open(editCommand.text)
        }
    }
    Shortcut {
        sequence: "F3"
        enabled: active && findBar.visible
        onActivated: listResult.findNext()
    }
    Shortcut {
        sequence: "Shift+F3"
        enabled: active && findBar.visible
        onActivated: listResult.findPrevious()
    }
    // Only the lines with the find word: on (opening the find bar) and off.
    Shortcut {
        sequence: "Alt+L"
        enabled: active && modelCmdResult.isConnected && !popupOpen
        onActivated: findBar.toggleFilter()
    }
    // Saves the list, or on the connect panel the session that just ended.
    Shortcut {
        sequence: StandardKey.Save
        enabled: active && modelCmdResult.hasTranscript && !dialogShown(saveDialog)
        onActivated: openSaveDialog()
    }
    // Send to several: on (after choosing the tabs) and off.
    Shortcut {
        sequence: "Ctrl+B"
        enabled: active && modelCmdResult.isConnected && !dialogShown(severalPicker)
        onActivated: sendToSeveral.toggle()
    }

    SendToSeveral {
        id: sendToSeveral
        tabs: itemRoot.tabs
        form: itemRoot
        onMessage: showToolTip(text)
        onStarted: {
            if (modelCmdResult.isConnected)
                takeFocus(editCommand)
        }
        onPickerClosed: restoreFocus()
    }

    // File transfers: pull (Ctrl+D) and push (Ctrl+P).
    Shortcut {
        sequence: "Ctrl+D"
        enabled: active && canTransfer && !popupOpen
        onActivated: openPullDialog()
    }
    Shortcut {
        sequence: "Ctrl+P"
        enabled: active && canTransfer && !popupOpen
        onActivated: openPushDialog("")
    }

    Loader {
        id: transferDialogLoader
        active: false
        sourceComponent: TransferDialog {
            parent: itemRoot
            onClosed: restoreFocus()
        }
    }

    Loader {
        id: saveDialogLoader
        active: false
        sourceComponent: SaveTranscriptDialog {
            parent: itemRoot
            onSaved: showToolTip(qsTr("记录已保存：%1").arg(path))
            onClosed: restoreFocus()
        }
    }

    Loader {
        id: messageDlgLoader
        active: false
        sourceComponent: QuestionDialog {
            objectName: "messageDlg"
            // Ctrl+W asked: the tab closes after the disconnect.
            property bool closeAfterwards: false
            onAccepted: {
                modelCmdResult.disconnectHost()
                if (closeAfterwards) {
                    closeRequested()
                    return
                }
                if (active)
                    itemRoot.forceActiveFocus()
            }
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

        CommandLine {
            id: commandLine
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: _D(10)
            height: _D(36)
            session: modelCmdResult
            several: sendToSeveral
            // Closed while the console reconnects, waits for a rebooted box or transfers a file.
            closed: connectionState === "connecting" || connectionState === "waitingForBox"
                    || modelCmdResult.transferRunning
            transferRunning: modelCmdResult.transferRunning
            onListKeyPressed: handleListKey(event)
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

    ResultContextMenu {
        id: menuContext
        canSave: modelCmdResult.hasTranscript
        canTransfer: itemRoot.canTransfer
        canReconnect: !attemptInProgress && connectionState !== "waitingForBox"
        canClear: listResult.count > 0
        sendingToSeveral: itemRoot.sendingToSeveral
        // The keys go back to the tab, unless an item opened a dialog that has them now.
        onClosed: {
            if (!dialogShown(saveDialog) && !dialogShown(severalPicker) && !dialogShown(transferDialog))
                restoreFocus()
        }
        onCopyChosen: modelCmdResult.copyItem(listResult.currentIndex)
        onFindChosen: openFindBar()
        onSaveChosen: openSaveDialog()
        onPullChosen: openPullDialog()
        onPushChosen: openPushDialog("")
        onReconnectChosen: reconnect()
        onLogFolderChosen: {
            var problem = modelCmdResult.openLogFolder()
            if (problem.length > 0)
                showToolTip(problem)
        }
        onSeveralChosen: sendToSeveral.toggle()
        onClearChosen: modelCmdResult.clearAll()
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
            fillColor: rectResult.color
            model: modelCmdResult
            commandPixelSize: Math.round(_D(20) * zoomPercent / 100)
            resultPixelSize: Math.round(_D(16) * zoomPercent / 100)
            timePixelSize: Math.round(_D(12) * zoomPercent / 100)
            rowInset: _D(2)
            textMargin: _D(10)

            onContextMenuRequested: menuContext.openAt(listResult.mapToItem(itemRoot, x, y))
            onCommandDoubleClicked: editCommand.text = command
            onZoomRequested: itemRoot.zoomRequested(steps)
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

        HistorySearchBar {
            id: historyBar
            anchors.left: parent.left
            anchors.right: scrollResult.left
            anchors.bottom: parent.bottom
            search: historySearch
            z: 2
            onFinished: {
                editCommand.text = line
                takeFocus(editCommand)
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
            onClosed: takeFocus(editCommand)
        }

        ConnectPanel {
            id: connectPanel
            anchors.fill: parent
            userName: manager.userName
            rememberedPassword: manager.convertPassword
            // The window's recent targets, shared by every tab's drop-down.
            targets: recentTargets ? recentTargets.model : null
            connected: modelCmdResult.isConnected
            attemptInProgress: itemRoot.attemptInProgress
            portTaken: itemRoot.portTaken
            connectStep: modelCmdResult.connectStep
            portTakenMessage: modelCmdResult.portTakenMessage
            onTargetAccepted: {
                if (itemRoot.attemptInProgress)
                    return
                startLogin(target)
                itemRoot.stbIp = target
            }
            onUserCleared: manager.userName = ""
            onPasswordCleared: manager.userPassword = ""
        }
    }

    // A local file dragged over a connected tab: dropped, it opens the push dialog with it.
    DropArea {
        id: dropFile
        objectName: "dropFile"
        anchors.fill: parent
        enabled: modelCmdResult.isConnected
        keys: ["text/uri-list"]
        onDropped: {
            drop.accept(Qt.CopyAction)
            dropFiles(drop.urls)
        }

        Rectangle {
            objectName: "rectDropHint"
            anchors.fill: parent
            anchors.margins: _D(6)
            visible: dropFile.containsDrag
            color: "#401565c0"
            border.color: "#1565c0"
            border.width: _D(3)
            radius: _D(8)

            Text {
                anchors.centerIn: parent
                width: parent.width - _D(40)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                font.pixelSize: _D(22)
                color: "#0d47a1"
                text: qsTr("松开以推送此文件到设备（回车后开始）")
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
