// Any page text, edits and styling steps in the page editor (the program's CodeEditor: the editor
// component with its HTML lexer and the program's settings) run without the editor component
// stopping the program, and leave the whole page coloured.
#include "editorsteps.h"
#include "gui/editor/codeeditor.h"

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    CodeEditor &e = editor();
    FuzzInput input(data, size);
    EditorSteps::run(e, input);
    // Let the background styling colour the whole page.
    for (int round = 0; !e.isColoured() && round < 100000; ++round)
        QCoreApplication::processEvents();
    if (!e.isColoured())
        std::abort();
    return 0;
}
