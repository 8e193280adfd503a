import QtQuick
import Volmira

// The one-line reason a sheet's confirm button is dimmed while a scan or a
// file operation runs; `ready` is false meanwhile.
UiText {
    readonly property bool ready: !BrowserModel.scanning && !BrowserModel.busy
    objectName: "waitReason"
    visible: !ready
    text: BrowserModel.scanning ? "Available when the scan finishes." : "Available when the current file operation finishes."
    font: Theme.caption
    color: Theme.secondaryText
    elide: Text.ElideRight
    maximumLineCount: 1
}
