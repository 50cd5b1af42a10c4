import QtQuick 2.5
import QtQuick.Controls 2.2

// The find bar over the result list: the word, "current/all" of its matches, steps to the
// previous and next match, and the line filter (only the lines with a match show). Return steps
// down, Shift+Return up; Alt+L switches the filter; Escape closes the bar (and the filter).
Rectangle {
    id: findBar
    objectName: "findBar"

    // The result view searched.
    property var view: null
    // The word's field, which takes the keys while the bar is open.
    readonly property alias field: fieldFind
    // Raised when the bar closes, so that the command line takes the keys again.
    signal closed()

    function open() {
        visible = true
        fieldFind.forceActiveFocus()
        fieldFind.selectAll()
        view.findText = fieldFind.text
    }
    function close() {
        if (!visible)
            return
        visible = false
        view.lineFilter = false // the view goes back to where it was
        view.findText = ""
        closed()
    }
    // Alt+L: the filter on (opening the bar when it is closed) or off.
    function toggleFilter() {
        if (!visible) {
            view.lineFilter = true // first: the view's place is kept before the find moves it
            open()
        } else {
            view.lineFilter = !view.lineFilter
        }
    }
    function step(backwards) {
        if (backwards)
            view.findPrevious()
        else
            view.findNext()
    }

    visible: false
    width: rowFind.width + _D(16)
    height: _D(40)
    color: "#fafafa"
    border.width: 1
    border.color: "#bbbbbb"
    radius: _D(3)

    Row {
        id: rowFind
        anchors.centerIn: parent
        spacing: _D(6)

        TextField {
            id: fieldFind
            objectName: "fieldFind"
            width: _D(220)
            height: _D(32)
            font.pixelSize: _D(16)
            selectByMouse: true
            placeholderText: qsTr("查找")
            onTextChanged: findBar.view.findText = text
            Keys.onPressed: {
                if (event.key === Qt.Key_Return || event.key === Qt.Key_Enter) {
                    findBar.step(event.modifiers & Qt.ShiftModifier)
                    event.accepted = true
                } else if (event.key === Qt.Key_Escape) {
                    findBar.close()
                    event.accepted = true
                }
            }
        }

        Text {
            id: textCount
            objectName: "textCount"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(implicitWidth, _D(64))
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: _D(15)
            color: fieldFind.text.length > 0 && findBar.view.matchCount === 0 ? "#c62828" : "#333333"
            text: findBar.view.currentMatch + "/" + findBar.view.matchCount
        }

        Button {
            objectName: "buttonFindPrevious"
            width: _D(32)
            height: _D(32)
            text: "\u25b2"
            font.pixelSize: _D(12)
            focusPolicy: Qt.NoFocus
            onClicked: findBar.step(true)
        }
        Button {
            objectName: "buttonFindNext"
            width: _D(32)
            height: _D(32)
            text: "\u25bc"
            font.pixelSize: _D(12)
            focusPolicy: Qt.NoFocus
            onClicked: findBar.step(false)
        }
        Button {
            id: buttonLineFilter
            objectName: "buttonLineFilter"
            height: _D(32)
            text: qsTr("只看匹配行")
            font.pixelSize: _D(13)
            focusPolicy: Qt.NoFocus
            checkable: true
            checked: findBar.view.lineFilter
            onClicked: findBar.view.lineFilter = !findBar.view.lineFilter
        }
        Button {
            objectName: "buttonFindClose"
            width: _D(32)
            height: _D(32)
            text: "\u2715"
            font.pixelSize: _D(12)
            focusPolicy: Qt.NoFocus
            onClicked: findBar.close()
        }
    }
}
