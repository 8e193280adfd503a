import QtQuick
import Volmira

// Text in the window's font; body style and primary colour unless set.
// A screen reader reaches it as a paragraph (not as a loose label, so that a
// sheet is read from its description, whole and in order); a label that only
// repeats its control's name sets Accessible.ignored.
Text {
    font: Theme.body
    color: Theme.text
    textFormat: Text.PlainText
    renderType: Text.QtRendering
    Accessible.role: Accessible.Paragraph
    Accessible.name: text
    // What a sheet reads out of it (SheetPopup gathers these in order).
    readonly property string spokenText: visible && !Accessible.ignored ? text : ""
}
