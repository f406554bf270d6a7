// Pointing between the side preview and the text on a 200 KB page: a caret move until the
// outline shows over its element, and a Ctrl+click in the preview until its start tag is
// selected, beside the floor of both (a script round trip to the page); then parsing the page
// for its source map at 200 KB and 2 MB, in the background, and what it costs the editor's thread.
// Usage: bench_previewsync
#include "base/app/programfolder.h"
#include "base/preview/sourcemap.h"
#include "gui/document/pagedocument.h"
#include "gui/editor/codeeditor.h"
#include "gui/preview/previewcontroller.h"
#include "gui/preview/previewsync.h"
#include "gui/preview/previewview.h"
#include "gui/shell/mainwindow.h"
#include "gui/shell/program.h"
#include "gui/shell/startup.h"
#include "pagegen.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// Waits until `done` or a minute has passed; the milliseconds since `t` started.
template <typename Done> double waitUntil(const QElapsedTimer &t, Done done) {
    while (!done() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    return t.nsecsElapsed() / 1e6;
}

// Each action is timed from a quiet program, as a user's would be: what the one before set off
// (painting the editor and the page) has been done.
void settle() {
    QTest::qWait(150);
}

struct Figures {
    double median = 0;
    double p95 = 0;
};

Figures figuresOf(QList<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms.at(ms.size() / 2), ms.at(std::min<qsizetype>(ms.size() - 1, (ms.size() * 95 + 99) / 100 - 1))};
}

void print(const char *what, Figures f, Figures floor, const char *goal) {
    std::printf("%-46s %8.1f %8.1f %10.1f %10.1f   %s\n", what, f.median, f.p95, floor.median, floor.p95, goal);
}

} // namespace

int main(int argc, char *argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareProcess();
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // the user's settings are neither read nor changed
    QTemporaryDir dir;
    setProgramFolderForTesting(dir.path());

    Program *program = new Program;
    const std::unique_ptr<MainWindow> owner(program->window()); // the window owns the program
    MainWindow &window = *owner;
    program->setEndProgram([] {});
    program->load();
    window.resize(1400, 900);
    window.show();
    PreviewController *preview = program->previewController();
    PreviewSync *sync = program->previewSync();
    PageDocument *document = program->document();

    const QString page = generatePage(200 * 1000);
    window.editor()->setWholeText(page);
    window.findChild<QAction *>(QStringLiteral("mSidePreview"))->setChecked(true);
    sync->setFollowingCaret(true);
    QElapsedTimer t;
    t.start();
    PreviewView *side = preview->sidePreview();
    // Until the page is there (the update's signal may have come before anyone listened).
    bool shown = false;
    while (side && !shown && t.elapsed() < 120000) {
        bool answered = false;
        side->page()->runJavaScript(QStringLiteral("document.getElementsByTagName('p').length > 100"),
                                    [&](const QVariant &v) { answered = true, shown = v.toBool(); });
        QElapsedTimer asked;
        asked.start();
        waitUntil(asked, [&] { return answered; });
    }
    if (!shown) {
        std::printf("the side preview did not show the page\n");
        return 1;
    }

    // The floor: a script round trip to the page in the program's own world.
    QList<double> floor;
    for (int i = 0; i < 40; ++i) {
        bool answered = false;
        settle();
        t.start();
        side->page()->runJavaScript(QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
                                    [&answered](const QVariant &) { answered = true; });
        floor << waitUntil(t, [&] { return answered; });
    }
    const Figures floorFigures = figuresOf(floor);
    // The page's own part of a caret move: scrolling an element far away into view and measuring it.
    QList<double> scrolled;
    for (int i = 0; i < 41; ++i) {
        bool answered = false;
        settle();
        t.start();
        side->page()->runJavaScript(QStringLiteral("(function(){var ps=document.getElementsByTagName('p');"
                                                   "var e=ps[Math.floor((ps.length-1)*((%1*17)%41)/40)];"
                                                   "e.scrollIntoView({block:'center'});"
                                                   "return e.getBoundingClientRect().top;})()")
                                        .arg(i),
                                    QWebEngineScript::ApplicationWorld,
                                    [&answered](const QVariant &) { answered = true; });
        scrolled << waitUntil(t, [&] { return answered; });
    }
    const Figures scrollFigures = figuresOf(scrolled);

    // Caret moves to paragraphs spread over the page, most of them off screen.
    QList<int> targets;
    for (qsizetype at = page.indexOf(QLatin1String("<p>")); at >= 0; at = page.indexOf(QLatin1String("<p>"), at + 1))
        targets << int(at + 4);
    QSignalSpy outlined(sync, &PreviewSync::outlineUpdated);
    document->select(targets.first(), 0); // the map of the text is made once, before measuring
    t.start();
    waitUntil(t, [&] { return !outlined.isEmpty(); });
    QList<double> caret;
    QList<double> settled; // until the editor says the caret has moved
    double settledAt = -1;
    QObject::connect(document, &PageDocument::caretUpdated, [&] {
        if (settledAt < 0)
            settledAt = t.nsecsElapsed() / 1e6;
    });
    const int moves = 41;
    for (int i = 0; i < moves; ++i) {
        settle();
        outlined.clear();
        settledAt = -1;
        t.start();
        document->select(targets.at(int(qint64(targets.size() - 1) * ((i * 17) % moves) / (moves - 1))), 0);
        caret << waitUntil(t, [&] { return !outlined.isEmpty() && sync->outline()->isVisible(); });
        settled << settledAt;
    }

    // Ctrl+clicks at places down the view.
    QWidget *target = side->focusProxy();
    QSignalSpy selected(sync, &PreviewSync::startTagSelected);
    QList<double> click;
    for (int i = 0; i < 40; ++i) {
        settle();
        selected.clear();
        const QPoint at(30 + (i % 5) * 40, 20 + (i * 37) % qMax(1, target->height() - 40));
        t.start();
        QTest::mouseClick(target, Qt::LeftButton, Qt::ControlModifier, at);
        click << waitUntil(t, [&] { return !selected.isEmpty(); });
    }

    std::printf("%-46s %8s %8s %10s %10s   %s\n", "what (200 KB page)", "median", "p95", "floor med", "floor p95",
                "goal");
    print("caret move to outline shown, ms", figuresOf(caret), floorFigures, "<= 30 ms");
    print("Ctrl+click to start tag selected, ms", figuresOf(click), floorFigures, "<= 30 ms");
    std::printf("(floor: an empty script round trip to the page)\n");
    print("  floor of a move off screen: scroll and measure", scrollFigures, floorFigures, "-");
    const Figures settledFigures = figuresOf(settled);
    std::printf("%-46s %8.1f %8.1f   (part of the caret move above)\n\n",
                "  of which the editor settling the caret, ms", settledFigures.median, settledFigures.p95);

    // The map is made beside the editor: its thread only copies the text.
    std::printf("%-46s %8s %8s   %s\n", "source map", "200 KB", "2 MB", "where");
    const QString big = generatePage(2000 * 1000);
    double parse[2] = {};
    double copy[2] = {};
    const QString *pages[2] = {&page, &big};
    for (int s = 0; s < 2; ++s) {
        window.editor()->setWholeText(*pages[s]);
        QList<double> parses;
        QList<double> copies;
        for (int i = 0; i < 5; ++i) {
            t.start();
            const QString text = document->text();
            copies << t.nsecsElapsed() / 1e6;
            t.start();
            const SourceMap map = SourceMap::parse(text);
            parses << t.nsecsElapsed() / 1e6;
            if (map.elementCount() == 0)
                return 1;
        }
        parse[s] = figuresOf(parses).median;
        copy[s] = figuresOf(copies).median;
    }
    std::printf("%-46s %8.1f %8.1f   %s\n", "parse, ms (median)", parse[0], parse[1], "background thread");
    std::printf("%-46s %8.1f %8.1f   %s\n", "copy of the text, ms (median)", copy[0], copy[1],
                "editor's thread, once per pause in typing");
    return 0;
}
