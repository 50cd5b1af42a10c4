import QtQuick 2.7
import QtQuick.Window 2.10
import com.lumaro.CModel 1.0

Window {
    id: mainWindow
    visible: true
    width: 800
    height: 600
    title: qsTr("Velmora远程调试")

    ListModelCmdResult {
        id: modelCmdResult
    }
}
