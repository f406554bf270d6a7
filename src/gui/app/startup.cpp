#include "startup.h"

#include "base/app/programfolder.h"
#include "gui/app/frmload.h"
#include "gui/app/previewview.h"
#include "gui/dialogs/appicon.h"

#include <QApplication>
#include <QLibraryInfo>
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

int runPagora(int argc, char *argv[]) {
    prepareProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pagora"));
    QApplication::setOrganizationName(QStringLiteral("Pagora"));
    QApplication::setWindowIcon(appIcon());
    // Claim the preview file now: the copy started first keeps bin.html for its whole run.
    binHtmlPath();

    // Qt's own buttons and dialogs in Chinese, like the rest of the program.
    QTranslator translator;
    if (translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&translator);

    auto *splash = new FrmLoad;
    splash->show();
    return app.exec();
}
