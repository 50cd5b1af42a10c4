import QtQuick 2.9
import QtQuick.Window 2.10
import Qt.labs.settings 1.0
import com.lumaro.CModel 1.0

// The console's only window: its tabs (each a connection of its own), the cloud login's
// remembered credentials, the persisted settings and the keys that work on tabs. The
// remembered password lives in the credential store (credentialStore, provided by start-up),
// never in the settings.
Window {
    id: mainWindow
    objectName: "mainWindow"
    visible: true
    // Start-up fits the window to a screen that does not hold 800 x 600 (app/screen/WindowFit).
    width: 800
    height: 600
    minimumWidth: 640
    minimumHeight: 480
    // Names the shown tab's box while it is connected.
    title: tabs.currentForm ? tabs.currentForm.windowTitle : qsTr("Velmora远程调试")

    // The connection target last entered for a login in any tab (persisted); the first tab
    // starts with it.
    property string lastTarget: ""
    // Set once the technician agreed to disconnect every tab and close.
    property bool closeConfirmed: false
    // The result lists' text size in percent of the design size, for every tab (persisted).
    property int zoomPercent: 100
    readonly property var zoomSteps: [50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300]
    // Transcripts are saved without the output's colour sequences (persisted; the save dialog's
    // check box).
    property bool transcriptWithoutColours: false

    Settings {
        id: appSettings
        objectName: "appSettings"
        category: "Destination"
        property alias stbIp: mainWindow.lastTarget
        property alias connectTo: recentTargets.connectTo
        property alias modifiedCount: recentTargets.modifiedCount
        property alias user: manager.userName
    }
    Settings {
        id: transcriptSettings
        objectName: "transcriptSettings"
        category: "Transcript"
        property alias withoutColours: mainWindow.transcriptWithoutColours
    }
    Settings {
        id: viewSettings
        objectName: "viewSettings"
        category: "View"
        property alias zoomPercent: mainWindow.zoomPercent
    }

    // One zoom step larger (steps > 0) or smaller, or back to 100 % (steps 0); a stored value
    // off the steps moves to the nearest step in that direction.
    function zoom(steps) {
        var next = steps === 0 ? 100 : zoomPercent
        for (var i = 0; i < Math.abs(steps); ++i) {
            if (steps > 0)
                next = zoomSteps.find(function (z) { return z > next }) || zoomSteps[zoomSteps.length - 1]
            else
                next = zoomSteps.slice().reverse().find(function (z) { return z < next }) || zoomSteps[0]
        }
        zoomPercent = next
        if (tabs.currentForm)
            tabs.currentForm.showToolTip(qsTr("缩放 %1%").arg(zoomPercent))
    }

    // Keeps the remembered user and password; every tab signs in with a login of its own.
    LoginManager {
        id: manager
        objectName: "manager"
    }

    RecentTargets {
        id: recentTargets
        objectName: "recentTargets"
    }

    // Every length of the interface is a design size passed through here.
    function _D(size) {
        return UiScale.size(size)
    }

    Component.onCompleted: {
        recentTargets.load()
        manager.userPassword = credentialStore.password
        manager.userPasswordChanged.connect(function () {
            credentialStore.password = manager.userPassword
        })
        tabs.openTab(lastTarget)
    }

    // Closing the window with connected tabs asks once for all of them.
    onClosing: {
        var connected = tabs.connectedCount()
        if (closeConfirmed || connected === 0)
            return
        close.accepted = false
        quitDlg.text = qsTr("%1 个标签页仍连接着设备，确定要全部断开并关闭窗口吗？").arg(connected)
        quitDlg.open()
    }

    QuestionDialog {
        id: quitDlg
        objectName: "quitDlg"
        onAccepted: {
            tabs.disconnectAll()
            closeConfirmed = true
            mainWindow.close()
        }
    }

    ConsoleTabs {
        id: tabs
        anchors.fill: parent
        recentTargets: recentTargets
        // A stored value out of range (an edited settings file) is held to 50 % to 300 %.
        zoomPercent: Math.max(zoomSteps[0], Math.min(zoomSteps[zoomSteps.length - 1], mainWindow.zoomPercent))
        onZoomRequested: mainWindow.zoom(steps)
        onTargetEntered: lastTarget = target
        onLastTabClosed: mainWindow.close()
    }

    // The tab keys (docs/ui.md): open, close, next and previous, and jump to the first nine.
    Shortcut {
        sequence: "Ctrl+T"
        enabled: !tabs.busy
        onActivated: tabs.openTab("")
    }
    Shortcut {
        sequence: "Ctrl+W"
        enabled: !tabs.busy && tabs.currentForm !== null
        onActivated: tabs.currentForm.requestClose()
    }
    Shortcut {
        sequences: ["Ctrl+Tab", "Ctrl+PgDown"]
        enabled: !tabs.busy
        onActivated: tabs.showNext(1)
    }
    Shortcut {
        // X11 sends Shift+Tab as Backtab.
        sequences: ["Ctrl+Shift+Tab", "Ctrl+Shift+Backtab", "Ctrl+PgUp"]
        enabled: !tabs.busy
        onActivated: tabs.showNext(-1)
    }
    // Zoom of the result lists (also Ctrl and the wheel over a list).
    Shortcut {
        sequences: ["Ctrl+=", "Ctrl++"]
        enabled: !tabs.busy
        onActivated: mainWindow.zoom(1)
    }
    Shortcut {
        sequence: "Ctrl+-"
        enabled: !tabs.busy
        onActivated: mainWindow.zoom(-1)
    }
    Shortcut {
        sequence: "Ctrl+0"
        enabled: !tabs.busy
        onActivated: mainWindow.zoom(0)
    }
    Instantiator {
        model: 9
        delegate: Shortcut {
            sequence: "Alt+" + (index + 1)
            enabled: !tabs.busy
            onActivated: tabs.showIndex(index)
        }
    }
}
