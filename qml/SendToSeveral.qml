import QtQuick 2.7

// Send to several, for one tab: the list of the window's tabs to choose from (made on first use),
// the tabs chosen, and a command line sent to each of them. A chosen tab that is connecting,
// waiting for a box or transferring a file is skipped, and both the sending tab and the skipped
// one say so. A tab closed is dropped; the mode ends with the last of them.
Item {
    id: several

    // The window's tabs (ConsoleTabs; null in a bare form) and the form of this tab.
    property var tabs: null
    property Item form: null
    // The tabs a command line goes to (their uids, this tab's own among them when it was
    // chosen); empty while the mode is off.
    property var uids: []
    readonly property bool sending: uids.length > 0
    // The list of tabs to choose from, once it was made.
    readonly property var picker: pickerLoader.item
    // Where the line's commands go, for the command line.
    readonly property string label: {
        var names = tabs ? tabs.formsWithUids(uids).map(function (f) { return f.tabName }) : []
        return qsTr("发送到 %1 个标签页：%2").arg(names.length).arg(names.join(listSeparator()))
    }

    // A message for the tab's tip.
    signal message(string text)
    // The mode went on: the command line takes the keys.
    signal started()
    // The list of tabs closed.
    signal pickerClosed()

    // From now on the command line goes to the tabs `uids` (their numbers).
    function start(chosenUids) {
        uids = chosenUids.slice()
        started()
    }
    function stop() {
        if (uids.length > 0)
            uids = []
    }
    // A tab of the window closed: it is no longer sent to; the mode ends with its last tab.
    function forget(closedUid) {
        var kept = uids.filter(function (u) { return u !== closedUid })
        if (kept.length === uids.length)
            return
        uids = kept
        if (kept.length === 0)
            message(qsTr("发送到多台已结束：所选的标签页都已关闭"))
    }
    // Ctrl+B and the menu: switches the mode off, or opens the list of tabs to choose from.
    function toggle() {
        if (sending) {
            stop()
            message(qsTr("发送到多台已关闭"))
        } else if (form.session.isConnected && tabs) {
            pickerLoader.active = true
            picker.openFor(tabs.allForms(), form)
        }
    }

    // Between the names of a list in running text.
    function listSeparator() {
        return qsTr("、")
    }

    // What a tab that a command to several skipped is busy with.
    function skipReason(other) {
        switch (other.connectionState) {
        case "connecting": return qsTr("正在连接")
        case "waitingForBox": return qsTr("等待设备重启")
        }
        if (other.session.transferRunning)
            return qsTr("正在传输文件")
        return other.session.isConnected ? qsTr("正在重新连接") : qsTr("未连接")
    }

    // Sends `text` to every chosen tab that is connected; tabs connecting or waiting for a box
    // are skipped, and both this tab and the skipped ones say so. True when it went to at least
    // one tab.
    function sendLine(text) {
        if (form.session.isSingleBoxCommand(text)) {
            message(qsTr("%1 只发送到单台设备：请先关闭发送到多台（Ctrl+B）").arg(text.trim()))
            return false
        }
        var forms = tabs ? tabs.formsWithUids(uids) : []
        var sent = 0
        var skipped = []
        for (var i = 0; i < forms.length; ++i) {
            var other = forms[i]
            if (other.session.sendCommandToSeveral(text)) {
                sent += 1
            } else {
                var reason = skipReason(other)
                skipped.push(qsTr("%1（%2）").arg(other.tabName).arg(reason))
                if (other !== form)
                    other.showToolTip(qsTr("未发送到此标签页：%1（%2）").arg(text.trim()).arg(reason))
            }
        }
        var summary = qsTr("已发送到 %1 个标签页").arg(sent)
        if (skipped.length > 0)
            summary += qsTr("，跳过：%1").arg(skipped.join(listSeparator()))
        message(summary)
        return sent > 0
    }

    Loader {
        id: pickerLoader
        active: false
        sourceComponent: SendToSeveralPicker {
            parent: several.form
            onChosen: several.start(uids)
            onClosed: several.pickerClosed()
        }
    }
}
