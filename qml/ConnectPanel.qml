import QtQuick 2.5
import QtQuick.Controls 2.2

// The face of a tab with no box connected: the panel with user name, password and target (the
// drop-down lists the window's recent targets), and under it what the attempt in progress is
// doing, or why no attempt can work. It fills the tab's result area and shows while no box is
// connected; Tab and Shift+Tab cycle the three fields.
Item {
    id: connectPanel

    // The remembered login the fields show: the user name, and the stored password as the
    // password field shows it (one '*' per character). The clear buttons end these bindings.
    property string userName: ""
    property string rememberedPassword: ""
    // The rows of the target's drop-down (the window's recent targets).
    property var targets: null
    // The tab's connection: the panel shows while none is made; an attempt on its way names its
    // step (the session's connectStep), a port taken says why none can start.
    property bool connected: false
    property bool attemptInProgress: false
    property bool portTaken: false
    property string connectStep: ""
    property string portTakenMessage: ""

    // What the user name and password fields hold.
    readonly property string userText: inputUser.textInput
    readonly property string passwordText: inputPassword.textInput
    // The target field (an editable combo box) and the password field.
    readonly property alias targetField: comboConnectTo
    readonly property alias passwordField: inputPassword
    // The target field is on screen (Return on the tab signs in only then).
    readonly property bool targetShown: rectConnectHost.visible

    // Return in the target field, with what it holds.
    signal targetAccepted(string target)
    // The clear button of the user name or of the password was clicked, before the field empties.
    signal userCleared()
    signal passwordCleared()

    function stepText(step) {
        switch (step) {
        case "signingIn": return qsTr("正在登录…")
        case "activating": return qsTr("正在开启设备调试服务…")
        case "testingRelay": return qsTr("正在通过中转服务器测试连接…")
        case "testingDirect": return qsTr("正在直连测试连接…")
        }
        return qsTr("正在连接…")
    }

    Component.onCompleted: inputPassword.password()

    Rectangle {
        id: rectConnectPanel
        objectName: "rectConnectPanel"
        width: _D(428)
        height: _D(258)
        anchors.centerIn: parent
        // Scaled by a screen's long side (the middle size class), the panel can outgrow a
        // small window: then it is drawn smaller as a whole rather than cut off.
        scale: Math.min(1, connectPanel.width / width, connectPanel.height / height)
        color: "white"
        visible: !connected

        BasicTextInput {
            id: inputUser
            objectName: "inputUser"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: _D(30)
            textTemp: qsTr("用户名: ")
            tipText: qsTr("请输入用户名 ")
            textInput: connectPanel.userName
            ifFocus: false
            maximumLength: 64
            nextItem: inputPassword.field
            previousItem: comboConnectTo.contentItem
            onClicked: connectPanel.userCleared()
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
            textInput: connectPanel.rememberedPassword
            ifFocus: false
            maximumLength: 128
            nextItem: comboConnectTo.contentItem
            previousItem: inputUser.field
            onClicked: connectPanel.passwordCleared()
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
                visible: !connected

                ComboBox {
                    id: comboConnectTo
                    objectName: "comboConnectTo"
                    anchors.fill: parent
                    font.pixelSize: _D(18)
                    editable: true
                    selectTextByMouse: true
                    inputMethodHints: Qt.ImhPreferNumbers
                    textRole: "item"
                    model: connectPanel.targets
                    KeyNavigation.tab: inputUser.field
                    KeyNavigation.backtab: inputPassword.field
                    onAccepted: connectPanel.targetAccepted(editText)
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
        visible: !connected && (attemptInProgress || portTaken)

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
            text: attemptInProgress ? stepText(connectStep) + qsTr("（Esc 取消）") : portTakenMessage
        }
    }
}
