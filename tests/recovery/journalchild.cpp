// Edits a large page every few milliseconds with journaling on, until it is killed. Prints
// "ready" once the page is in, and "journaled <k>" each time a journal with the first k edits is
// complete on disk. Edit k appends journalEdit(k) to journalBase().
// Usage: pagora_journalchild <recovery folder> <megabytes>
#include "base/recovery/journalwriter.h"
#include "gui/editor/codeeditor.h"
#include "gui/recovery/pagejournal.h"
#include "journalcontents.h"

#include <QApplication>
#include <QHash>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[]) {
    if (argc != 3)
        return 2;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    setRecoveryFolderForTesting(QString::fromLocal8Bit(argv[1]));
    JournalTiming::setIntervals(0, 0);

    CodeEditor editor;
    editor.setWholeText(journalBase(std::atoi(argv[2])));
    editor.setModified(false);
    PageJournal journal(&editor, &crashedProject, recoveryFolder());

    QHash<qint64, int> editsAt; // the journal's change count after each of our edits
    int k = 0;
    QObject::connect(&journal, &PageJournal::journaled, &app, [&editsAt](qint64 edits) {
        if (editsAt.contains(edits)) {
            std::printf("journaled %d\n", editsAt.value(edits));
            std::fflush(stdout);
        }
    });
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        const QByteArray bytes = journalEdit(++k).toUtf8();
        editor.SendScintilla(QsciScintilla::SCI_APPENDTEXT, static_cast<unsigned long>(bytes.size()),
                             bytes.constData());
        editsAt.insert(journal.edits(), k);
    });
    timer.start();
    std::puts("ready");
    std::fflush(stdout);
    return app.exec();
}
