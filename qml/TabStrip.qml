import QtQuick 2.7
import "TabMarks.js" as TabMarks

// The strip of tabs above the pages: each tab's target with the mark of its state, the shown
// tab merged with its page, a close button on each tab and "+" for a new one. It scrolls
// sideways when the tabs do not fit and keeps the shown tab in view.
Rectangle {
    id: strip
    objectName: "tabStrip"

    // The tabs' forms, in order, and the index of the one shown.
    property var forms: []
    property int currentIndex: 0
    // While the shown tab sends to several: the numbers of the tabs it sends to (marked ⇉).
    property var severalUids: []

    // Scrolls the strip so that tab `index` is in view.
    function reveal(index) {
        listTabs.forceLayout()
        listTabs.positionViewAtIndex(index, ListView.Contain)
    }

    signal tabClicked(int index)
    signal closeClicked(int index)
    signal newTabClicked()

    height: _D(34)
    color: "#d6d6d6"

    ListView {
        id: listTabs
        objectName: "listTabs"
        anchors.left: parent.left
        anchors.right: buttonNewTab.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.leftMargin: _D(4)
        orientation: ListView.Horizontal
        spacing: 1
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: strip.forms
        highlightFollowsCurrentItem: false

        delegate: Rectangle {
            id: tab
            readonly property var form: modelData
            readonly property bool isCurrent: index === strip.currentIndex
            readonly property string tabState: form ? form.connectionState : "idle"
            readonly property bool inSeveral: form !== null && strip.severalUids.indexOf(form.uid) >= 0
            // What the tab says: its mark and target (the strip's text for tests and screen readers).
            readonly property string label: (TabMarks.mark(tabState).length > 0 ? TabMarks.mark(tabState) + " " : "")
                                            + (form ? form.tabName : "")
            objectName: "tab" + index
            width: rowLabel.width + textClose.width + _D(22)
            height: listTabs.height
            color: isCurrent ? "#f1f1f1" : mouseTab.containsMouse ? "#e6e6e6" : "#dedede"

            Rectangle {
                visible: tab.isCurrent
                width: parent.width
                height: _D(3)
                color: "#4a90d9"
            }

            Row {
                id: rowLabel
                anchors.left: parent.left
                anchors.leftMargin: _D(10)
                anchors.verticalCenter: parent.verticalCenter
                spacing: _D(5)

                // Alt+1 to Alt+9 jump to the first nine tabs.
                Text {
                    visible: index < 9
                    font.pixelSize: _D(12)
                    color: "#999999"
                    text: index + 1
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: "textSeveralMark"
                    visible: tab.inSeveral
                    font.pixelSize: _D(15)
                    color: "#e65100"
                    text: "\u21c9"
                }
                Text {
                    objectName: "textMark"
                    visible: text.length > 0
                    font.pixelSize: _D(14)
                    color: TabMarks.color(tab.tabState)
                    text: TabMarks.mark(tab.tabState)
                }
                Text {
                    objectName: "textTabName"
                    width: Math.min(implicitWidth, _D(170))
                    elide: Text.ElideMiddle
                    font.pixelSize: _D(15)
                    font.bold: tab.isCurrent
                    color: tab.tabState === "noAnswer" ? "#c62828" : "#333333"
                    text: tab.form ? tab.form.tabName : ""
                }
            }

            MouseArea {
                id: mouseTab
                anchors.fill: parent
                hoverEnabled: true
                acceptedButtons: Qt.LeftButton | Qt.MiddleButton
                onClicked: {
                    if (mouse.button === Qt.MiddleButton)
                        strip.closeClicked(index)
                    else
                        strip.tabClicked(index)
                }
            }

            Text {
                id: textClose
                objectName: "buttonCloseTab"
                anchors.right: parent.right
                anchors.rightMargin: _D(6)
                anchors.verticalCenter: parent.verticalCenter
                font.pixelSize: _D(13)
                color: mouseClose.containsMouse ? "#c62828" : "#888888"
                text: "\u2715"

                MouseArea {
                    id: mouseClose
                    anchors.fill: parent
                    anchors.margins: -_D(4)
                    hoverEnabled: true
                    onClicked: strip.closeClicked(index)
                }
            }
        }
    }

    Rectangle {
        id: buttonNewTab
        objectName: "buttonNewTab"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: _D(38)
        color: mouseNewTab.containsMouse ? "#e6e6e6" : "transparent"

        Text {
            anchors.centerIn: parent
            font.pixelSize: _D(20)
            color: "#555555"
            text: "+"
        }
        MouseArea {
            id: mouseNewTab
            anchors.fill: parent
            hoverEnabled: true
            onClicked: strip.newTabClicked()
        }
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: "#cccccc"
    }
}
