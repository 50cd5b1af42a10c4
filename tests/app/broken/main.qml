import QtQuick 2.7
import QtQuick.Window 2.10

Window {
    visible: true
    width: 10
    this is not QML
}
