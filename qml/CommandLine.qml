import QtQuick 2.5

// The command line of a connected tab, and its keys: Return sends the line (send()), Up and Down
// walk the history, "cd <" completes to the first of the box's directories and Tab cycles them.
// A new connection's line (offer()) stays selected whenever the line has the focus, until it is
// edited. While send to several is on the line is framed in orange and starts with the tabs its
// commands go to; while a file transfers it is closed and says so in place of its text.
Rectangle {
    id: commandLine

    // The tab's connection (ListModelCmdResult): what a line is sent to, the history, the box's
    // directories and the line a connection offers.
    property var session: null
    // The tab's send to several (SendToSeveral): while it is on, the line goes to its tabs.
    property var several: null
    // Closed: the console reconnects, waits for a rebooted box or transfers a file.
    property bool closed: false
    // A file transfers: the line says so in place of its text.
    property bool transferRunning: false
    // The text field, which takes the keys.
    readonly property alias field: editCommand
    // The offered line stands untouched on the line.
    property bool lineOffered: false

    // The list's keys reach the line first (Ctrl+C, PgUp/PgDn, Ctrl+Home/Ctrl+End): a handler
    // that takes one accepts the event.
    signal listKeyPressed(var event)

    // A new connection's line: the box's debug-log page, selected, ready to be typed over.
    function offer() {
        editCommand.text = session.offeredCommand
        editCommand.selectAll()
        lineOffered = true
    }

    // Return: the line goes to the box, or to the chosen tabs while send to several is on, and
    // empties once it went somewhere. An empty or closed line sends nothing.
    function send() {
        if (editCommand.text.length === 0 || editCommand.readOnly)
            return
        if (!several.sending) {
            session.sendCommand(editCommand.text)
            editCommand.text = ""
        } else if (several.sendLine(editCommand.text)) {
            editCommand.text = ""
        }
    }

    border.width: 1
    color: transferRunning ? "#e3f2fd" : editCommand.readOnly ? "#f4f4f4" : "white"
    border.color: several.sending ? "#e65100" : "#cccccc"

    // Up and Down, which the field leaves to its parents: the tab's commands of this session,
    // then on into the kept ones, and back out; past the newest the line empties.
    Keys.onPressed: {
        if (!editCommand.activeFocus || editCommand.readOnly)
            return
        if (event.key === Qt.Key_Up) {
            var previous = session.previousCmd(editCommand.text)
            if (previous.length > 0) {
                editCommand.text = previous
                event.accepted = true
            }
        } else if (event.key === Qt.Key_Down) {
            editCommand.text = session.nextCmd(editCommand.text)
            event.accepted = true
        }
    }

    // While send to several is on, the line says so and names where its commands go.
    Rectangle {
        id: rectSeveral
        objectName: "rectSeveral"
        visible: several.sending
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 1
        width: visible ? Math.min(metricsSeveral.advanceWidth + _D(16), parent.width * 0.45) : 0
        color: "#ffe0b2"

        TextMetrics {
            id: metricsSeveral
            font: textSeveral.font
            text: textSeveral.text
        }

        Text {
            id: textSeveral
            objectName: "textSeveral"
            anchors.fill: parent
            anchors.leftMargin: _D(8)
            anchors.rightMargin: _D(8)
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.pixelSize: _D(15)
            color: "#bf360c"
            text: "\u21c9 " + several.label
        }
    }

    TextInput {
        id: editCommand
        objectName: "editCommand"
        anchors.verticalCenter: parent.verticalCenter
        x: rectSeveral.width + _D(10)
        width: parent.width - x - _D(10)
        font.pixelSize: _D(20)
        selectByMouse: true
        clip: true
        readOnly: commandLine.closed
        opacity: transferRunning ? 0 : 1

        onTextChanged: {
            if (text !== session.offeredCommand)
                lineOffered = false
            // "cd <" completes to the first of the box's directories.
            var shortcuts = session.directoryShortcuts
            if (text === "cd <") {
                text = "cd " + shortcuts[0]
                select(3, text.length)
            }
        }
        // The field drops its selection with the focus (another tab, a menu): the
        // offered line comes back selected, so that typing still replaces it.
        onActiveFocusChanged: {
            if (activeFocus && lineOffered)
                selectAll()
        }

        // Cycles the box's well-known directories; the key goes on to the field. The
        // list's scroll keys and Ctrl+C work from here too.
        Keys.onPressed: {
            commandLine.listKeyPressed(event)
            if (event.accepted)
                return
            if (event.key === Qt.Key_Tab && !readOnly) {
                var shortcuts = session.directoryShortcuts
                var at = shortcuts.indexOf(selectedText)
                if (at >= 0) {
                    text = "cd " + shortcuts[(at + 1) % shortcuts.length]
                    select(3, text.length)
                }
                event.accepted = false
            }
        }
    }

    Text {
        id: textTransferWait
        objectName: "textTransferWait"
        visible: transferRunning
        anchors.verticalCenter: parent.verticalCenter
        x: editCommand.x
        width: editCommand.width
        elide: Text.ElideRight
        font.pixelSize: _D(16)
        color: "#1565c0"
        text: qsTr("正在传输文件，完成后可输入命令（Esc 取消传输）")
    }
}
