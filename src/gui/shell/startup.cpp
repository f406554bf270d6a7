#include "startup.h"

#include "base/app/programfolder.h"
#include "gui/dialogs/appicon.h"
#include "gui/preview/previewcontroller.h"
#include "gui/preview/previewview.h"
#include "gui/project/projectcontroller.h"
#include "gui/shell/commandline.h"
#include "gui/shell/program.h"
#include "gui/shell/splashwindow.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>
#include <cstdio>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cstdlib>
#include <unistd.h>

void prepareProcess() {
#ifdef __GLIBC__
    // Large pages pass through big temporary buffers while they are opened and saved. Serve every
    // block of a megabyte or more straight from the system, so that it goes back when freed
    // instead of staying in the heap for the rest of the run.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
#ifdef Q_OS_UNIX
    // The browser engine refuses to start its sandbox as root; run without it there only.
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fprintf(stderr, "pagora: running as root, the preview's browser sandbox is disabled\n");
    }
#endif
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    PreviewView::registerScheme();
}

namespace {

void print(FILE *stream, const QString &text) {
    if (text.isEmpty())
        return;
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

QStringList rawArguments(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Qt's translations: the copy installed with the program first, then Qt's own folder.
bool loadQtTranslation(QTranslator &translator, const QString &name) {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QString installed =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../share/pagora/translations"));
    for (const QString &folder : {installed, QLibraryInfo::path(QLibraryInfo::TranslationsPath)})
        if (translator.load(chinese, name, QStringLiteral("_"), folder))
            return true;
    return false;
}

} // namespace

int runPagora(int argc, char *argv[]) {
    // Answered before anything graphical starts, so --help and --version work without a display.
    const CommandLine line = parseCommandLine(rawArguments(argc, argv));
    print(stderr, line.warning);
    if (line.action == CommandLine::Action::PrintAndExit) {
        print(stdout, line.output);
        return line.exitCode;
    }
    // The browser engine reports its set-up ("Init Parameters", "GL Type" ...) on every start;
    // QT_LOGGING_RULES still turns it back on.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    prepareProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pagora"));
    QApplication::setOrganizationName(QStringLiteral("Pagora"));
    QApplication::setWindowIcon(appIcon());
    // Test hook, read only here: once the file is open, write the preview and end as 退出 does.
    const bool quitAfterOpen = qEnvironmentVariableIsSet("PAGORA_TEST_QUIT_AFTER_OPEN");

    // Claim the preview file now: the copy started first keeps bin.html for its whole run.
    binHtmlPath();

    // Qt's own buttons and dialogs in Chinese, like the rest of the program.
    QTranslator translator;
    if (loadQtTranslation(translator, QStringLiteral("qtbase")))
        QApplication::installTranslator(&translator);

    auto *splash = new SplashWindow;
    if (!line.file.isEmpty() || quitAfterOpen)
        splash->setAfterShown([file = line.file, quitAfterOpen](Program *program) {
            if (!file.isEmpty())
                program->projectController()->openFile(file);
            if (quitAfterOpen) {
                program->previewController()->refresh();
                program->exitProgram();
            }
        });
    splash->show();
    return app.exec();
}
