import QtQuick 2.5
import QtQuick.Controls 2.2
import com.lumaro.CModel 1.0

// Ctrl+R: the reverse search through the kept commands, a bar over the command line. What is
// typed finds the newest command that contains it; Ctrl+R (or Up) an older one, Down a newer one.
// Return puts the match on the command line, unsent; Escape leaves the line as it was.
Rectangle {
    id: historyBar
    objectName: "historyBar"

    // The tab's search (HistorySearch); the bar shows while it is active.
    property var search: null
    // The text field, which takes the keys while the bar is shown.
    readonly property alias field: fieldHistory
    // Raised when the search ends with the text the command line gets.
    signal finished(string line)

    function open(line) {
        search.begin(line)
        fieldHistory.text = ""
        fieldHistory.forceActiveFocus()
    }
    function accept() {
        finished(search.accept())
    }
    function cancel() {
        if (search.active)
            finished(search.cancel())
    }

    visible: search !== null && search.active
    height: _D(40)
    color: "#fafafa"
    border.width: 1
    border.color: "#bbbbbb"

    readonly property bool missing: search !== null && search.outcome !== HistorySearch.Found
                                    && search.outcome !== HistorySearch.Waiting

    Text {
        id: textHistoryLabel
        objectName: "textHistoryLabel"
        anchors.left: parent.left
        anchors.leftMargin: _D(10)
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: _D(15)
        color: "#555555"
        text: qsTr("反向搜索")
    }

    TextField {
        id: fieldHistory
        objectName: "fieldHistory"
        anchors.left: textHistoryLabel.right
        anchors.leftMargin: _D(8)
        anchors.verticalCenter: parent.verticalCenter
        width: _D(180)
        height: _D(32)
        font.pixelSize: _D(16)
        selectByMouse: true
        placeholderText: qsTr("命令中的文字")
        onTextChanged: {
            if (historyBar.search.active)
                historyBar.search.query = text
        }
        Keys.onPressed: {
            switch (event.key) {
            case Qt.Key_Return:
            case Qt.Key_Enter:
                historyBar.accept()
                break
            case Qt.Key_Escape:
                historyBar.cancel()
                break
            case Qt.Key_Up:
                historyBar.search.older()
                break
            case Qt.Key_Down:
                historyBar.search.newer()
                break
            default:
                return
            }
            event.accepted = true
        }
    }

    // The match (kept, grayed, when a later step finds nothing), or why there is none.
    Text {
        id: textHistoryMatch
        objectName: "textHistoryMatch"
        anchors.left: fieldHistory.right
        anchors.leftMargin: _D(10)
        anchors.right: textHistoryOutcome.left
        anchors.rightMargin: _D(8)
        anchors.verticalCenter: parent.verticalCenter
        elide: Text.ElideRight
        textFormat: Text.PlainText
        font.pixelSize: _D(18)
        color: historyBar.missing ? "#9e9e9e" : "#000000"
        text: historyBar.search ? historyBar.search.match : ""
    }

    Text {
        id: textHistoryOutcome
        objectName: "textHistoryOutcome"
        anchors.right: parent.right
        anchors.rightMargin: _D(10)
        anchors.verticalCenter: parent.verticalCenter
        font.pixelSize: _D(14)
        color: historyBar.missing ? "#c62828" : "#777777"
        text: {
            switch (historyBar.search ? historyBar.search.outcome : HistorySearch.Waiting) {
            case HistorySearch.NoMatch: return qsTr("无匹配")
            case HistorySearch.NoOlder: return qsTr("没有更早的匹配")
            case HistorySearch.NoNewer: return qsTr("没有更新的匹配")
            }
            return qsTr("回车放入命令行，Esc 取消")
        }
    }
}
