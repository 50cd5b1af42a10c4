import QtQuick 2.7

// The window's recent targets, newest first, at most 5, no two equal (persisted through the
// settings): every tab's drop-down shows them, and a tab that connects puts its target first.
Item {
    id: recentRoot
    visible: false

    // The list as the settings keep it. Changed in place.
    property var connectTo: []
    // Raised after every change of connectTo, so that the settings write the list.
    property int modifiedCount: 0
    // The rows of the drop-downs ("item": a target).
    readonly property alias model: modelConnectTo

    ListModel {
        id: modelConnectTo
        objectName: "modelConnectTo"
    }

    // Fills the rows from the list the settings read.
    function load() {
        modelConnectTo.clear()
        for (var i = 0; i < connectTo.length; ++i)
            modelConnectTo.append({ "item": connectTo[i] })
    }

    // Puts a target at the head of the list; the comparison is exact. False when it was there
    // already.
    function store(textConnect) {
        var idx = -1
        for (var i = 0; i < connectTo.length; ++i) {
            if (connectTo[i] === textConnect) {
                idx = i
                break
            }
        }
        if (idx === 0)
            return false
        if (idx > 0)
            modelConnectTo.remove(idx)
        modelConnectTo.insert(0, { "item": textConnect })
        if (modelConnectTo.count >= 6)
            modelConnectTo.remove(modelConnectTo.count - 1)
        // The same array is emptied and refilled; the counter tells the settings to write it.
        while (connectTo.length > 0)
            connectTo.pop()
        for (var j = 0; j < modelConnectTo.count; ++j)
            connectTo.push(modelConnectTo.get(j).item)
        modifiedCount += 1
        return true
    }
}
