#pragma once

#include "fuzzinput.h"
#include "gui/editor/codeeditor.h"
#include "gui/editor/pagestyler.h"

#include <QCoreApplication>
#include <algorithm>

// Reads the pace of background colouring, a page text and then up to 32 editing steps from the
// input and carries them out in the editor, as a user would: typing, deleting, event-loop rounds,
// jumps and undo. Shared by the editor's fuzz target and the tests that replay what it found.
namespace EditorSteps {

// An offset in the page from two input bytes.
inline int offsetIn(FuzzInput &input, int length) {
    const int value = (input.nextByte() << 8) | input.nextByte();
    return length > 0 ? value % (length + 1) : 0;
}

inline void run(CodeEditor &e, FuzzInput &input) {
    // 0: each slice colours what fits in its time, as on this machine; else 1 to 8 lines, as on a
    // slow one.
    const uint8_t pace = input.nextByte();
    e.findChild<PageStyler *>()->setLinesPerSlice(pace == 0 ? 0 : 1 + pace % 8);
    e.setWholeText(input.nextText());
    for (int step = 0; step < 32; ++step) {
        const uint8_t op = input.nextByte();
        if (op == 0)
            break;
        const int length = int(e.wholeText().size());
        switch (op % 5) {
        case 0: { // type a text at a place
            const int at = offsetIn(input, length);
            e.selectRange(at, 0);
            e.replaceSelection(input.nextText());
            break;
        }
        case 1: { // delete a stretch
            const int at = offsetIn(input, length);
            const int count = std::min(int(input.nextByte()), length - at);
            e.selectRange(at, count);
            e.replaceSelection(QString());
            break;
        }
        case 2: // one round of the event loop: background styling, timers, painting
            QCoreApplication::processEvents();
            break;
        case 3: { // jump to a line and paint it
            const int line = e.lines() > 0 ? input.nextByte() % e.lines() : 0;
            e.setCursorPosition(line, 0);
            e.ensureLineVisible(line);
            e.viewport()->repaint();
            break;
        }
        case 4: // undo the last change
            e.undo();
            break;
        }
    }
}

} // namespace EditorSteps
