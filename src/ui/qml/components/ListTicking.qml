import QtQuick
import Volmira

// Ticking by keyboard, the same in every entry list, as in the Finder:
// arrows (and Home, End, Page Up, Page Down) move and select as a plain click
// does; with Shift they extend the ticks from where the range began; with Alt
// (Option) they move and keep the ticks; Space toggles the current row's tick
// and keeps the others. `entryAt(index)` gives a row's entry (undefined for a
// row that is no entry, such as a group heading).
QtObject {
    id: ticking
    property ListView list
    property var entryAt: function(index) { return undefined }
    // Rows a page key moves by.
    property int pageRows: 10
    // Where a Shift range starts, and where the last one ended.
    property int anchor: -1
    property int rangeEnd: -1
    // True after Space until the next move: the current row's tick box holds
    // the screen reader's focus, so the new state is read out.
    property bool tickFocus: false

    function entriesBetween(from, to) {
        const found = []
        for (let i = Math.min(from, to); i <= Math.max(from, to); ++i) {
            const entry = entryAt(i)
            if (entry && entry.valid) found.push(entry)
        }
        return found
    }
    // Rows far off are placed by an estimate of their height: place the row again
    // once its neighbours exist, so it ends up in view.
    function show(index) {
        list.currentIndex = index
        list.positionViewAtIndex(index, ListView.Contain)
        list.forceLayout()
        showCurrent()
        Qt.callLater(ticking.showCurrent) // qmllint disable type
    }
    function focusTick() { tickFocus = true }
    // The row placed wholly in view by its real place, which a list with a
    // header does not always reach by positionViewAtIndex alone.
    function showCurrent() {
        if (!list || list.currentIndex < 0) return
        // The ends by the view's own measure, which counts its header and footer.
        if (list.currentIndex === list.count - 1) {
            list.positionViewAtEnd()
            return
        }
        const row = list.itemAtIndex(list.currentIndex)
        if (!row) return
        const top = Math.max(list.originY, Math.min(row.y, list.contentHeight + list.originY - list.height))
        if (row.y + row.height > list.contentY + list.height) list.contentY = Math.min(top, row.y + row.height - list.height)
        else if (row.y < list.contentY) list.contentY = top
    }
    // Moves to `index` and does what the modifiers ask; true when it moved.
    function moveTo(index, modifiers) {
        const count = list.count
        if (count === 0) return false
        const from = list.currentIndex
        const next = Math.max(0, Math.min(count - 1, index))
        tickFocus = false
        show(next)
        if (modifiers & Qt.ShiftModifier) {
            if (anchor < 0 || anchor >= count) anchor = from >= 0 ? from : next
            const end = rangeEnd >= 0 ? rangeEnd : anchor
            // Rows the last range held that the new one leaves lose their ticks.
            const off = []
            for (let i = Math.min(anchor, end); i <= Math.max(anchor, end); ++i) {
                if (i >= Math.min(anchor, next) && i <= Math.max(anchor, next)) continue
                const entry = entryAt(i)
                if (entry && entry.valid) off.push(entry)
            }
            AppModel.setTicks(entriesBetween(anchor, next), off)
            rangeEnd = next
        } else {
            anchor = next
            rangeEnd = -1
            if (!(modifiers & Qt.AltModifier)) {
                const entry = entryAt(next)
                if (entry && entry.valid) AppModel.select(entry)
            }
        }
        return true
    }
    function toggleCurrent() {
        if (list.currentIndex < 0) return false
        const entry = entryAt(list.currentIndex)
        if (!entry || !entry.valid) return false
        AppModel.setChecked(entry, !AppModel.isChecked(entry.path))
        anchor = list.currentIndex
        rangeEnd = -1
        // Once the tick box shows the new state.
        Qt.callLater(ticking.focusTick) // qmllint disable type
        return true
    }
    // The list's key handler: true when the key was a move or Space.
    function handle(event) {
        const modifiers = event.modifiers & (Qt.ShiftModifier | Qt.AltModifier | Qt.ControlModifier | Qt.MetaModifier)
        if (modifiers & (Qt.ControlModifier | Qt.MetaModifier)) return false
        if ((modifiers & Qt.ShiftModifier) && (modifiers & Qt.AltModifier)) return false
        const current = list.currentIndex
        switch (event.key) {
        case Qt.Key_Up: return moveTo(current < 0 ? list.count - 1 : current - 1, modifiers)
        case Qt.Key_Down: return moveTo(current < 0 ? 0 : current + 1, modifiers)
        case Qt.Key_Home: return moveTo(0, modifiers)
        case Qt.Key_End: return moveTo(list.count - 1, modifiers)
        case Qt.Key_PageUp: return moveTo(Math.max(0, current) - pageRows, modifiers)
        case Qt.Key_PageDown: return moveTo(Math.max(0, current) + pageRows, modifiers)
        case Qt.Key_Space: return modifiers === Qt.NoModifier && toggleCurrent()
        default: return false
        }
    }
}
