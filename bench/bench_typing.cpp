// The typing aids on a large page: completion and closing tags at a caret in the middle of a
// 10 MB page, abbreviation expansion cold (the JavaScript engine starts) and warm, with the
// memory the engine takes, and the cost of a keystroke in the page editor with every help on
// beside every help off. Each figure is printed beside its goal.
// Usage: bench_typing [--sizes 10,50]
#include "base/typing/closingtags.h"
#include "base/typing/completion.h"
#include "base/typing/editorsettings.h"
#include "gui/editor/codeeditor.h"
#include "gui/typing/abbreviationexpander.h"
#include "pagegen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double msSince(const QElapsedTimer &t) {
    return t.nsecsElapsed() / 1e6;
}

struct Timing {
    double median = 0;
    double worst = 0;
};

// The median and the slowest of n runs, in milliseconds. The machine is shared, so the worst
// run may hold another program's time slice; the median is the figure set beside the goal.
Timing timeOf(int n, const std::function<void()> &run) {
    QList<double> runs;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        runs.append(msSince(t));
    }
    std::sort(runs.begin(), runs.end());
    return {runs[n / 2], runs.last()};
}

void row(const QString &what, double value, double goal, const char *unit) {
    std::printf("%-60s %9.3f %s  goal <= %4.0f %s  %s\n", qPrintable(what), value, unit, goal, unit,
                value <= goal ? "ok" : "OVER");
    std::fflush(stdout);
}

void row(const QString &what, Timing timing, double goal) {
    row(what, timing.median, goal, "ms");
    std::printf("%-60s %9.3f ms\n", "  worst of the runs", timing.worst);
}

long residentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// The page with `inserted` put in the middle (at a line start), and the caret right after it.
std::pair<QString, qsizetype> pageWithCaret(const QString &page, const QString &inserted) {
    const qsizetype middle = page.indexOf(QStringLiteral("\r\n"), page.size() / 2) + 2;
    return {page.left(middle) + inserted + page.mid(middle), middle + inserted.size()};
}

// Keys typed per round: a start tag, text, the end tag's "</" and Enter, so that completion,
// closing tags and indentation all have work to do when on.
const char roundKeys[] = "<div>xy</\r";

// Each keystroke (press and release, with everything the editor does for it) timed in rounds
// typed at lines in the middle of the page; between keys the event loop runs once, as it would
// between a typist's keys, so that the background colouring keeps up as far as it does.
// The times of each key of the round, in the order of roundKeys.
using KeyRuns = std::vector<QList<double>>;

void keystrokes(CodeEditor &editor, int rounds, KeyRuns &runs) {
    runs.resize(std::size(roundKeys) - 1);
    const int middleLine = editor.lines() / 2;
    for (int round = 0; round < rounds; ++round) {
        editor.setCursorPosition(middleLine + round * 3, 0);
        for (size_t k = 0; roundKeys[k]; ++k) {
            QElapsedTimer t;
            t.start();
            if (roundKeys[k] == '\r')
                QTest::keyClick(&editor, Qt::Key_Return);
            else
                QTest::keyClick(&editor, roundKeys[k]);
            runs[k].append(msSince(t));
            QCoreApplication::processEvents();
        }
        if (editor.isListActive())
            editor.cancelList();
    }
}

double medianOf(QList<double> runs) {
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// `size` names the page in the printed rows.
void keystrokeCost(const QString &size, const QString &page) {
    CodeEditor editor;
    editor.resize(1000, 700);
    editor.show();
    editor.setWholeText(page);
    while (!editor.isColoured())
        QCoreApplication::processEvents();
    EditorSettings off;
    for (bool *help : {&off.completion, &off.closeTags, &off.abbreviations, &off.folding, &off.multipleCarets,
                       &off.comments, &off.formatting, &off.caretLine, &off.indentGuides, &off.autoIndent})
        *help = false;
    const EditorSettings on;
    constexpr int rounds = 10;
    // Alternately off and on, so that both see the page at about the same length.
    KeyRuns offRuns;
    KeyRuns onRuns;
    for (int pass = 0; pass < 2; ++pass) {
        editor.applySettings(off);
        keystrokes(editor, rounds, offRuns);
        editor.applySettings(on);
        keystrokes(editor, rounds, onRuns);
    }
    QList<double> allOff;
    QList<double> allOn;
    for (size_t k = 0; roundKeys[k]; ++k) {
        const QString key = roundKeys[k] == '\r' ? QStringLiteral("Enter") : QString(QLatin1Char(roundKeys[k]));
        std::printf("%-60s %9.3f ms on, %.3f ms off\n",
                    qPrintable(QStringLiteral("  key %1 at %2 (median)").arg(key, size)), medianOf(onRuns[k]),
                    medianOf(offRuns[k]));
        allOff += offRuns[k];
        allOn += onRuns[k];
    }
    std::printf("%-60s %9.3f ms\n", qPrintable(QStringLiteral("keystroke at %1, every help off").arg(size)),
                medianOf(allOff));
    std::printf("%-60s %9.3f ms\n", qPrintable(QStringLiteral("keystroke at %1, every help on").arg(size)),
                medianOf(allOn));
    row(QStringLiteral("keystroke at %1, helps on minus off (median)").arg(size), medianOf(allOn) - medianOf(allOff), 2,
        "ms");
}

} // namespace

int main(int argc, char *argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The editor reads its settings when made: the defaults here, not the user's.
    QStandardPaths::setTestModeEnabled(true);
    // Abbreviations first, so that the engine's start is measured cold.
    {
        AbbreviationExpander expander;
        const long before = residentKb();
        QElapsedTimer t;
        t.start();
        const Result<AbbreviationExpansion> first = expander.expand(QStringLiteral("ul>li.item$*3"));
        const double firstMs = msSince(t);
        const long after = residentKb();
        if (!first.ok()) {
            std::fprintf(stderr, "abbreviation failed: %s\n", qPrintable(first.error()));
            return 1;
        }
        row(QStringLiteral("abbreviation, first use (engine starts)"), firstMs, 500, "ms");
        std::printf("%-52s %10ld kB (resident before %ld kB, after %ld kB)\n", "  memory of the loaded engine",
                    after - before, before, after);
        const QStringList abbreviations = {QStringLiteral("form#f>input:text+button{提交}"),
                                           QStringLiteral("table>tr*2>td*3"), QStringLiteral("ul>li.item$*3")};
        for (const QString &abbreviation : abbreviations)
            row(QStringLiteral("abbreviation warm: %1").arg(abbreviation),
                timeOf(20, [&] { (void)expander.expand(abbreviation); }), 50);
        row(QStringLiteral("abbreviation warm, a bad one"),
            timeOf(20, [&] { (void)expander.expand(QStringLiteral("ul>>li")); }), 50);
    }

    // The same keys on a small page: what a keystroke costs whatever the page's size (the list
    // shown, the tag put in).
    keystrokeCost(QStringLiteral("20 KB"), generatePage(20 * 1024));

    QList<int> sizes = pageSizes(app.arguments());
    if (!app.arguments().contains(QStringLiteral("--sizes")))
        sizes = {10};
    (void)HtmlVocabulary::builtIn(); // read once at the first completion; not a keystroke's cost
    for (int mb : sizes) {
        const QString page = generatePage(qint64(mb) * 1024 * 1024);
        struct Case {
            const char *what;
            QString inserted;
        };
        const Case completions[] = {
            {"element name", QStringLiteral("<di")},
            {"attribute name", QStringLiteral("<input type=\"text\" na")},
            {"attribute value", QStringLiteral("<input type=\"ch")},
            {"text (nothing to offer)", QStringLiteral("文字")},
        };
        for (const Case &c : completions) {
            const auto [text, caret] = pageWithCaret(page, c.inserted);
            qsizetype count = 0;
            const Timing ms = timeOf(20, [&, &text = text, caret = caret] {
                count = completionCandidates(completionContext(text, caret)).size();
            });
            row(QStringLiteral("completion at %1 MB, %2 (%3)").arg(mb).arg(c.what).arg(count), ms, 30);
        }
        {
            const auto [text, caret] = pageWithCaret(page, QStringLiteral("<div class=\"x\">"));
            QString inserted;
            const Timing ms =
                timeOf(20, [&, &text = text, caret = caret] { inserted = closingTagAfterTyping(text, caret); });
            row(QStringLiteral("closing tag after '>' at %1 MB (%2)").arg(mb).arg(inserted), ms, 5);
        }
        {
            const auto [text, caret] = pageWithCaret(page, QStringLiteral("<div><p>文字</"));
            QString name;
            const Timing ms =
                timeOf(20, [&, &text = text, caret = caret] { name = innermostOpenElement(text, caret); });
            row(QStringLiteral("closing tag after '</' at %1 MB (%2)").arg(mb).arg(name), ms, 5);
        }
        keystrokeCost(QStringLiteral("%1 MB").arg(mb), page);
    }
    return 0;
}
