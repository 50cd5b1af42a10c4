import QtQuick 2.7

// The console's tabs: the strip, and one page per tab (a MainForm with its own connection).
// Opens, shows, closes and finds tabs; the window binds its keys and title to it.
Item {
    id: tabsRoot
    objectName: "consoleTabs"

    // The window's recent targets, shared by every tab.
    property var recentTargets: null
    // The result lists' text size, in percent (the window keeps it).
    property int zoomPercent: 100
    // Every tab's form, in the strip's order, and the index of the one shown.
    property var forms: []
    property int currentIndex: -1
    readonly property var currentForm: currentIndex >= 0 && currentIndex < forms.length ? forms[currentIndex] : null
    readonly property int count: forms.length
    // More tabs than this would only use up memory: a technician works a shop's boxes at most.
    readonly property int maxTabs: 32
    // True while the shown tab has a dialog or menu open over it: the tab keys wait.
    readonly property bool busy: currentForm !== null && currentForm.popupOpen
    property int lastUid: 0

    // A tab entered a target for a login (the window remembers the last one).
    signal targetEntered(string target)
    // The last tab was closed.
    signal lastTabClosed()
    // Ctrl and the wheel over a tab's list: zoom in (steps > 0) or out.
    signal zoomRequested(int steps)

    // Opens a tab with the connect panel (the remembered user and password filled in, the
    // target field holding `target`) and shows it. Returns its form, or null past maxTabs.
    function openTab(target) {
        if (forms.length >= maxTabs) {
            if (currentForm)
                currentForm.showToolTip(qsTr("最多可打开 %1 个标签页").arg(maxTabs))
            return null
        }
        lastUid += 1
        var page = pageComponent.createObject(pageArea, { "uid": lastUid, "firstTarget": target || "" })
        var form = page.form
        form.closeRequested.connect(function () { closeTab(form) })
        form.stbIpChanged.connect(function () { targetEntered(form.stbIp) })
        forms = forms.concat([form])
        showIndex(forms.length - 1)
        return form
    }

    // Shows tab `index` (0 on); out of range does nothing.
    function showIndex(index) {
        if (index < 0 || index >= forms.length)
            return
        currentIndex = index
        for (var i = 0; i < forms.length; ++i)
            forms[i].parent.visible = i === index
        strip.reveal(index)
        // The page remembers where its focus was.
        forms[index].parent.forceActiveFocus()
    }
    function showTab(form) {
        showIndex(forms.indexOf(form))
    }
    // The next (+1) or previous (-1) tab, round the ends.
    function showNext(step) {
        if (forms.length > 0)
            showIndex((currentIndex + step + forms.length) % forms.length)
    }

    // Closes a tab at once (its connection dropped; the box is not told). The tab after it is
    // shown, or the one before when it was the last.
    function closeTab(form) {
        var index = forms.indexOf(form)
        if (index < 0)
            return
        form.session.disconnectHost()
        var rest = forms.slice()
        rest.splice(index, 1)
        var shown = currentIndex
        if (index < shown || (index === shown && shown === rest.length))
            shown -= 1
        currentIndex = -1
        forms = rest
        for (var i = 0; i < rest.length; ++i)
            rest[i].forgetTab(form.uid)
        var page = form.parent
        page.visible = false
        page.destroy()
        if (rest.length === 0)
            lastTabClosed()
        else
            showIndex(Math.max(0, shown))
    }

    // The tab other than `except` that is open to the box `preparedTarget` names (connected,
    // connecting or waiting for it), or null.
    function tabOpenTo(preparedTarget, except) {
        for (var i = 0; i < forms.length; ++i) {
            var form = forms[i]
            if (form !== except && form.connectionState !== "idle" && form.session.preparedTarget === preparedTarget)
                return form
        }
        return null
    }

    function allForms() {
        return forms.slice()
    }
    // The open tabs among the numbers `uids`, in the strip's order.
    function formsWithUids(uids) {
        return forms.filter(function (form) { return uids.indexOf(form.uid) >= 0 })
    }
    function connectedCount() {
        return forms.filter(function (form) { return form.session.isConnected }).length
    }
    function disconnectAll() {
        for (var i = 0; i < forms.length; ++i)
            forms[i].session.disconnectHost()
    }

    TabStrip {
        id: strip
        anchors.top: parent.top
        width: parent.width
        forms: tabsRoot.forms
        currentIndex: tabsRoot.currentIndex
        severalUids: tabsRoot.currentForm ? tabsRoot.currentForm.severalUids : []
        onTabClicked: showIndex(index)
        onCloseClicked: forms[index].requestClose()
        onNewTabClicked: openTab("")
    }

    Item {
        id: pageArea
        objectName: "pageArea"
        anchors.top: strip.bottom
        anchors.bottom: parent.bottom
        width: parent.width
    }

    Component {
        id: pageComponent

        // A page keeps its tab's focus while another tab is shown.
        FocusScope {
            id: page
            property int uid: 0
            property string firstTarget: ""
            readonly property alias form: form
            anchors.fill: parent
            visible: false

            MainForm {
                id: form
                objectName: "mainForm"
                anchors.fill: parent
                focus: true
                uid: page.uid
                stbIp: page.firstTarget
                active: tabsRoot.currentForm === form
                tabs: tabsRoot
                recentTargets: tabsRoot.recentTargets
                zoomPercent: tabsRoot.zoomPercent
                onZoomRequested: tabsRoot.zoomRequested(steps)
            }
        }
    }
}
