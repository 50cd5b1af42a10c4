import QtQuick 2.0

// The message tip: shows up a tenth of a second after show(), stays two seconds and fades
// out, or fades out at once when clicked.
Rectangle {
    id: rectRoot
    objectName: "rectRoot"

    property alias text: textTip.text
    property int fadeInDelay: 100
    property int fadeOutDelay: 400

    width: textTip.width + textTip.height + 10
    height: textTip.height * 2
    color: "#505050"
    radius: height / 8
    opacity: 0
    visible: false

    function show() {
        state = "show"
        if (timerHide.running)
            timerHide.restart()
    }

    function hide() {
        if (timerHide.running)
            timerHide.stop()
        state = "hide"
    }

    Text {
        id: textTip
        objectName: "textTip"
        anchors.centerIn: parent
        horizontalAlignment: Text.AlignHCenter
        color: "white"
        font.pixelSize: _D(20)
    }

    MouseArea {
        id: mouseTip
        objectName: "mouseTip"
        anchors.fill: parent
        onClicked: rectRoot.hide()
    }

    Timer {
        id: timerHide
        objectName: "timerHide"
        interval: 2000
        repeat: false
        onTriggered: rectRoot.hide()
    }

    states: [
        State {
            name: "show"
            PropertyChanges { target: rectRoot; opacity: 1 }
        },
        State {
            name: "hide"
            PropertyChanges { target: rectRoot; opacity: 0 }
        }
    ]

    // The steps after an animation run only when it ends undisturbed: a state change that
    // interrupts the transition stops the whole sequence.
    transitions: [
        Transition {
            to: "show"
            SequentialAnimation {
                NumberAnimation { target: rectRoot; property: "opacity"; duration: rectRoot.fadeInDelay }
                PropertyAction { target: rectRoot; property: "visible"; value: true }
                ScriptAction { script: timerHide.start() }
            }
        },
        Transition {
            to: "hide"
            SequentialAnimation {
                NumberAnimation { target: rectRoot; property: "opacity"; duration: rectRoot.fadeOutDelay }
                PropertyAction { target: rectRoot; property: "visible"; value: false }
            }
        }
    ]
}
