#include "base/app/appstate.h"
#include "base/app/programfolder.h"
#include "base/app/textcodec.h"
#include "base/library/statementstore.h"
#include "base/project/projectfiles.h"
#include "gui/editor/codeeditor.h"
#include "gui/library/librarycontroller.h"
#include "gui/library/statementwindow.h"
#include "support/mainwindowfixture.h"
#include "support/testfiles.h"
#include "support/testmain.h"

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <memory>

// Inputs far from the usual: huge pages, files that are not text, a statement file longer than
// the list can hold. Nothing may crash, and whatever is saved again must be what was read.
namespace {

// A byte array of a whole literal, zero bytes included.
template <size_t N> QByteArray literal(const char (&bytes)[N]) {
    return QByteArray(bytes, qsizetype(N - 1));
}

// Compares large byte arrays without printing them.
#define COMPARE_BYTES(actual, expected)                                                                                \
    do {                                                                                                               \
        const QByteArray a_ = (actual);                                                                                \
        const QByteArray e_ = (expected);                                                                              \
        QCOMPARE(a_.size(), e_.size());                                                                                \
        QVERIFY2(a_ == e_, "the bytes differ");                                                                        \
    } while (false)

} // namespace

class TestLargeInputs : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pageOfOneHugeLineOpensAndSavesBack();
    void binaryPageKeepsEveryByteItCanRead_data();
    void binaryPageKeepsEveryByteItCanRead();
    void statementFileLongerThanTheList();

private:
    QString path(const QString &name) const { return m_fx.path(name); }
    // Writes the page and a project file naming it, opens the project and saves it to the same files.
    void openAndSaveBack(const QByteArray &page, bool unreadableBytes);

    MainWindowFixture m_fx;
};

void TestLargeInputs::init() {
    MainWindowSetup setup;
    setup.show = false;
    m_fx.setUp(setup);
}

void TestLargeInputs::cleanup() {
    m_fx.tearDown();
}

void TestLargeInputs::openAndSaveBack(const QByteArray &page, bool unreadableBytes) {
    const QString pgj = path(QStringLiteral("big.pgj"));
    const QString pgw = path(QStringLiteral("big.pgw"));
    const QByteArray project =
        ProjectFiles::projectFileBytes({QStringLiteral("大页面"), QStringLiteral("GB2312"), pgw});
    QVERIFY(writeFile(pgw, page));
    QVERIFY(writeFile(pgj, project));

    m_fx.prompts().expectOpen(QStringLiteral("saveproject"), pgj);
    m_fx.trigger(QStringLiteral("mOpenProject"));
    QCOMPARE(m_fx.prompts().shown().size(), unreadableBytes ? 2 : 1);
    if (unreadableBytes) {
        // The user is told that some bytes could not be read and how they would be saved.
        const ScriptedPrompts::Shown told = m_fx.prompts().shown().last();
        QCOMPARE(told.style, int(Prompts::Exclamation));
        QVERIFY2(told.text.contains(pgw) && told.text.contains(QChar(0xFFFD)), qPrintable(told.text));
        m_fx.prompts().clear();
    }
    QCOMPARE(m_fx.state().pjtitle(), QStringLiteral("大页面"));
    QVERIFY(!m_fx.editor()->isModified());

    // Open leaves ars as it was (false here), so Save asks for both files again.
    m_fx.prompts().expectSave(QStringLiteral("saveproject"), pgj).expectSave(QStringLiteral("savepgw"), pgw);
    m_fx.trigger(QStringLiteral("mSaveProject1"));
    COMPARE_BYTES(readFile(pgj), project);
}

void TestLargeInputs::pageOfOneHugeLineOpensAndSavesBack() {
    // One line of 20 MB: Chinese, the euro sign, a character outside the legacy code page.
    const QString piece = QStringLiteral("<p>中文€ abc \U00020000</p>");
    const QString line = piece.repeated(20 * 1024 * 1024 / TextCodec::encode(piece).size());
    const QByteArray page = TextCodec::record(line);
    QVERIFY(page.size() >= 20 * 1000 * 1000);

    openAndSaveBack(page, false);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_fx.editor()->lines(), 1);
    QCOMPARE(m_fx.editor()->wholeText().size(), line.size());
    COMPARE_BYTES(readFile(path(QStringLiteral("big.pgw"))), page);
}

void TestLargeInputs::binaryPageKeepsEveryByteItCanRead_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::newRow("picture") << QByteArray::fromHex("89504e470d0a1a0a0000000d4948445208060000001f15c4890000000a") +
                                    literal("IDAT\x78\x9c\x63\x00\x01\x00\x00\x05\x00\x01\r\n");
    QTest::newRow("zero bytes inside text") << literal("<p>a\0b</p>\r\n\0\0<p>\xd6\xd0</p>\r\n");
    QByteArray everyByte;
    for (int i = 0; i < 256; ++i)
        everyByte += char(i);
    QTest::newRow("every byte value") << everyByte.repeated(64);
}

void TestLargeInputs::binaryPageKeepsEveryByteItCanRead() {
    QFETCH(QByteArray, page);
    const ProjectFiles::PageReadResult read = ProjectFiles::readPageFile(page);
    openAndSaveBack(page, read.hadErrors);
    if (QTest::currentTestFailed())
        return;
    // The editor holds all of it, zero bytes too; saving writes what the user was shown, with
    // replacement characters only where bytes could not be read.
    QCOMPARE(m_fx.editor()->wholeText(), read.text);
    COMPARE_BYTES(readFile(path(QStringLiteral("big.pgw"))), ProjectFiles::pageFileBytes(read.text));
}

void TestLargeInputs::statementFileLongerThanTheList() {
    // 40,000 lines of every kind a statement can be: empty, blanks, Chinese with the euro sign,
    // a lone line feed inside, a character outside the legacy code page.
    QStringList all;
    for (int i = 0; i < 40000; ++i) {
        switch (i % 5) {
        case 0:
            all << QStringLiteral("<input name=s%1>").arg(i);
            break;
        case 1:
            all << QString();
            break;
        case 2:
            all << QStringLiteral("   ");
            break;
        case 3:
            all << QStringLiteral("中文€%1\n续").arg(i);
            break;
        default:
            all << QStringLiteral("\U00020000 %1").arg(i);
            break;
        }
    }
    const QByteArray bytes = StatementStore::serialize(all);
    QVERIFY(writeFile(favDatPath(), bytes));

    m_fx.trigger(QStringLiteral("mYJ"));
    QPointer<StatementWindow> library = m_fx.program()->libraryController()->libraryWindow();
    QVERIFY(library);
    QListWidget *list = library->list();
    QCOMPARE(list->count(), StatementStore::maxStatements);
    for (int i : {0, 1, 2, 3, 4, StatementStore::maxStatements - 1})
        QCOMPARE(list->item(i)->text(), all.at(i));
    // The user hears that not every line is shown.
    QCOMPARE(m_fx.prompts().shown().size(), 1);
    QCOMPARE(m_fx.prompts().shown().last().style, int(Prompts::Exclamation));
    QVERIFY(m_fx.prompts().shown().last().text.contains(QStringLiteral("32767")));
    m_fx.prompts().clear();

    library->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
    QTRY_VERIFY(!library);
    COMPARE_BYTES(readFile(favDatPath()), bytes);
}

PAGORA_TEST_MAIN(TestLargeInputs)
#include "tst_largeinputs.moc"
