// Any page text, edits and styling steps in the page editor (the program's CodeEditor: the editor
// component with its HTML lexer and the program's settings) run without the editor component
// stopping the program, and leave the whole page coloured.
#include "fuzzinput.h"
#include "gui/app/codeeditor.h"

#include <QApplication>
#include <cstdlib>

namespace {

CodeEditor &editor() {
    static CodeEditor *instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_editor";
        static char *argv[] = {name, nullptr};
        new QApplication(argc, argv);
        auto *e = new CodeEditor;
        e->resize(480, 200);
        e->show();
        return e;
    }();
    return *instance;
}

// An offset in the page from two input bytes.
int offsetIn(FuzzInput &input, int length) {
    const int value = (input.nextByte() << 8) | input.nextByte();
    return length > 0 ? value % (length + 1) : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CodeEditor &e = editor();
    FuzzInput input(data, size);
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
    // Let the background styling colour the whole page.
    for (int round = 0; !e.isColoured() && round < 100000; ++round)
        QCoreApplication::processEvents();
    if (!e.isColoured())
        std::abort();
    return 0;
}
