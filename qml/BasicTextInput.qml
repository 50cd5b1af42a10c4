import QtQuick 2.6

// A labelled text input: a right-aligned label, a white rounded box with a grey hint while
// it is empty, and a round clear button at the box's right end.
Item {
    id: itemRoot

    property alias textTemp: textInput.text
    property alias tipText: textTipInput.text
    // A binding set on it from outside stays in force until the clear button empties the field.
    property alias textInput: editText.text
    property alias labelWidth: textInput.width
    property alias inputHints: editText.inputMethodHints
    property bool ifFocus: false
    // Longest text the field takes.
    property alias maximumLength: editText.maximumLength
    // The field itself, and where Tab and Shift+Tab take the focus from it.
    readonly property alias field: editText
    property Item nextItem: null
    property Item previousItem: null

    // Raised by the clear button, before the field is emptied.
    signal clicked()

    width: textInput.width + rectInput.width + _D(5)
    height: rectInput.height

    // Shows a mask character for each character of the field.
    function password() {
        editText.echoMode = TextInput.Password
    }

    // The label; inside this document the name means this element, not the property above.
    Text {
        id: textInput
        objectName: "textInput"
        anchors.left: parent.left
        anchors.verticalCenter: rectInput.verticalCenter
        horizontalAlignment: Text.AlignRight
        font.pixelSize: _D(20)
    }

    Rectangle {
        id: rectInput
        objectName: "rectInput"
        width: _D(240)
        height: _D(40)
        anchors.left: textInput.right
        anchors.leftMargin: _D(5)
        anchors.verticalCenter: parent.verticalCenter
        border.width: 1
        border.color: "gray"
        radius: _D(8)
        color: "white"

        Text {
            id: textTipInput
            objectName: "textTipInput"
            anchors.left: editText.left
            anchors.leftMargin: _D(5)
            anchors.verticalCenter: editText.verticalCenter
            color: "gray"
            font.pixelSize: _D(18)
            visible: editText.text.length === 0
        }

        TextInput {
            id: editText
            objectName: "editText"
            anchors.fill: parent
            anchors.margins: _D(4)
            leftPadding: _D(5)
            clip: true
            color: "black"
            focus: itemRoot.ifFocus
            selectByMouse: true
            font.pixelSize: _D(18)
            verticalAlignment: TextInput.AlignVCenter
            maximumLength: 17
            activeFocusOnTab: true
            KeyNavigation.tab: itemRoot.nextItem
            KeyNavigation.backtab: itemRoot.previousItem
        }
    }

    Rectangle {
        id: rectClear
        objectName: "rectClear"
        width: _D(38)
        height: _D(38)
        anchors.right: rectInput.right
        anchors.rightMargin: _D(2)
        anchors.verticalCenter: rectInput.verticalCenter
        radius: _D(25)
        color: "#ebebeb"

        Text {
            anchors.centerIn: parent
            text: qsTr("清空")
            font.pixelSize: _D(11)
        }

        MouseArea {
            id: mouseClear
            objectName: "mouseClear"
            anchors.fill: parent
            onClicked: {
                itemRoot.clicked()
                editText.text = ""
                editText.focus = true
            }
        }
    }
}
