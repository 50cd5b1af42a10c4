import QtQuick 2.5
import QtQuick.Controls 2.2

// The menu of the result list's right button: copy the current row, find, save, pull and push a
// file, reconnect, open the folder of the session logs, send to several and clear. Each item
// says what was chosen; the tab does it. Its keys are shown beside the items.
Menu {
    id: menuContext
    objectName: "menuContext"

    // What the tab can do now.
    property bool canSave: false
    property bool canTransfer: false
    property bool canReconnect: false
    property bool canClear: false
    // Send to several is on: its item switches it off.
    property bool sendingToSeveral: false

    signal copyChosen()
    signal findChosen()
    signal saveChosen()
    signal pullChosen()
    signal pushChosen()
    signal reconnectChosen()
    signal logFolderChosen()
    signal severalChosen()
    signal clearChosen()

    // Opens the menu with its corner at `point`, in the coordinates of the menu's parent.
    function openAt(point) {
        x = point.x
        y = point.y
        open()
    }

    MenuItem {
        id: menuItemCopy
        objectName: "menuItemCopy"
        text: "复制\tCtrl+C"
        onTriggered: menuContext.copyChosen()
    }
    MenuItem {
        id: menuItemFind
        objectName: "menuItemFind"
        text: qsTr("查找…") + "\tCtrl+F"
        onTriggered: menuContext.findChosen()
    }
    MenuItem {
        id: menuItemSave
        objectName: "menuItemSave"
        text: qsTr("保存记录…") + "\tCtrl+S"
        enabled: canSave
        onTriggered: menuContext.saveChosen()
    }
    MenuItem {
        id: menuItemPull
        objectName: "menuItemPull"
        text: qsTr("拉取文件…") + "\tCtrl+D"
        enabled: canTransfer
        onTriggered: menuContext.pullChosen()
    }
    MenuItem {
        id: menuItemPush
        objectName: "menuItemPush"
        text: qsTr("推送文件…") + "\tCtrl+P"
        enabled: canTransfer
        onTriggered: menuContext.pushChosen()
    }
    MenuItem {
        id: menuItemReconnect
        objectName: "menuItemReconnect"
        text: qsTr("重新连接") + "\tF5"
        enabled: canReconnect
        onTriggered: menuContext.reconnectChosen()
    }
    MenuItem {
        id: menuItemLogFolder
        objectName: "menuItemLogFolder"
        text: qsTr("打开日志文件夹")
        onTriggered: menuContext.logFolderChosen()
    }
    MenuItem {
        id: menuItemSeveral
        objectName: "menuItemSeveral"
        text: (sendingToSeveral ? qsTr("关闭发送到多台") : qsTr("发送到多台…")) + "\tCtrl+B"
        onTriggered: menuContext.severalChosen()
    }
    MenuItem {
        id: menuItemClear
        objectName: "menuItemClear"
        text: "清空"
        enabled: canClear
        onTriggered: menuContext.clearChosen()
    }
}
