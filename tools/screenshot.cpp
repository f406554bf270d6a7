// Renders Pagora's main window with a sample page and saves it as a PNG.
// Usage: pagora_screenshot <output.png>   (run under a display, e.g. xvfb-run -a)
#include "base/app/programfolder.h"
#include "gui/dialogs/appicon.h"
#include "gui/editor/codeeditor.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/program.h"
#include "gui/shell/startup.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <memory>

// Builds the program against a temporary program folder, fills its editor with a sample page,
// selects a list entry and shows the main window. Once the event loop is running, a delayed
// callback grabs the window's pixels to the path in the first argument and ends the loop. The exit
// status is 2 without a path, 1 if saving fails and 0 otherwise.
int main(int argc, char *argv[]) {
    prepareProcess();
    QApplication app(argc, argv);
    // Checked after QApplication is built, since QApplication strips Qt's own options from argc
    // and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: pagora_screenshot <output.png>\n");
        return 2;
    }
    QApplication::setWindowIcon(appIcon());
    // The directory is deleted when main returns, so it stays valid through the whole event loop.
    QTemporaryDir dir;
    setProgramFolderForTesting(dir.path());

    Program *program = new Program;
    const std::unique_ptr<MainWindow> owner(program->window()); // the window owns the program
    MainWindow &window = *owner;
    program->setEndProgram([] {});
    program->load();
    window.editor()->setWholeText(
        QStringLiteral("<!--以下输入\"<html>\"后的代码！-->\r\n"
                       "<h1>欢迎来到我的网页</h1>\r\n"
                       "<form id=\"reg\" name=\"reg\" method=\"POST\" action=\"reg.asp\">\r\n"
                       "<label>用户名</label>\r\n"
                       "<input name=\"textfield\" type=\"text\" value=\"\" id=textfield />\r\n"
                       "<input type=\"submit\" name=\"Submit\" value=\"提交\" />\r\n"
                       "</form>\r\n"
                       "<a href=\"mailto:me@example.com\">联系我们</a></br>\r\n"));
    // Row 1 is the list's second entry.
    window.findChild<QListWidget *>(QStringLiteral("userkj"))->setCurrentRow(1);
    window.show();
    // The delay gives the shown window time to lay out and paint before it is grabbed.
    QTimer::singleShot(1500, &window, [&] {
        const bool ok = window.grab().save(QString::fromLocal8Bit(argv[1]), "PNG");
        QApplication::exit(ok ? 0 : 1);
    });
    return app.exec();
}
