import QtQuick 2.7
import QtQuick.Controls 2.2

// The strip along the footer while a box is connected: the target, its device number and route,
// how long ago the box last answered, a running file transfer, whether a command-line run
// (rd-exec) borrows the console's port, and the last message. It turns red when the box stops
// answering, and counts down while the console waits for a rebooted box.
Rectangle {
    id: statusRoot

    property string target: ""
    property string lastMessage: ""
    signal cancelClicked()

    readonly property string connState: modelCmdResult.connectionState
    readonly property bool silent: connState === "noAnswer"
    readonly property bool waiting: connState === "waitingForBox"
    property int sinceAnswer: -1
    property int waitLeft: 0

    color: silent ? "#c62828" : waiting ? "#fff3cd" : "#ebebeb"

    function refresh() {
        sinceAnswer = modelCmdResult.secondsSinceAnswer()
        waitLeft = modelCmdResult.secondsLeftToWait()
    }

    function summary() {
        if (waiting)
            return qsTr("等待设备重启… 剩余 %1").arg(modelCmdResult.minutesAndSeconds(waitLeft))
        var route = modelCmdResult.connectedNumber.length > 0
                ? qsTr("设备号 %1 · 中转").arg(modelCmdResult.connectedNumber) : qsTr("直连")
        var head = silent ? qsTr("无应答") : connState === "connecting" ? qsTr("正在重新连接…") : qsTr("已连接")
        var answer = sinceAnswer < 0 ? "" : " · " + qsTr("%1 秒前应答").arg(sinceAnswer)
        // rd-exec runs of this user that borrow the console's port.
        var lent = modelCmdResult.lentRuns > 0 ? " · " + qsTr("命令行 rd-exec 正在使用本端口") : ""
        // A running file transfer comes first: the line is cut at its end when long.
        var transfer = modelCmdResult.transferStatus.length > 0 ? " · " + modelCmdResult.transferStatus : ""
        return head + transfer + " · " + target + " · " + route + answer + lent
    }

    Timer {
        interval: 1000
        repeat: true
        running: modelCmdResult.isConnected
        triggeredOnStart: true
        onTriggered: statusRoot.refresh()
    }
    Connections {
        target: modelCmdResult
        function onConnectionStateChanged() { statusRoot.refresh() }
    }

    Text {
        id: textStatus
        objectName: "textStatus"
        anchors.left: parent.left
        anchors.leftMargin: _D(10)
        anchors.verticalCenter: parent.verticalCenter
        // Whatever the last message leaves: a short one leaves room for a long status.
        width: Math.min(implicitWidth, parent.width - _D(30) - textLastMessage.width
                        - (buttonCancelWait.visible ? buttonCancelWait.width + _D(10) : 0))
        elide: Text.ElideRight
        font.pixelSize: _D(14)
        color: statusRoot.silent ? "white" : "#333333"
        text: statusRoot.summary()
    }

    Button {
        id: buttonCancelWait
        objectName: "buttonCancelWait"
        anchors.left: textStatus.right
        anchors.leftMargin: _D(10)
        anchors.verticalCenter: parent.verticalCenter
        height: parent.height - _D(4)
        visible: statusRoot.waiting
        font.pixelSize: _D(13)
        text: qsTr("取消")
        focusPolicy: Qt.NoFocus
        onClicked: statusRoot.cancelClicked()
    }

    Text {
        id: textLastMessage
        objectName: "textLastMessage"
        anchors.right: parent.right
        anchors.rightMargin: _D(10)
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, parent.width * 0.35)
        horizontalAlignment: Text.AlignRight
        elide: Text.ElideLeft
        font.pixelSize: _D(13)
        color: statusRoot.silent ? "white" : "#666666"
        text: statusRoot.lastMessage
    }
}
