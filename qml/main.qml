import QtQuick 2.7
import QtQuick.Window 2.10
import Qt.labs.settings 1.0
import com.lumaro.CModel 1.0

// The console's only window: the device session, the cloud login, the persisted settings
// and the main form. The remembered password lives in the credential store (credentialStore,
// provided by start-up), never in the settings.
Window {
    id: mainWindow
    objectName: "mainWindow"
    visible: true
    // Start-up fits the window to a screen that does not hold 800 x 600 (app/WindowFit).
    width: 800
    height: 600
    minimumWidth: 640
    minimumHeight: 480
    title: qsTr("Velmora远程调试")

    Settings {
        id: appSettings
        objectName: "appSettings"
        category: "Destination"
        property alias stbIp: mainForm.stbIp
        property alias connectTo: mainForm.connectTo
        property alias modifiedCount: mainForm.modifiedCount
        property alias user: manager.userName
    }

    ListModelCmdResult {
        id: modelCmdResult
        objectName: "modelCmdResult"
    }

    LoginManager {
        id: manager
        objectName: "manager"
    }

    // Every length of the interface is a design size passed through here.
    function _D(size) {
        return modelCmdResult.calculateUiSize(size)
    }

    Component.onCompleted: {
        manager.messageTip.connect(mainForm.showToolTip)
        manager.loginSuccessChanged.connect(modelCmdResult.connectHost)
        // Every message of the login manager ends a login without success.
        manager.messageTip.connect(modelCmdResult.loginFailed)
        modelCmdResult.retryRequested.connect(mainForm.reconnect)
        manager.userPasswordChanged.connect(function () {
            credentialStore.password = manager.userPassword
        })
    }

    MainForm {
        id: mainForm
        objectName: "mainForm"
        anchors.fill: parent
    }
}
