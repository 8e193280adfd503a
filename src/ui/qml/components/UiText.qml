import QtQuick
import Volmira

// Text in the window's font; body style and primary colour unless set.
Text {
    font: Theme.body
    color: Theme.text
    textFormat: Text.PlainText
    renderType: Text.QtRendering
}
