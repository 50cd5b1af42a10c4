import QtQuick 2.5
import QtQuick.Dialogs 1.2

// A question answered with OK or Cancel, in a window of its own. Windows has its own version
// of this file (+windows/), chosen by the engine's file selector.
MessageDialog {
    icon: StandardIcon.Question
    standardButtons: StandardButton.Ok | StandardButton.Cancel

    // Answers as the OK (true) or Cancel (false) button would; both versions have it.
    function answer(ok) {
        click(ok ? StandardButton.Ok : StandardButton.Cancel)
    }
}
