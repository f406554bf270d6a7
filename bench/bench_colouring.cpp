// Measures the background colouring of a large page against the lexer colouring the same page in
// one call, and shows where the time goes: the colouring passes alone, with the editor shown, and
// inside the main window with its marks and tag matching.
// Usage: bench_colouring [--sizes 1,10,50]
#include "base/app/programfolder.h"
#include "gui/editor/codeeditor.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/program.h"
#include "gui/shell/startup.h"
#include "pagegen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <Qsci/qscilexerhtml.h>
#include <cstdio>
#include <memory>

namespace {

double msSince(const QElapsedTimer &t) {
    return t.nsecsElapsed() / 1e6;
}

void row(const QString &what, double ms, double floorMs, double mb) {
    std::printf("%-52s %10.0f %10.0f %7.2f %9.1f\n", qPrintable(what), ms, floorMs, floorMs > 0 ? floorMs / ms : 0.0,
                mb / (ms / 1000.0));
    std::fflush(stdout);
}

// The lexer alone: the page coloured in one call by an editor with the same lexer and settings.
double oneCall(const QByteArray &utf8) {
    QsciScintilla editor;
    editor.setUtf8(true);
    auto *lexer = new QsciLexerHTML(&editor);
    editor.setLexer(lexer);
    editor.SendScintilla(QsciScintillaBase::SCI_SETIDLESTYLING, QsciScintillaBase::SC_IDLESTYLING_NONE);
    editor.SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(utf8.size()), utf8.constData());
    QElapsedTimer t;
    t.start();
    editor.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0UL, -1L);
    return msSince(t);
}

double untilColoured(CodeEditor *editor, const QString &page) {
    QElapsedTimer t;
    t.start();
    editor->setWholeText(page);
    while (!editor->isColoured())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return msSince(t);
}

} // namespace

int main(int argc, char *argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareProcess();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QList<int> sizes = pageSizes(args);
    QTemporaryDir dir;
    setProgramFolderForTesting(dir.path());

    std::printf("Background colouring against the lexer in one call (floor); ratio = floor / figure, goal >= 0.5\n");
    std::printf("%-52s %10s %10s %7s %9s\n", "what", "ms", "floor ms", "ratio", "MB/s");
    for (int mb : sizes) {
        const QString page = generatePage(qint64(mb) * 1000 * 1000);
        const QByteArray utf8 = page.toUtf8();
        const double utf8Mb = utf8.size() / 1e6;
        const double floor = oneCall(utf8);
        row(QStringLiteral("lexer in one call, %1 MB").arg(mb), floor, floor, utf8Mb);
        {
            CodeEditor hidden;
            hidden.resize(1000, 700);
            row(QStringLiteral("background colouring, editor hidden, %1 MB").arg(mb), untilColoured(&hidden, page),
                floor, utf8Mb);
        }
        {
            CodeEditor shown;
            shown.resize(1000, 700);
            shown.show();
            row(QStringLiteral("background colouring, editor shown, %1 MB").arg(mb), untilColoured(&shown, page), floor,
                utf8Mb);
        }
        {
            Program *program = new Program;
            const std::unique_ptr<MainWindow> owner(program->window()); // the window owns the program
            MainWindow &window = *owner;
            program->setEndProgram([] {});
            program->load();
            window.resize(1200, 800);
            window.show();
            QCoreApplication::processEvents();
            row(QStringLiteral("background colouring, main window, %1 MB").arg(mb),
                untilColoured(window.editor(), page), floor, utf8Mb);
        }
    }
    return 0;
}
