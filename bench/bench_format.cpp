// 格式化 and abbreviations in the editor, as the user runs them: a 200 KB page formatted by
// js-beautify in the off-screen browser page (the first time with the page starting, then warm),
// and abbreviations expanded in the editor (first use with the JavaScript engine starting, then
// warm), with the memory each engine takes. Each figure is printed beside its goal.
// Usage: bench_format [--kb 200]
#include "gui/document/pagedocument.h"
#include "gui/editor/codeeditor.h"
#include "gui/shell/startup.h"
#include "gui/typing/abbreviationsession.h"
#include "gui/typing/pageformatter.h"
#include "pagegen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QWebEnginePage>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

double msSince(const QElapsedTimer &t) {
    return t.nsecsElapsed() / 1e6;
}

void row(const QString &what, double value, double goal, const char *unit) {
    std::printf("%-60s %9.3f %s  goal <= %4.0f %s  %s\n", qPrintable(what), value, unit, goal, unit,
                value <= goal ? "ok" : "OVER");
    std::fflush(stdout);
}

long residentKb(const QString &process = QStringLiteral("self")) {
    QFile f(QStringLiteral("/proc/%1/status").arg(process));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Formats `html` and waits for the result; the milliseconds it took, or -1 on failure.
double timeFormat(PageFormatter &formatter, const QString &html, QString *result) {
    bool done = false;
    bool ok = false;
    QElapsedTimer t;
    t.start();
    formatter.format(html, PageFormatter::Options(), &formatter, [&](const Result<QString> &r) {
        done = true;
        ok = r.ok();
        if (ok)
            *result = r.value();
        else
            std::fprintf(stderr, "formatting failed: %s\n", qPrintable(r.error()));
    });
    if (!QTest::qWaitFor([&] { return done; }, 120000))
        return -1;
    const double ms = msSince(t);
    return ok ? ms : -1;
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareProcess();
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // the user's settings are neither read nor changed
    const QStringList arguments = app.arguments();
    const qsizetype kbAt = arguments.indexOf(QStringLiteral("--kb"));
    const int kb = kbAt >= 0 && kbAt + 1 < arguments.size() ? arguments[kbAt + 1].toInt() : 200;

    // Abbreviations in the editor, first, so that the engine starts cold.
    {
        CodeEditor editor;
        AppState state;
        auto *document = new PageDocument(&editor, state);
        AbbreviationSession session(document);
        const QString page = generatePage(qint64(kb) * 1024);
        const long before = residentKb();
        QList<double> warm;
        for (int i = 0; i < 21; ++i) {
            editor.setWholeText(page + QStringLiteral("\r\nform#f>input:text+button{提交}"));
            document->select(document->length(), 0);
            QElapsedTimer t;
            t.start();
            const Status status = session.expandAtCaret();
            const double ms = msSince(t);
            if (!status.ok()) {
                std::fprintf(stderr, "abbreviation failed: %s\n", qPrintable(status.error()));
                return 1;
            }
            if (i > 0) {
                warm.append(ms);
                continue;
            }
            row(QStringLiteral("abbreviation in the editor, first use (engine starts)"), ms, 500, "ms");
            std::printf("%-60s %9ld kB\n", "  memory of the loaded JavaScript engine (QJSEngine)",
                        residentKb() - before);
        }
        std::sort(warm.begin(), warm.end());
        row(QStringLiteral("abbreviation in the editor, warm (median of 20)"), warm[10], 50, "ms");
        std::printf("%-60s %9.3f ms\n", "  worst of the runs", warm.last());
    }

    // The browser engine itself started, as the preview starts it in the program.
    {
        QElapsedTimer t;
        t.start();
        QWebEnginePage other;
        bool loaded = false;
        QObject::connect(&other, &QWebEnginePage::loadFinished, [&] { loaded = true; });
        other.setHtml(QStringLiteral("<p>x</p>"));
        if (!QTest::qWaitFor([&] { return loaded; }, 120000))
            return 1;
        std::printf("%-60s %9.3f ms\n", "browser engine started, as by the preview", msSince(t));
    }

    PageFormatter formatter;
    // Most of a first use is the start of the page's renderer process and the beautifier in it.
    QElapsedTimer sinceStart;
    sinceStart.start();
    QObject::connect(&formatter, &PageFormatter::ready, [&] {
        std::printf("%-60s %9.3f ms\n", "  of which the page started, js-beautify loaded", msSince(sinceStart));
    });
    const QString page = generatePage(qint64(kb) * 1024);
    QString formatted;
    const long before = residentKb();
    const double first = timeFormat(formatter, page, &formatted);
    if (first < 0)
        return 1;
    row(QStringLiteral("formatting a %1 KB page, first use (its page starts)").arg(kb), first, 1000, "ms");
    QList<double> warm;
    for (int i = 0; i < 5; ++i)
        warm.append(timeFormat(formatter, page, &formatted));
    std::sort(warm.begin(), warm.end());
    row(QStringLiteral("formatting a %1 KB page, warm (median of 5)").arg(kb), warm[2], 1000, "ms");
    std::printf("%-60s %9ld kB\n", "  memory of the browser page's renderer (resident)",
                residentKb(QString::number(formatter.rendererProcessId())));
    std::printf("%-60s %9ld kB\n", "  memory added to the program itself", residentKb() - before);
    return 0;
}
