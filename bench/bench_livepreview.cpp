// The side preview while typing: keystroke to painted at 20 KB, 200 KB and 2 MB beside its floors
// (the engine's own load of the same page; morphing one element), the longest stall of the event
// loop while typing steadily in 2 MB, and the renderer's memory after 1,000 edits.
// Usage: bench_livepreview [--edits N] [--stall] (N: the edits of the memory figure, 1000 unless
// given; --stall: only the stall)
#include "base/app/atomicfile.h"
#include "base/app/programfolder.h"
#include "base/app/textcodec.h"
#include "gui/editor/codeeditor.h"
#include "gui/preview/livepatcher.h"
#include "gui/preview/previewcontroller.h"
#include "gui/preview/previewview.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/program.h"
#include "gui/shell/startup.h"
#include "pagegen.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

double msSince(const QElapsedTimer &t) {
    return t.nsecsElapsed() / 1e6;
}

double quantile(QList<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[qMin(v.size() - 1, int(v.size() * q))];
}

void row(const QString &what, double value, const QString &floor, const QString &goal) {
    std::printf("%-46s %10.1f %22s   %s\n", qPrintable(what), value, qPrintable(floor), qPrintable(goal));
    std::fflush(stdout);
}

// A script's value in the view's page, in the given world; nullopt when it does not answer.
std::optional<QVariant> ask(QWebEngineView *view, const QString &script, quint32 world, int timeoutMs = 60000) {
    auto answer = std::make_shared<std::optional<QVariant>>();
    view->page()->runJavaScript(script, world, [answer](const QVariant &v) { *answer = v; });
    QElapsedTimer t;
    t.start();
    while (!answer->has_value() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 1);
    return *answer;
}

// Waits until the page has drawn the frame after a patch: its patching world counts the frames
// it asked for.
bool waitPainted(QWebEngineView *view, int beyond) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
        const auto v = ask(view, QStringLiteral("self.pagoraLive ? pagoraLive.painted : -1"), LivePatcher::world());
        if (v && v->toInt() > beyond)
            return true;
    }
    std::fprintf(stderr, "the side preview did not paint\n");
    return false;
}

int paintedNow(QWebEngineView *view) {
    const auto v = ask(view, QStringLiteral("self.pagoraLive ? pagoraLive.painted : -1"), LivePatcher::world());
    return v ? v->toInt() : -1;
}

// The side preview shows the page, loaded afresh.
void showSide(Program &w, const QString &page) {
    PreviewController *c = w.previewController();
    c->setSideBySide(false);
    w.editor()->setWholeText(page);
    QSignalSpy updated(c, &PreviewController::sidePreviewUpdated);
    c->setSideBySide(true);
    if (!updated.wait(300000))
        std::fprintf(stderr, "the side preview did not show the page\n");
}

// Where a keystroke goes: inside the text of a paragraph near the middle of the page.
int middleText(const QString &page) {
    const int p = int(page.indexOf(QStringLiteral("<p>"), page.size() / 2));
    return p < 0 ? int(page.size() / 2) : p + 3;
}

// One keystroke at the caret, until the side preview has painted it.
double keystroke(Program &w, Qt::Key key) {
    PreviewView *side = w.previewController()->sidePreview();
    const int before = paintedNow(side);
    QElapsedTimer t;
    t.start();
    QTest::keyClick(w.editor(), key);
    waitPainted(side, before);
    return msSince(t);
}

// The engine's own load of the page, laid out.
double reloadFloor(QWebEngineView &direct, const QString &path) {
    QSignalSpy loaded(&direct, &QWebEngineView::loadFinished);
    QElapsedTimer t;
    t.start();
    direct.load(QUrl::fromLocalFile(path));
    loaded.wait(300000);
    ask(&direct, QStringLiteral("document.body ? document.body.offsetHeight : 0"), 0, 300000);
    return msSince(t);
}

// Morphing one element of the side preview's page (a paragraph's text), until painted.
double oneElementFloor(QWebEngineView *side, int n) {
    QElapsedTimer t;
    t.start();
    ask(side,
        QStringLiteral("(() => { const ps = document.getElementsByTagName('p'); const el = ps[ps.length >> 1];"
                       " const to = el.cloneNode(true); to.textContent += 'x'; morphdom(el, to);"
                       " requestAnimationFrame(() => self.floorPainted = %1); return 0; })()")
            .arg(n),
        LivePatcher::world());
    while (t.elapsed() < 60000) {
        const auto v = ask(side, QStringLiteral("self.floorPainted || 0"), LivePatcher::world());
        if (v && v->toInt() >= n)
            break;
    }
    return msSince(t);
}

void benchKeystrokes(Program &w, QWebEngineView &direct, qint64 bytes, const QString &label, int count,
                     const QString &goal) {
    const QString page = generatePage(bytes);
    showSide(w, page);
    PreviewView *side = w.previewController()->sidePreview();
    w.editor()->setFocus();
    w.editor()->selectRange(middleText(page), 0);
    keystroke(w, Qt::Key_A); // the first patch of a page also hands it the text it was loaded from
    QList<double> times;
    for (int i = 0; i < count; ++i)
        times << keystroke(w, i % 2 ? Qt::Key_B : Qt::Key_A);
    QList<double> patchFloors;
    for (int i = 1; i <= count; ++i)
        patchFloors << oneElementFloor(side, i);
    const QString path = QDir(programFolder()).filePath(QStringLiteral("floor.html"));
    if (!writeFileAtomically(path, TextCodec::record(w.editor()->wholeText())).ok())
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    QList<double> reloads;
    for (int i = 0; i < qMin(count, 10); ++i)
        reloads << reloadFloor(direct, path);
    for (const auto &[name, q] : {std::pair{"median", 0.5}, std::pair{"p95", 0.95}}) {
        row(QStringLiteral("keystroke -> painted, %1, %2").arg(label, QLatin1String(name)), quantile(times, q),
            QStringLiteral("%1 / %2").arg(quantile(reloads, q), 0, 'f', 1).arg(quantile(patchFloors, q), 0, 'f', 1),
            q > 0.9 ? goal : QString());
    }
}

// Typing steadily (a key every 100 ms for 5 s) in 2 MB; the longest gap between ticks of a 5 ms
// timer is the longest the user interface stood still.
double typingStall(Program &w) {
    double longest = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        longest = qMax(longest, msSince(sinceTick));
        sinceTick.restart();
    });
    QTimer typist;
    typist.setInterval(100);
    int typed = 0;
    QObject::connect(&typist, &QTimer::timeout, &typist,
                     [&] { QTest::keyClick(w.editor(), typed++ % 2 ? Qt::Key_B : Qt::Key_A); });
    ticker.start();
    typist.start();
    QTest::qWait(5000);
    typist.stop();
    QTest::qWait(1000); // the patches still under way
    return longest;
}

// The same with the side preview on, beside the editor alone.
void benchStall(Program &w) {
    const QString page = generatePage(2 * 1000 * 1000);
    w.previewController()->setSideBySide(false);
    w.editor()->setWholeText(page);
    w.editor()->setFocus();
    w.editor()->selectRange(middleText(page), 0);
    const double alone = typingStall(w);
    showSide(w, page);
    w.editor()->setFocus();
    w.editor()->selectRange(middleText(page), 0);
    keystroke(w, Qt::Key_A);
    const double beside = typingStall(w);
    row(QStringLiteral("longest event-loop stall typing in 2 MB"), beside,
        QStringLiteral("%1 (editor alone)").arg(alone, 0, 'f', 1), QStringLiteral("<= 16 ms"));
}

// The resident memory of the side preview's renderer process (kB).
long rendererKb(QWebEngineView *view) {
    QFile status(QStringLiteral("/proc/%1/status").arg(view->page()->renderProcessPid()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &l : status.readAll().split('\n'))
        if (l.startsWith("VmRSS:"))
            return l.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void benchMemory(Program &w, int edits) {
    const QString page = generatePage(200 * 1000);
    showSide(w, page);
    w.editor()->setFocus();
    w.editor()->selectRange(middleText(page), 0);
    keystroke(w, Qt::Key_A);
    QTest::qWait(2000);
    const long first = rendererKb(w.previewController()->sidePreview());
    for (int i = 1; i < edits; ++i) {
        // Typing, and taking every other key back again: the page keeps its size.
        keystroke(w, i % 2 ? Qt::Key_Backspace : Qt::Key_A);
    }
    QTest::qWait(2000);
    const long last = rendererKb(w.previewController()->sidePreview());
    row(QStringLiteral("renderer RSS after 1st edit (MB)"), first / 1024.0, QString(), QString());
    row(QStringLiteral("renderer RSS after %1 edits (MB)").arg(edits), last / 1024.0,
        QStringLiteral("%1 %").arg(first > 0 ? 100.0 * (last - first) / first : 0, 0, 'f', 1),
        QStringLiteral("<= +10 %"));
}

} // namespace

int main(int argc, char *argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareProcess();
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // the user's settings are neither read nor changed
    const QStringList args = app.arguments();
    const int editsAt = int(args.indexOf(QStringLiteral("--edits")));
    const int edits = editsAt > 0 && editsAt + 1 < args.size() ? args[editsAt + 1].toInt() : 1000;
    QTemporaryDir dir;
    setProgramFolderForTesting(dir.path());

    Program *program = new Program;
    const std::unique_ptr<MainWindow> owner(program->window()); // the window owns the program
    program->setEndProgram([] {});
    program->load();
    program->window()->resize(1200, 800);
    program->window()->show();
    QWebEngineView direct;
    direct.resize(600, 800);
    direct.show();
    QCoreApplication::processEvents();

    std::printf("Side preview benchmark, %d cores\n", QThread::idealThreadCount());
    std::printf("%-46s %10s %22s   %s\n", "what", "ms", "floor: reload / 1 el.", "goal");
    if (args.contains(QStringLiteral("--stall"))) { // only the typing stall
        benchStall(*program);
        return 0;
    }
    benchKeystrokes(*program, direct, 20 * 1000, QStringLiteral("20 KB"), 30, QString());
    benchKeystrokes(*program, direct, 200 * 1000, QStringLiteral("200 KB"), 30, QStringLiteral("<= 50 ms"));
    // Before the 2 MB page has been in the renderer, whose memory would blur the figure.
    benchMemory(*program, edits);
    benchKeystrokes(*program, direct, 2 * 1000 * 1000, QStringLiteral("2 MB"), 15, QStringLiteral("<= 400 ms"));
    benchStall(*program);
    return 0;
}
