// The first preview of a 20 KB page in a program whose browser engine has not started yet, beside
// the same preview once the engine runs.
// Usage: bench_firstpreview
#include "base/app/programfolder.h"
#include "gui/editor/codeeditor.h"
#include "gui/preview/previewview.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/program.h"
#include "gui/shell/startup.h"
#include "pagegen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

namespace {

// Milliseconds from choosing the 预览 tab until the preview has loaded the page.
double previewOnce(MainWindow &window) {
    QSignalSpy loaded(window.preview(), &QWebEngineView::loadFinished);
    QElapsedTimer t;
    t.start();
    window.tabStrip()->setCurrentIndex(1);
    while (loaded.isEmpty() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareProcess();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    setProgramFolderForTesting(dir.path());

    Program *program = new Program;
    const std::unique_ptr<MainWindow> owner(program->window()); // the window owns the program
    MainWindow &window = *owner;
    program->setEndProgram([] {});
    program->load();
    window.show();
    const QString page = generatePage(20 * 1000);
    window.editor()->setWholeText(page);
    QCoreApplication::processEvents();
    std::printf("%-52s %10s %10s   %s\n", "what", "ms", "floor ms", "goal");
    std::printf("engine started before the first preview: %s\n", PreviewView::engineStarted() ? "yes" : "no");
    const double first = previewOnce(window);
    window.tabStrip()->setCurrentIndex(0);
    window.editor()->setWholeText(page + QStringLiteral("<p>again</p>\r\n"));
    QCoreApplication::processEvents();
    const double again = previewOnce(window);
    std::printf("%-52s %10.0f %10.0f   %s\n", "first preview of 20 KB, engine start included", first, again,
                "<= 1000 ms");
    std::printf("%-52s %10.0f %10s\n", "the same preview, engine running", again, "-");
    return 0;
}
