// Measures Pagora on large pages and prints each figure with its floor and the ratio.
// Usage: pagora_bench [--sizes 1,10,50] [--skip-preview] [--find-only] [--check-only] [--journal-only] [--preview-only]
#include "base/app/appstate.h"
#include "base/app/atomicfile.h"
#include "base/app/programfolder.h"
#include "base/app/prompts.h"
#include "base/app/textcodec.h"
#include "base/check/structurecheck.h"
#include "base/project/projectfiles.h"
#include "base/recovery/journalwriter.h"
#include "gui/check/checkcontroller.h"
#include "gui/check/checkwindow.h"
#include "gui/check/lookalikemarker.h"
#include "gui/common/qtprompts.h"
#include "gui/edit/findcontroller.h"
#include "gui/edit/findwindow.h"
#include "gui/editor/codeeditor.h"
#include "gui/preview/previewcontroller.h"
#include "gui/preview/previewview.h"
#include "gui/project/projectcontroller.h"
#include "gui/recovery/pagejournal.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/program.h"
#include "gui/shell/splashwindow.h"
#include "gui/shell/startup.h"
#include "pagegen.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Writes a file the bench reads back; a failed write is reported, since the figures that follow would mean nothing.
void writeBenchFile(const QString &path, QByteArrayView bytes) {
    // A failure is only printed; the bench carries on with whatever the file then holds.
    const Status written = writeFileAtomically(path, bytes);
    if (!written.ok())
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(written.error()));
}

// Answers the program's prompts without showing anything.
class BenchPrompts : public Prompts {
public:
    // Set by the caller just before a command that asks for a path: openPath always returns it,
    // and savePath returns it for every dialog but the page one.
    QString nextPath;     // project file
    QString nextPagePath; // page file
    // Messages go to stderr, so stdout keeps only the table rows and, in the child processes, the
    // single line of numbers the parent parses.
    void message(const QString &text, int, const QString &) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    QString inputText(const QString &, const QString &) override { return {}; }
    QString openPath(const QString &, const QString &) override { return nextPath; }
    // The dialog key "savepgw" selects the page file; any other save dialog gets the project file.
    QString savePath(const QString &dialog, const QString &) override {
        return dialog == QLatin1String("savepgw") ? nextPagePath : nextPath;
    }
    // Every question about unsaved changes is answered with Discard.
    SaveChoice askSaveChanges(const QString &) override { return SaveChoice::Discard; }
    // -1 is outside any list index, so no entry is picked.
    int choose(const QString &, const QStringList &, int) override { return -1; }
};

double msSince(const QElapsedTimer &t) {
    return t.nsecsElapsed() / 1e6;
}

// Best of n runs, in milliseconds.
double best(int n, const std::function<void()> &run) {
    // Starting this high lets the first run become the result; with n of 0 the value 1e300 comes
    // back.
    double result = 1e300;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        result = qMin(result, msSince(t));
    }
    return result;
}

void row(const QString &what, double value, double floor, const QString &goal) {
    // The ratio is value over floor, shown only for a positive floor; for example 30 ms against a
    // 12 ms floor prints 2.50. A floor of 0 or -1 prints "-" in both columns, for figures that
    // have only a goal.
    const QString ratio = floor > 0 ? QString::number(value / floor, 'f', 2) : QStringLiteral("-");
    std::printf("%-44s %12.2f %12s %8s   %s\n", qPrintable(what), value,
                floor > 0 ? qPrintable(QString::number(floor, 'f', 2)) : "-", qPrintable(ratio), qPrintable(goal));
    // Flushed after every row, so each figure appears as soon as it is measured even when stdout
    // is a pipe.
    std::fflush(stdout);
}

// Reads the Linux /proc/self/status file and returns the number after the given field name, in kB:
// for a line "VmHWM:   123456 kB" and the field "VmHWM:" it returns 123456. -1 when the file
// cannot be opened or has no such field.
long statusKb(const char *field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLong();
    return -1;
}

void settle() {
    // Handles the pending events for at most 50 ms, without waiting for more to arrive.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Milliseconds from opening the check window until its check of the page has finished.
double timeWholeCheck(CheckController *check, int timeoutMs) {
    // The spy exists before showCheck, so a check that ends inside that call is still recorded.
    QSignalSpy finished(check, &CheckController::checkFinished);
    QElapsedTimer t;
    t.start();
    check->showCheck();
    // On a timeout only a warning is printed; the returned time is then about timeoutMs.
    if (!finished.wait(timeoutMs))
        std::fprintf(stderr, "the check did not finish\n");
    return msSince(t);
}

void benchInsert(Program &w, const QString &page, int mb) {
    CodeEditor *e = w.editor();
    e->setWholeText(page);
    settle();
    const QString fragment = QStringLiteral("<input name=\"textfield\" type=\"text\" value=\"值\" id=textfield />");
    const int n = int(page.size());
    const struct {
        const char *name;
        int offset;
    } places[] = {{"middle", n / 2}, {"end", n}, {"start", 0}, {"middle again", n / 2}};
    // The naive figure, a whole-text copy, splice and reload, becomes the floor of every insert
    // row, so the ratio column shows insert over naive and the goal naive/insert >= 50 means a
    // ratio of at most 0.02.
    double naive = 0;
    {
        // An empty selection at the middle, so p below is simply n / 2.
        e->selectRange(n / 2, 0);
        QElapsedTimer t;
        t.start();
        const QString whole = e->wholeText();
        // Caret plus selection length is the selection's end; with a length of 0 it is the caret.
        const int p = e->caretOffset() + e->selectionLength();
        // This replace puts one fragment into the page already, so the timed insertions work on a
        // text one fragment longer than the page.
        e->setWholeText(whole.left(p) + fragment + whole.mid(p));
        naive = msSince(t);
    }
    // Each insertion lands far from the previous one, so the editor's gap buffer has to move.
    for (const auto &place : places) {
        e->selectRange(place.offset, 0);
        const qsizetype before = e->length();
        QElapsedTimer t;
        t.start();
        w.editor()->insertAfterSelection(fragment);
        const double ms = msSince(t);
        // A length that did not grow means the command did nothing; it is reported, and the row is
        // still printed.
        if (e->length() <= before)
            std::fprintf(stderr, "insert did not change the text\n");
        // The goal is printed only for the 10 MB page.
        row(QStringLiteral("insert 60 chars at %1, %2 MB").arg(QLatin1String(place.name)).arg(mb), ms, naive,
            mb == 10 ? QStringLiteral("<= 20 ms; naive/insert >= 50") : QString());
    }
    row(QStringLiteral("  naive whole-text replace, %1 MB").arg(mb), naive, 0, QString());
}

// Open and Save through the real commands; floors are the converter alone on the same bytes.
void benchOpenSave(Program &w, BenchPrompts &prompts, const QString &page, int mb) {
    const QString dir = programFolder();
    const QString pgj = QDir(dir).filePath(QStringLiteral("big.pgj"));
    const QString pgw = QDir(dir).filePath(QStringLiteral("big.pgw"));
    // The page in its file encoding; the same bytes are both written to the page file and timed
    // alone as the decode floor.
    const QByteArray pageBytes = TextCodec::record(page);
    writeBenchFile(pgw, pageBytes);
    w.state().setPjtitle(QStringLiteral("大页面"));
    w.state().setPagePath(pgw);
    // The project file names the page file and the encoding GB2312, so the real Open reads the
    // page back through that encoding.
    writeBenchFile(pgj, ProjectFiles::projectFileBytes({QStringLiteral("大页面"), QStringLiteral("GB2312"), pgw}));

    const double decodeFloor = best(3, [&] { TextCodec::decode(pageBytes); });
    prompts.nextPath = pgj;
    w.editor()->setWholeText(QString());
    w.editor()->setModified(false);
    // Every run first empties the editor and marks it unchanged, so each Open loads into the same
    // state; that clearing is inside the timed lambda and counts in the figure.
    const double open = best(3, [&] {
        w.editor()->setWholeText(QString());
        w.editor()->setModified(false);
        w.projectController()->openProject();
    });
    // Only the last of the three loads is checked.
    if (w.editor()->length() < page.size())
        std::fprintf(stderr, "open did not load the page\n");
    row(QStringLiteral("Open project, %1 MB page").arg(mb), open, decodeFloor,
        mb >= 10 ? QStringLiteral("<= 3 x floor") : QString());

    // The encode floor works on the text as the editor holds it after Open, the text Save writes.
    const QString text = w.editor()->wholeText();
    const double encodeFloor = best(3, [&] { TextCodec::encode(text); });
    // Save As asks for the project path and then, through the "savepgw" dialog, for the page path;
    // both are the files just opened, so they are written over.
    prompts.nextPath = pgj;
    prompts.nextPagePath = pgw;
    const double save = best(3, [&] { w.projectController()->saveProjectAs(); });
    row(QStringLiteral("Save project, %1 MB page").arg(mb), save, encodeFloor, QStringLiteral("<= 3 x floor"));
}

// Another route the preview could take for its page: the same bytes over loopback HTTP, the
// character set in the reply's header, behind an unguessable path. Measured beside the route in use.
double loopbackLoad(QWebEngineView &view, const QByteArray &bytes) {
    // Port 0 lets the system pick a free port; a failed listen returns -1, as does a failed load.
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return -1;
    const QByteArray path = "/" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces) + "/page.html";
    // Each new connection gets its own request buffer and reply handler; the socket deletes itself
    // once the client disconnects.
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            // Held by shared pointer in the readyRead lambda, so the buffer lives as long as that
            // connection's handler and collects a request that arrives in pieces.
            auto head = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, head, &bytes, path] {
                *head += socket->readAll();
                // Nothing is answered until the blank line that ends the request head has arrived.
                if (!head->contains("\r\n\r\n"))
                    return;
                // The trailing space makes the match exact, so a request for the path with "2"
                // added after "page.html" gets the 404.
                const bool page = head->startsWith("GET " + path + " ");
                const QByteArray body = page ? bytes : QByteArray("not found");
                // The 200 reply names GB18030 in its header, so the view decodes the bytes from
                // there rather than from the page.
                const QByteArray status = page ? "HTTP/1.1 200 OK\r\nContent-Type: text/html;charset=GB18030\r\n"
                                               : "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n";
                // Content-Length and Connection: close, then the body, then the socket is closed
                // once the write has gone out.
                socket->write(status + "Content-Length: " + QByteArray::number(body.size()) +
                              "\r\nConnection: close\r\n\r\n");
                socket->write(body);
                socket->disconnectFromHost();
            });
        }
    });
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    QElapsedTimer t;
    t.start();
    // bytes and the server are held by reference and by this frame, which stays alive because the
    // wait below blocks until the load has finished or 300 s have passed.
    view.load(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server.serverPort()).arg(QString::fromLatin1(path))));
    // loadFinished carries its success flag as the first argument; last() is the latest emission.
    const bool ok = loaded.wait(300000) && loaded.last().at(0).toBool();
    const double ms = msSince(t);
    return ok ? ms : -1;
}

void benchPreview(Program &w, const QString &page, int mb, QWebEngineView &direct) {
    w.editor()->setWholeText(page);
    // The editor's tab first, with pending events handled, so the timed switch to tab 1 starts
    // from the same state for every size.
    w.window()->tabStrip()->setCurrentIndex(0);
    settle();
    // The spy is set up before the switch, so a load that finishes quickly is not missed.
    QSignalSpy loaded(w.window()->preview(), &QWebEngineView::loadFinished);
    QElapsedTimer t;
    t.start();
    w.window()->tabStrip()->setCurrentIndex(1);
    const bool ok = loaded.wait(300000) && loaded.last().at(0).toBool();
    const double refresh = msSince(t);
    // Back to tab 0, so the later steps type and scroll with the editor's tab current.
    w.window()->tabStrip()->setCurrentIndex(0);
    settle();

    const QString floorPath = QDir(programFolder()).filePath(QStringLiteral("floor.html"));
    QSignalSpy directLoaded(&direct, &QWebEngineView::loadFinished);
    // The floor's clock starts before the file is written, so writing the page's bytes counts in
    // the floor as well as the plain load in the second view.
    t.restart();
    writeBenchFile(floorPath, TextCodec::record(page));
    direct.load(QUrl::fromLocalFile(floorPath));
    const bool directOk = directLoaded.wait(300000) && directLoaded.last().at(0).toBool();
    const double floor = msSince(t);
    if (!ok || !directOk)
        std::fprintf(stderr, "preview load failed: ours %d, direct %d\n", ok, directOk);
    row(QStringLiteral("RefreshPreview, %1 MB").arg(mb), refresh, floor, QStringLiteral("<= 1.5 x floor"));
    // The loopback route is measured only for pages of 10 MB and more, against the same floor.
    if (mb >= 10) {
        const double http = loopbackLoad(direct, TextCodec::record(page));
        if (http < 0)
            std::fprintf(stderr, "loopback HTTP load failed\n");
        row(QStringLiteral("  the same page over loopback HTTP, %1 MB").arg(mb), http, floor,
            QStringLiteral("(other route)"));
    }
}

void benchScroll(Program &w, const QString &page, int mb) {
    CodeEditor *e = w.editor();
    e->setWholeText(page);
    // The caret at the top with a synchronous paint, so the timed jump below really moves the view
    // and paints new lines.
    e->setCursorPosition(0, 0);
    e->viewport()->repaint();
    settle();
    QElapsedTimer t;
    t.start();
    const int middle = e->lines() / 2;
    e->setCursorPosition(middle, 0);
    e->ensureLineVisible(middle);
    // repaint paints at once, unlike update, so the paint's cost falls inside the timing.
    e->viewport()->repaint();
    row(QStringLiteral("jump to middle and repaint, %1 MB").arg(mb), msSince(t), 0, QStringLiteral("<= 100 ms"));
    // Each run types one "a" at the middle and paints; best of 3, so the page grows by three
    // letters.
    const double key = best(3, [&] {
        QTest::keyClick(e, Qt::Key_A);
        e->viewport()->repaint();
    });
    row(QStringLiteral("one keystroke in the middle, %1 MB").arg(mb), key, 0, QStringLiteral("<= 100 ms"));
}

// Peak memory of 全部替换 中文 → 汉语 on a page of `mb` MB, in a fresh process (the child's
// half: prints the resident size before, its peak during, and the page's UTF-16 bytes).
int replaceAllMemoryChild(int mb) {
    // Runs in a child started by benchReplaceAllMemory with "--replace-memory-child", so its peak
    // memory is only this program's.
    BenchPrompts prompts;
    setPrompts(&prompts);
    Program &w = *new Program;
    const std::unique_ptr<MainWindow> owner(w.window()); // the window owns the program
    w.setEndProgram([] {});
    w.load();
    w.window()->show();
    {
        // Sized in decimal megabytes; the local copy is dropped at the end of the block, so only
        // the editor's text is held when memory is read.
        const QString page = generatePage(qint64(mb) * 1000 * 1000);
        w.editor()->setWholeText(page);
    }
    w.editor()->setModified(false);
    settle();
    FindController *find = w.findController();
    find->showFind();
    FindWindow *window = find->findWindow();
    // The find window's fields are found by object name and filled as a user would type them.
    window->findChild<QComboBox *>(QStringLiteral("cboFind"))->setEditText(QStringLiteral("中文"));
    window->findChild<QComboBox *>(QStringLiteral("cboReplace"))->setEditText(QStringLiteral("汉语"));
    settle();
    // QString length times 2: a page of 5,000,000 characters is 10,000,000 bytes in UTF-16.
    const qint64 utf16 = qint64(w.editor()->wholeText().size()) * 2;
    // The peak from here on: writing 5 resets the high-water mark (Linux 4.0 and later).
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Without the reset, VmHWM keeps the peak of everything since the process began, including
    // making the page, and the figure would hold that too.
    if (!clear.open(QIODevice::WriteOnly) || clear.write("5") != 1)
        std::fprintf(stderr, "cannot reset the peak memory mark\n");
    clear.close();
    const long before = statusKb("VmRSS:");
    QSignalSpy finished(find, &FindController::replaceAllFinished);
    find->replaceAll();
    // When the replace ended inside replaceAll the signal has already gone, and a wait would only
    // see a new emission, so it is skipped.
    if (find->isReplacing() && !finished.wait(300000))
        std::fprintf(stderr, "replace all did not finish\n");
    const long peak = statusKb("VmHWM:");
    std::fprintf(stderr, "replace all: %s; before %ld kB, peak %ld kB\n", qPrintable(window->status()), before, peak);
    // One line: resident kB before, peak kB, UTF-16 bytes, read by the parent as three
    // space-separated fields.
    std::printf("%ld %ld %lld\n", before, peak, static_cast<long long>(utf16));
    setPrompts(nullptr);
    return 0;
}

void benchReplaceAllMemory(int mb) {
    QProcess child;
    // The same executable; main sends "--replace-memory-child" with the size to
    // replaceAllMemoryChild.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--replace-memory-child"), QString::number(mb)});
    // Waits up to 10 minutes for the child.
    child.waitForFinished(600000);
    // The child's stderr is passed on first, so its status lines show before any failure note.
    std::fputs(child.readAllStandardError().constData(), stderr);
    const QList<QByteArray> mem = child.readAllStandardOutput().trimmed().split(' ');
    // Anything but three fields, such as an empty stdout from a child that did not finish, gives
    // no row.
    if (mem.size() != 3) {
        std::fprintf(stderr, "replace-all memory child failed\n");
        return;
    }
    // kB to MB: before 200,000 kB and peak 420,000 kB give 214.8 MB; the floor is three times the
    // UTF-16 size, so a ratio of at most 1.00 meets the goal.
    const double peakMb = (mem[1].toLong() - mem[0].toLong()) / 1024.0;
    const double utf16Mb = mem[2].toLongLong() / 1048576.0;
    row(QStringLiteral("replace all peak memory, %1 MB page (MB)").arg(mb), peakMb, 3 * utf16Mb,
        QStringLiteral("<= 3 x page size in UTF-16"));
}

// Find and replace through the find window's commands. The floor is a plain scan: the editor's
// text fetched once and every occurrence of the literal counted with QString::count.
void benchFind(Program &w, const QString &page, int mb) {
    CodeEditor *e = w.editor();
    e->setWholeText(page);
    settle();
    FindController *find = w.findController();
    find->showFind();
    FindWindow *window = find->findWindow();
    auto *field = window->findChild<QComboBox *>(QStringLiteral("cboFind"));
    auto *replacement = window->findChild<QComboBox *>(QStringLiteral("cboReplace"));
    auto *regex = window->findChild<QCheckBox *>(QStringLiteral("chkRegex"));
    auto *status = window->findChild<QLabel *>(QStringLiteral("lblStatus"));
    const QString literal = QStringLiteral("中文");
    qsizetype occurrences = 0;
    // The count of the literal also goes to stderr after each replace, beside the window's own
    // status.
    const double floor = best(3, [&] { occurrences = e->wholeText().count(literal); });

    struct Case {
        const char *what;
        QString pattern;
        bool regex;
        QString replacement;
    };
    // The second case uses a lazy group and puts it back with $1, so each paragraph's text
    // survives with new tags round it.
    const Case cases[] = {{"literal 中文", literal, false, QStringLiteral("汉语")},
                          {"regex <p>(.*?)</p>", QStringLiteral("<p>(.*?)</p>"), true, QStringLiteral("<b>$1</b>")}};
    for (const Case &c : cases) {
        regex->setChecked(c.regex);
        field->setEditText(c.pattern);
        replacement->setEditText(c.replacement);
        // The caret at the start, so each case's first find runs from the top of the page.
        e->selectRange(0, 0);
        QElapsedTimer t;
        t.start();
        find->findNext(); // the first one counts every match as well
        const double first = msSince(t);
        // The later finds, each moving to the next match; best of 3.
        const double again = best(3, [&] { find->findNext(); });
        row(QStringLiteral("find next, %1, first, %2 MB").arg(QString::fromUtf8(c.what)).arg(mb), first, floor,
            mb == 10 ? QStringLiteral("<= 3 x floor") : QString());
        row(QStringLiteral("find next, %1, again, %2 MB").arg(QString::fromUtf8(c.what)).arg(mb), again, 0,
            mb == 10 ? QStringLiteral("<= 10 ms") : QString());
        std::fprintf(stderr, "%s\n", qPrintable(status->text()));

        // When the progress first shows; a long one goes on in the background from then on.
        struct ShowWatch : QObject {
            const QElapsedTimer *clock = nullptr;
            double shown = -1;
            bool eventFilter(QObject *, QEvent *event) override {
                if (event->type() == QEvent::Show && shown < 0)
                    shown = msSince(*clock);
                return false;
            }
        } watch;
        watch.clock = &t;
        // The watcher is a local of this loop pass; Qt removes an event filter whose object is
        // destroyed, so each pass installs a fresh one.
        window->findChild<QProgressBar *>(QStringLiteral("barProgress"))->installEventFilter(&watch);
        // Restarted just before replaceAll, so both the replace's time and the moment the progress
        // shows are measured from the command.
        t.restart();
        QSignalSpy finished(find, &FindController::replaceAllFinished);
        find->replaceAll();
        if (find->isReplacing() && !finished.wait(300000))
            std::fprintf(stderr, "replace all did not finish\n");
        const double shown = watch.shown;
        // The repaint is inside the figure, so it covers the command up to the changed text being
        // drawn.
        e->viewport()->repaint();
        const double all = msSince(t);
        row(QStringLiteral("replace all, %1, %2 MB").arg(QString::fromUtf8(c.what)).arg(mb), all, floor,
            mb == 10 ? QStringLiteral("<= 500 ms") : QString());
        // A bar that never showed leaves -1 and no row; otherwise the row sets the time against
        // 500 ms.
        if (shown >= 0)
            row(QStringLiteral("  progress shown after, %1 MB").arg(mb), shown, 500,
                QStringLiteral("shown after 0.5 s"));
        std::fprintf(stderr, "%s (%lld plain occurrences of 中文)\n", qPrintable(status->text()),
                     static_cast<long long>(occurrences));
        SearchQuery query;
        query.pattern = c.pattern;
        query.regularExpression = c.regex;
        // The same replacement on the plain page string, outside the editor, best of 3: how much
        // of the whole figure is working out the new text.
        const double compute = best(3, [&] { TextSearch(query).replaceAll(page, 0, int(page.size()), c.replacement); });
        row(QStringLiteral("  of which the new text alone, %1 MB").arg(mb), compute, 0, QString());
        // One undo must bring back the whole page; this also lets the next case start from the
        // unchanged page.
        e->undo();
        if (e->wholeText() != page)
            std::fprintf(stderr, "undo of replace all did not restore the page\n");
        settle();
    }
    window->close();
    settle();
    // The child process for the peak memory of replace all runs only for pages of 50 MB and more.
    if (mb >= 50)
        benchReplaceAllMemory(mb);
}

void benchStartup() {
    QElapsedTimer t;
    t.start();
    // The splash window is made as at a real start; the loop below waits until it has brought up a
    // main window.
    auto *splash = new SplashWindow;
    splash->setEndProgram([] {});
    splash->show();
    MainWindow *main = nullptr;
    QElapsedTimer afterSplash;
    // Polls every top-level widget for a visible MainWindow, handling events 1 ms at a time, for
    // at most 20 s.
    while (!main && t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<MainWindow *>(w); m && m->isVisible())
                main = m;
    }
    const double shown = msSince(t);
    // Ready for typing: the first paint has happened and the event queue is empty.
    main->editor()->viewport()->repaint();
    QCoreApplication::processEvents();
    const double ready = msSince(t);
    row(QStringLiteral("start-up: splash to main window shown"), shown, 2000, QString());
    // The first 2000 ms that the row's label names are taken off, leaving the time after them.
    row(QStringLiteral("start-up: ready for typing after the 2000 ms"), ready - 2000, 0, QStringLiteral("<= 100 ms"));
    row(QStringLiteral("start-up: showing to ready for typing"), ready - shown, 0, QString());
    // The main window made during start-up is deleted, so the Program that main makes next is the
    // only one.
    delete main;
}

// Peak memory of opening a project through the real Open path, in a fresh process.
int memoryChild(const QString &projectPath) {
    // The child half of the Open memory figure, started from main with "--memory-child" and the
    // project path.
    BenchPrompts prompts;
    setPrompts(&prompts);
    Program &w = *new Program;
    const std::unique_ptr<MainWindow> owner(w.window()); // the window owns the program
    w.setEndProgram([] {});
    w.load();
    w.window()->show();
    settle();
    // Measured after the empty program has shown and settled; the peak read after Open is not
    // reset first, so it counts from the process's start.
    const long before = statusKb("VmRSS:");
    prompts.nextPath = projectPath;
    w.editor()->setModified(false);
    w.projectController()->openProject();
    settle();
    const long peak = statusKb("VmHWM:");
    // The editor's length, which the parent reads as the page's size in UTF-8.
    const long utf8 = w.editor()->length();
    std::fprintf(stderr, "memory: before %ld kB, after open %ld kB, peak %ld kB\n", before, statusKb("VmRSS:"), peak);
    // One line of three numbers for the parent: before, peak and that length.
    std::printf("%ld %ld %ld\n", before, peak, utf8);
    setPrompts(nullptr);
    return 0;
}

// 检查网页: what keeping the look-alike marks current adds to a keystroke in the middle of the
// page, and the whole-page check from the command to the complete list.
void benchCheck(Program &w, const QString &page, int mb) {
    CodeEditor *e = w.editor();
    CheckController *check = w.checkController();
    e->setWholeText(page);
    e->selectRange(int(page.size()) / 2, 0);
    // Scrolls the view to the caret in the middle, so the keys are typed in the painted part of
    // the page.
    e->SendScintilla(QsciScintillaBase::SCI_SCROLLCARET);
    e->viewport()->repaint();
    settle();
    // Types 15 single "x" characters at the caret and returns their median, the 8th of the sorted
    // 15; with checking on, each key also refreshes the marks at once.
    auto keystrokes = [e, check](bool checking) {
        check->marker()->setEnabled(checking);
        QList<double> times;
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer t;
            t.start();
            e->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 1, "x");
            // The marking that follows a pause in typing, here after every key.
            if (checking)
                check->marker()->refreshNow();
            times << msSince(t);
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    // Off first, then on, so 30 letters are added in all; the off median is the floor and the goal
    // is on minus off of at most 1 ms.
    const double off = keystrokes(false);
    const double on = keystrokes(true);
    row(QStringLiteral("keystroke with marks kept current, %1 MB").arg(mb), on, off,
        mb == 10 ? QStringLiteral("floor: same key, checking off; <= 1 ms added") : QString());

    // Reloading the page removes the typed letters before the whole-page check.
    e->setWholeText(page);
    e->viewport()->repaint();
    settle();
    QElapsedTimer tidy;
    tidy.start();
    StructureCheck::tidyAlone(page);
    const double tidyMs = msSince(tidy);
    // Run untimed, only for the count of warnings printed to stderr.
    const qsizetype issues = StructureCheck::run(page).size();
    const double whole = timeWholeCheck(check, 300000);
    std::fprintf(stderr, "check: %lld structure warnings, status \"%s\"\n", static_cast<long long>(issues),
                 qPrintable(check->checkWindow()->status()));
    row(QStringLiteral("whole-page check, %1 MB").arg(mb), whole, tidyMs,
        mb == 10 ? QStringLiteral("floor: Tidy alone on the same text") : QString());
    // The check window is deleted after each size's figures.
    delete check->checkWindow();
}

// An even count takes the upper middle: for 4 values, index 2; an empty list gives 0.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[v.size() / 2];
}

// A page of problems for the check, `lines` lines or about `bytes` bytes (GB18030), whichever
// comes first: every line leaves an inline element unclosed, every third line has a full-width
// ＝ in a tag, every ninth an id used before.
QString checkProblemPage(int lines, qint64 bytes) {
    static const QStringList words = {QStringLiteral("网页"), QStringLiteral("编辑"), QStringLiteral("表单"),
                                      QStringLiteral("按钮"), QStringLiteral("文本"), QStringLiteral("链接")};
    QString page;
    qint64 approxBytes = 0;
    // Whichever limit is reached first ends the page; callers pass the largest value for the limit
    // they do not use.
    for (int line = 0; line < lines && approxBytes < bytes; ++line) {
        QString text;
        // The words follow from the line number alone, 3 to 7 of them, so the page is the same
        // every run.
        for (int i = 0; i < 3 + line % 5; ++i)
            text += words[(line * 7 + i) % words.size()];
        QString row;
        switch (line % 3) {
        case 0:
            row = QStringLiteral("<div class＝\"row%1\"><b>%2</div>").arg(line).arg(text);
            break;
        case 1:
            row = QStringLiteral("<p id=\"p%1\"><span>%2</p>").arg(line % 9 == 4 ? 4 : line).arg(text);
            break;
        default:
            row = QStringLiteral("<ul><li><i>%1</ul>").arg(text);
            break;
        }
        row += QStringLiteral("\r\n");
        for (QChar c : row)
            approxBytes += c.unicode() < 0x80 ? 1 : 2;
        page += row;
    }
    return page;
}

// Resets the peak of the resident memory, so that VmHWM tells the peak of what follows.
void resetPeakMemory() {
    // Writing 5 to clear_refs resets VmHWM; a failure to open is silent here.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// 检查网页 on pages full of problems: the whole check beside Tidy alone on the same text, for a
// growing number of problems (the time per row should stay flat), then on a 10 MB page the
// peak memory, a keystroke with the list open, and checking again after an edit.
void benchCheckProblems(Program &w) {
    CodeEditor *e = w.editor();
    CheckController *check = w.checkController();
    // Each run loads the page, then measures tidyAlone and the whole check, each time resetting
    // the peak and taking the resident size first, so each peak is the growth during that step
    // alone.
    auto runCheck = [&](const QString &page, const QString &what, bool big) {
        e->setWholeText(page);
        e->viewport()->repaint();
        settle();
        const long rssTidy = statusKb("VmRSS:");
        resetPeakMemory();
        QElapsedTimer tidy;
        tidy.start();
        const qsizetype messages = StructureCheck::tidyAlone(page);
        const double tidyMs = msSince(tidy);
        // Peak minus the resident size before: how far tidyAlone raised the memory.
        const long tidyPeakKb = statusKb("VmHWM:") - rssTidy;
        const long rss = statusKb("VmRSS:");
        resetPeakMemory();
        const double whole = timeWholeCheck(check, 900000);
        const long peakKb = statusKb("VmHWM:") - rss;
        const qsizetype rows = check->checkWindow()->problems().size();
        std::fprintf(stderr, "check %s: %lld Tidy messages, status \"%s\"\n", qPrintable(what),
                     static_cast<long long>(messages), qPrintable(check->checkWindow()->status()));
        // Microseconds per row: 2000 ms for 10,000 rows gives 200.0.
        row(QStringLiteral("check, %1").arg(what), whole, tidyMs,
            QStringLiteral("%1 rows, %2 us a row; floor: Tidy alone")
                .arg(rows)
                .arg(rows ? whole * 1000 / double(rows) : 0, 0, 'f', 1));
        // Only the 10 MB page gets a memory row.
        if (big)
            row(QStringLiteral("peak memory of the check, %1 (MB)").arg(what), peakKb / 1024.0, tidyPeakKb / 1024.0,
                QStringLiteral("floor: peak of Tidy alone"));
    };
    // The byte limit is the largest value, so the line count alone sets the size, doubling each
    // time.
    for (int lines : {2500, 5000, 10000, 20000})
        runCheck(checkProblemPage(lines, std::numeric_limits<qint64>::max()), QStringLiteral("%1 lines").arg(lines),
                 false);
    // The line limit is the largest int, so 10,000,000 bytes ends this page.
    const QString page = checkProblemPage(std::numeric_limits<int>::max(), 10 * 1000 * 1000);
    runCheck(page, QStringLiteral("10 MB of problems"), true);

    // Listing all the rows in a window of their own: what showing them costs beyond finding them.
    {
        // A copy of the rows from the last check, shown in a separate window made only for this
        // timing.
        const QList<CheckProblem> all = check->checkWindow()->problems();
        CheckWindow listed;
        listed.show();
        settle();
        QElapsedTimer t;
        t.start();
        listed.setProblems(all);
        listed.repaint();
        // The floor -1 prints "-" for floor and ratio.
        row(QStringLiteral("listing the rows in the window, 10 MB"), msSince(t), -1,
            QStringLiteral("%1 rows, shown as the view asks for them").arg(all.size()));
    }

    // A keystroke in the middle with the list open, which moves the rows after it along.
    const qsizetype rowsBefore = check->checkWindow()->problems().size();
    // Past the CR LF after the page's middle: the caret at the start of the next line.
    e->selectRange(int(page.indexOf(QStringLiteral("\r\n"), page.size() / 2)) + 2, 0);
    // 15 newlines at the caret, their median; the lambda is used twice, so 30 lines are added in
    // all.
    auto keystrokes = [e] {
        QList<double> times;
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer t;
            t.start();
            e->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, 1, "\n");
            times << msSince(t);
        }
        return median(times);
    };
    const double withList = keystrokes();
    // Compared with rowsBefore in the row below: how many rows were still listed after the keys.
    const qsizetype rowsKept = check->checkWindow()->problems().size();
    // The spy is made before recheck, so an early end is caught.
    QSignalSpy finished(check, &CheckController::checkFinished);
    QElapsedTimer again;
    again.start();
    check->recheck();
    if (!finished.wait(900000))
        std::fprintf(stderr, "the check did not finish\n");
    const double recheckMs = msSince(again);
    QElapsedTimer tidy;
    tidy.start();
    // tidyAlone on the edited text, the same text the recheck worked on, as its floor.
    StructureCheck::tidyAlone(e->wholeText());
    const double tidyMs = msSince(tidy);
    // The same keys with the window gone give the floor for the keystroke row.
    delete check->checkWindow();
    settle();
    const double withoutList = keystrokes();
    row(QStringLiteral("keystroke with the list open, 10 MB"), withList, withoutList,
        QStringLiteral("%1 of %2 rows kept; floor: same key, window closed").arg(rowsKept).arg(rowsBefore));
    row(QStringLiteral("check again after the keystrokes, 10 MB"), recheckMs, tidyMs,
        QStringLiteral("floor: Tidy alone"));

    // The two halves of the check on their own: the structure (on a thread) and the colouring
    // of the page that the look-alikes are read from (on the user-interface thread).
    QElapsedTimer structure;
    structure.start();
    StructureCheck::run(page);
    const double structureMs = msSince(structure);
    row(QStringLiteral("structure half alone, 10 MB"), structureMs, tidyMs,
        QStringLiteral("Tidy, collecting, places; floor: Tidy alone"));
    // A fresh load, then the events are handled until the editor reports the page coloured; the
    // time is that colouring.
    e->setWholeText(page);
    QElapsedTimer colour;
    colour.start();
    while (!e->isColoured())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    row(QStringLiteral("colouring the page alone, 10 MB"), msSince(colour), -1,
        QStringLiteral("the look-alikes are read as it goes"));
}

double p95(QList<double> v) {
    std::sort(v.begin(), v.end());
    // The index is the smaller of the last and 95% of the count: with 15 values, int(14.25) is 14,
    // the largest.
    return v.isEmpty() ? 0 : v[qMin(v.size() - 1, int(v.size() * 0.95))];
}

// Waits until the view has laid the page out: a script round trip that reads the layout.
void waitLaidOut(QWebEngineView &view) {
    // A flag on the stack would be gone when a late answer arrives; the shared pointer keeps it
    // alive as long as the callback holds it.
    auto done = std::make_shared<bool>(false); // the answer may come after a wait that gave up
    view.page()->runJavaScript(QStringLiteral("document.body ? document.body.offsetHeight : 0"),
                               [done](const QVariant &) { *done = true; });
    // Waits up to 300 s for the answer.
    if (!QTest::qWaitFor([&] { return *done; }, 300000))
        std::fprintf(stderr, "page did not answer\n");
}

// Side-by-side mode: one keystroke until the side preview shows the new text, laid out. The
// typing pause is set to 0, so the figure is the refresh itself; the user waits the pause on top.
void benchSideRefresh(Program &w, QWebEngineView &direct, qint64 bytes, const QString &label) {
    PreviewController *c = w.previewController();
    c->setTypingDelay(0);
    // The largest int as the large-page size for these runs.
    c->setLargePageBytes(std::numeric_limits<int>::max());
    const QString page = generatePage(bytes);
    w.editor()->setWholeText(page);
    QSignalSpy updated(c, &PreviewController::sidePreviewUpdated);
    // Waits for the update that loading the page causes, so it is not counted in the first
    // keystroke; the result is not checked.
    updated.wait(300000);
    QList<double> times;
    for (int i = 0; i < 15; ++i) {
        // The caret goes back to the middle before each key; each key adds one "a".
        w.editor()->selectRange(int(page.size() / 2), 0);
        // Earlier emissions are dropped, so this key's count starts empty.
        updated.clear();
        QElapsedTimer t;
        t.start();
        QTest::keyClick(w.editor(), Qt::Key_A);
        if (!updated.wait(300000))
            std::fprintf(stderr, "side preview did not update\n");
        // The time runs until the side view has also laid the new text out.
        waitLaidOut(*c->sidePreview());
        times << msSince(t);
    }
    const QString floorPath = QDir(programFolder()).filePath(QStringLiteral("floor.html"));
    // The floor file holds the editor's text after the keys, encoded as the page file would be.
    if (const Status written = writeFileAtomically(floorPath, TextCodec::record(w.editor()->wholeText()));
        !written.ok())
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(floorPath), qPrintable(written.error()));
    QList<double> floors;
    for (int i = 0; i < 15; ++i) {
        QSignalSpy loaded(&direct, &QWebEngineView::loadFinished);
        QElapsedTimer t;
        t.start();
        // Unlike benchPreview, the write is outside the timing: each floor is a plain load and
        // layout in the second view, 15 times.
        direct.load(QUrl::fromLocalFile(floorPath));
        loaded.wait(300000);
        waitLaidOut(direct);
        floors << msSince(t);
    }
    row(QStringLiteral("keystroke -> side preview, %1, median").arg(label), median(times), median(floors), QString());
    row(QStringLiteral("keystroke -> side preview, %1, p95").arg(label), p95(times), p95(floors), QString());
}

// Typing steadily (a key every 100 ms for 5 s) beside the side preview with its normal pauses;
// the longest gap between ticks of a 5 ms timer is the longest the user interface stood still.
void benchTypingStall(Program &w, qint64 bytes, const QString &label) {
    PreviewController *c = w.previewController();
    // The normal pause and large-page size come back after benchSideRefresh changed them.
    c->setTypingDelay(PreviewController::defaultTypingDelay);
    c->setLargePageBytes(PreviewController::defaultLargePageBytes);
    const QString page = generatePage(bytes);
    w.editor()->setWholeText(page);
    QSignalSpy updated(c, &PreviewController::sidePreviewUpdated);
    // Without the side preview no update comes, so the wait would only run out.
    if (c->isSideBySide())
        updated.wait(300000);
    w.editor()->selectRange(int(page.size() / 2), 0);
    double longest = 0, longestKey = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(5);
    // Each tick records the gap since the one before; a handler that holds the thread for 40 ms
    // shows as a gap of about 40 ms.
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        longest = qMax(longest, msSince(sinceTick));
        sinceTick.restart();
    });
    QTimer typist;
    typist.setInterval(100);
    int typed = 0;
    // Alternates a and b every 100 ms, about 50 keys in the 5 s, and keeps the slowest single key.
    QObject::connect(&typist, &QTimer::timeout, &typist, [&] {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(w.editor(), typed % 2 ? Qt::Key_B : Qt::Key_A);
        longestKey = qMax(longestKey, msSince(t));
        ++typed;
    });
    ticker.start();
    typist.start();
    // qWait runs the event loop, so both timers fire while it waits.
    QTest::qWait(5000);
    typist.stop();
    const double whileTyping = longest;
    // The ticker keeps running; the longest gap is started again to measure the refresh after
    // typing on its own.
    longest = 0;
    // The refresh after the last keystroke, too.
    if (c->isSideBySide())
        updated.wait(5000);
    // A further 500 ms of ticks before the ticker stops.
    QTest::qWait(500);
    ticker.stop();
    row(QStringLiteral("longest UI stall typing in side mode, %1").arg(label), whileTyping, 0,
        QStringLiteral("< 30 ms"));
    row(QStringLiteral("  longest stall during the refresh after, %1").arg(label), longest, 0, QString());
    row(QStringLiteral("  longest keystroke handler, %1").arg(label), longestKey, 0, QString());
}

int previewOnly(Program &w, QWebEngineView &direct) {
    // Side-by-side is on for the refresh and first stall figures, and off for the last stall.
    w.previewController()->setSideBySide(true);
    settle();
    benchSideRefresh(w, direct, 20 * 1000, QStringLiteral("20 KB"));
    benchSideRefresh(w, direct, 200 * 1000, QStringLiteral("200 KB"));
    benchSideRefresh(w, direct, 2 * 1000 * 1000, QStringLiteral("2 MB"));
    benchTypingStall(w, 200 * 1000, QStringLiteral("200 KB"));
    benchTypingStall(w, 2 * 1000 * 1000, QStringLiteral("2 MB"));
    // The same typing without the side preview: what the editor itself costs.
    w.previewController()->setSideBySide(false);
    benchTypingStall(w, 2 * 1000 * 1000, QStringLiteral("2 MB, no side preview"));
    // The full preview refresh on a 10 MB page is measured last, with the same floor view.
    benchPreview(w, generatePage(10 * 1000 * 1000), 10, direct);
    return 0;
}

} // namespace

// The journal's work on the user-interface thread while a page is edited: each of its timer steps
// (copying a slice of the text, handing it to the writer) is timed from the timer event to the
// end of its handler. Journals are written back to back (no waiting), the worst case.
void benchJournal(const QString &page, int mb) {
    QTemporaryDir dir;
    JournalTiming::setIntervals(0, 0);
    CodeEditor editor;
    // A plain editor, not part of the program window, holding the page unchanged.
    editor.setWholeText(page);
    editor.setModified(false);
    // The record source returns an empty record, and the journal writes into a temporary folder
    // removed at the end.
    PageJournal journal(
        &editor, [] { return JournalRecord(); }, dir.path());

    // Starts of timer events on the journal's timers; ends when their handlers returned.
    struct StepTimer : QObject {
        QElapsedTimer clock;
        double longest = 0;
        bool eventFilter(QObject *, QEvent *event) override {
            // The clock restarts at every timer event on a watched timer, and ended() reads it
            // when the timeout reaches this handler.
            if (event->type() == QEvent::Timer)
                clock.start();
            return false;
        }
        void ended() {
            // Before the first timer event the clock has not started, so nothing is counted.
            if (clock.isValid())
                longest = qMax(longest, clock.nsecsElapsed() / 1e6);
        }
    } steps;
    // findChildren searches all descendants, so every timer of the journal is watched; each gets
    // the filter and a timeout handler.
    for (QTimer *timer : journal.findChildren<QTimer *>()) {
        timer->installEventFilter(&steps);
        // Slots of one signal run in the order they were connected, so this one runs after every
        // handler connected earlier to the same timeout.
        QObject::connect(timer, &QTimer::timeout, &steps, [&steps] { steps.ended(); });
    }
    double longestWrite = 0;
    QElapsedTimer sinceEdit;
    QSignalSpy written(&journal, &PageJournal::journaled);
    // Six edits, each one "x" appended to the end; each waits up to 2 minutes for the journal's
    // signal, and a timeout ends the loop early.
    for (int i = 0; i < 6; ++i) {
        const QByteArray typed = "x";
        editor.SendScintilla(QsciScintilla::SCI_APPENDTEXT, 1UL, typed.constData());
        sinceEdit.start();
        if (!written.wait(120000))
            break;
        // The time from the edit to the signal; the slowest of the edits is kept.
        longestWrite = qMax(longestWrite, msSince(sinceEdit));
    }
    row(QStringLiteral("journal: longest UI stall, %1 MB page").arg(mb), steps.longest, 20, QStringLiteral("< 20 ms"));
    row(QStringLiteral("journal: edit to journal on disk, %1 MB").arg(mb), longestWrite, 2000,
        QStringLiteral("< 2 s after the last edit"));
    journal.release();
}

int main(int argc, char *argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareProcess();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child modes are read before anything else: the flag as the first argument, its value as
    // the second.
    if (args.size() > 2 && args[1] == QLatin1String("--memory-child"))
        return memoryChild(args[2]);
    if (args.size() > 2 && args[1] == QLatin1String("--replace-memory-child"))
        return replaceAllMemoryChild(args[2].toInt());

    const QList<int> sizes = pageSizes(args);

    QTemporaryDir dir;
    // Every file the bench writes through programFolder goes into this temporary folder, removed
    // at the end.
    setProgramFolderForTesting(dir.path());
    BenchPrompts benchPrompts;
    setPrompts(&benchPrompts);

    std::printf("Pagora benchmark, %d cores\n", QThread::idealThreadCount());
    std::printf("%-44s %12s %12s %8s   %s\n", "what", "ms", "floor ms", "ratio", "goal");

    const bool checkOnly = args.contains(QStringLiteral("--check-only"));
    // --check-only implies the find-only path, so start-up, Open and Save, insert, preview, scroll
    // and the Open memory child are all skipped.
    const bool findOnly = args.contains(QStringLiteral("--find-only")) || checkOnly;
    // The journal mode needs no program window and returns before one is made.
    if (args.contains(QStringLiteral("--journal-only"))) {
        for (int mb : sizes)
            benchJournal(generatePage(qint64(mb) * 1000 * 1000), mb);
        setPrompts(nullptr);
        return 0;
    }
    // Start-up is measured before the main Program below exists, with its own splash and main
    // window.
    if (!findOnly && !args.contains(QStringLiteral("--preview-only")))
        benchStartup();

    Program &w = *new Program;
    const std::unique_ptr<MainWindow> owner(w.window()); // the window owns the program
    w.setEndProgram([] {});
    w.load();
    w.window()->resize(1200, 800);
    w.window()->show();
    // A second, plain web view: the floor's loader in the preview figures and the loopback route.
    QWebEngineView direct;
    direct.resize(800, 600);
    direct.show();
    settle();

    if (args.contains(QStringLiteral("--preview-only"))) {
        const int rc = previewOnly(w, direct);
        setPrompts(nullptr);
        return rc;
    }

    // For each size one page, sized in decimal megabytes, runs in order through find, Open and
    // Save, insert, preview and scroll, or only the check.
    for (int mb : sizes) {
        const QString page = generatePage(qint64(mb) * 1000 * 1000);
        if (checkOnly) {
            benchCheck(w, page, mb);
            continue;
        }
        benchFind(w, page, mb);
        if (findOnly)
            continue;
        benchOpenSave(w, benchPrompts, page, mb);
        benchInsert(w, page, mb);
        if (!args.contains(QStringLiteral("--skip-preview")))
            benchPreview(w, page, mb, direct);
        benchScroll(w, page, mb);
    }

    if (checkOnly)
        benchCheckProblems(w);
    if (findOnly)
        return 0;
    // Peak memory with the largest page open, in a fresh process.
    const int largest = sizes.isEmpty() ? 50 : sizes.last();
    QTemporaryDir memoryDir;
    const QString pgw = memoryDir.filePath(QStringLiteral("m.pgw"));
    const QString pgj = memoryDir.filePath(QStringLiteral("m.pgj"));
    writeBenchFile(pgw, TextCodec::record(generatePage(qint64(largest) * 1000 * 1000)));
    writeBenchFile(pgj, ProjectFiles::projectFileBytes({QStringLiteral("m"), QStringLiteral("GB2312"), pgw}));
    QProcess child;
    // The child opens this project through the real Open command and prints three numbers.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory-child"), pgj});
    child.waitForFinished(300000);
    std::fputs(child.readAllStandardError().constData(), stderr);
    const QList<QByteArray> mem = child.readAllStandardOutput().trimmed().split(' ');
    if (mem.size() == 3) {
        // kB to MB: before 150,000 kB and peak 400,000 kB give 244.1 MB beyond the empty program;
        // the floor is the page's size, so a ratio of at most 4 meets the goal.
        const double beforeMb = mem[0].toLong() / 1024.0, peakMb = mem[1].toLong() / 1024.0;
        const double utf8Mb = mem[2].toLongLong() / 1048576.0;
        row(QStringLiteral("peak memory beyond empty program, %1 MB page (MB)").arg(largest), peakMb - beforeMb, utf8Mb,
            QStringLiteral("<= 4 x page size in UTF-8"));
    }
    setPrompts(nullptr);
    return 0;
}
