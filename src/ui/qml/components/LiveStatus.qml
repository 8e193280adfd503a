import QtQuick
import Volmira

// What the status line says to assistive technology: the shown status, and
// while a scan runs its count, refreshed at a calm rate rather than per item.
// Qt 6.4 has no announcement event: a status bar whose name changes raises a
// name-changed event that screen readers read.
Item {
    id: live
    property string shownStatus
    property string calmCount: ""
    readonly property string text: BrowserModel.scanning ? "Scanning… " + calmCount + " items checked" : shownStatus
    visible: false
    Connections {
        target: BrowserModel
        function onScanningChanged() { if (BrowserModel.scanning) live.calmCount = AppModel.scannedText }
    }
    Timer {
        interval: 3000
        repeat: true
        running: BrowserModel.scanning
        onTriggered: live.calmCount = AppModel.scannedText
    }
}
