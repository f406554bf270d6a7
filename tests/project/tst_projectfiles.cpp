/*
 * Tests the ProjectFiles conversions and the free functions wrapPage and documentBytes on byte
 * arrays in memory. projectFileBytes and pageFileBytes make the bytes written to disk, and
 * readProjectFile and readPageFile turn bytes back into a record or page text. The data-driven
 * rows pin how line ends, empty lines, encodings and bytes that are not a project file are
 * handled. Each *_data slot builds rows that the slot of the same name reads with QFETCH.
 */
#include "base/project/projectfiles.h"
#include "base/project/wrappage.h"
#include "support/basetestmain.h"

using ProjectFiles::ProjectRecord;

namespace {
// The default title of a new project; newProjectGbk holds the encoded bytes the tests expect for
// it in a project file.
const QString newProject = QStringLiteral("新工程");
const QByteArray newProjectGbk = QByteArray::fromHex("d0c2b9a4b3cc");
} // namespace

class TestProjectFiles : public QObject {
    Q_OBJECT
private slots:
    void projectFileBytes();
    void readsProjectFile_data();
    void readsProjectFile();
    void refusesWhatIsNoProjectFile_data();
    void refusesWhatIsNoProjectFile();
    void projectRoundTrip_data();
    void projectRoundTrip();
    void readsPageFile_data();
    void readsPageFile();
    void wrapPage();
    void documentBytes_data();
    void documentBytes();
};

// A project file is the title, the charset and the page path, each followed by CR LF, with
// non-ASCII text encoded as in the expected bytes. pageFileBytes encodes the page text the same
// way, keeps a lone CR inside it unchanged and appends one CR LF.
void TestProjectFiles::projectFileBytes() {
    QCOMPARE(ProjectFiles::projectFileBytes({newProject, QStringLiteral("GB2312"), QStringLiteral("C:\\网站\\a.pgw")}),
             newProjectGbk + "\r\nGB2312\r\nC:\\" + QByteArray::fromHex("cdf8d5be") + "\\a.pgw\r\n");
    QCOMPARE(ProjectFiles::pageFileBytes(QStringLiteral("<p>中文</p>\r\n\rx")),
             QByteArray("<p>\xd6\xd0\xce\xc4</p>\r\n\rx\r\n"));
    // An empty page still gets its CR LF, so a written page is never zero bytes long.
    QCOMPARE(ProjectFiles::pageFileBytes(QString()), QByteArray("\r\n"));
}

// Each row pins one splitting rule of readProjectFile: CR LF or a lone CR ends a record, a lone LF
// stays inside it, empty records before the first text are dropped but later ones count, the last
// record needs no line end, and records after the third are ignored. For example "t\r\n\r\np\r\n"
// gives title t, an empty charset and page path p.
void TestProjectFiles::readsProjectFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("pagePath");
    QTest::newRow("as written") << newProjectGbk + "\r\nGB2312\r\n/p/a.pgw\r\n"
                                << newProject << "GB2312"
                                << "/p/a.pgw";
    QTest::newRow("records after the third ignored") << QByteArray("t\r\nUTF-8\r\np\r\nmore\r\nand more\r\n") << "t"
                                                     << "UTF-8"
                                                     << "p";
    QTest::newRow("last record without line end") << QByteArray("t\r\nc\r\np") << "t"
                                                  << "c"
                                                  << "p";
    QTest::newRow("empty lines at the start vanish") << QByteArray("\r\n\r\nt\r\nc\r\np\r\n") << "t"
                                                     << "c"
                                                     << "p";
    QTest::newRow("empty record further down kept") << QByteArray("t\r\n\r\np\r\n") << "t"
                                                    << ""
                                                    << "p";
    QTest::newRow("lone CR ends a record") << QByteArray("t\rc\rp\r") << "t"
                                           << "c"
                                           << "p";
    QTest::newRow("lone LF stays in the record") << QByteArray("t\nu\r\nc\r\np\r\n") << "t\nu"
                                                 << "c"
                                                 << "p";
    // The title must come back ending in €, as the row name says for code page 936, although the
    // charset record reads GB2312.
    QTest::newRow("code page 936 with its euro byte")
        << QByteArray::fromHex("d6d0cec480") + "\r\nGB2312\r\nD:\\" + QByteArray::fromHex("d2b3c3e6") + ".pgw\r\n"
        << QStringLiteral("中文€") << "GB2312" << QStringLiteral("D:\\页面.pgw");
}

void TestProjectFiles::readsProjectFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, title);
    QFETCH(QString, charset);
    QFETCH(QString, pagePath);
    const Result<ProjectRecord> read = ProjectFiles::readProjectFile(bytes);
    QVERIFY2(read.ok(), qPrintable(read.error()));
    QCOMPARE(read.error(), QString());
    QCOMPARE(read.value().title, title);
    QCOMPARE(read.value().charset, charset);
    QCOMPARE(read.value().pagePath, pagePath);
}

// reasonPart is a piece the error text must contain. Fewer than three records are refused with
// their count, taken after leading empty lines are dropped: four bare CR LF pairs give 0 条记录, and
// an HTML page ending in a lone LF is one record. Bytes that are not text get 无法识别 instead of a
// count.
void TestProjectFiles::refusesWhatIsNoProjectFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reasonPart");
    QTest::newRow("empty file") << QByteArray() << "0 条记录";
    QTest::newRow("only line ends") << QByteArray("\r\n\r\n\r\n\r\n") << "0 条记录";
    QTest::newRow("two records") << QByteArray("t\r\nGB2312\r\n") << "2 条记录";
    QTest::newRow("an html page of one line") << QByteArray("<html><body>x</body></html>\n") << "1 条记录";
    QTest::newRow("binary bytes") << QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200ff") << "无法识别";
}

void TestProjectFiles::refusesWhatIsNoProjectFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reasonPart);
    const Result<ProjectRecord> read = ProjectFiles::readProjectFile(bytes);
    QVERIFY(!read.ok());
    QVERIFY2(read.error().contains(reasonPart), qPrintable(read.error()));
}

void TestProjectFiles::projectRoundTrip_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("pagePath");
    QTest::newRow("chinese") << QStringLiteral("我的网站") << QStringLiteral("/home/用户/站点.pgw");
    QTest::newRow("outside code page 936") << QStringLiteral("Café €5 😀 \U00020000") << QStringLiteral("/tmp/é/ÿ😀.pgw");
    QTest::newRow("one space") << QStringLiteral(" ") << QStringLiteral("/a b/c d.pgw");
}

// Writing with charset UTF-8 and reading back must give every field unchanged, including
// characters outside code page 936 and a title of one space, which must not be dropped like an
// empty leading record.
void TestProjectFiles::projectRoundTrip() {
    QFETCH(QString, title);
    QFETCH(QString, pagePath);
    const ProjectRecord written{title, QStringLiteral("UTF-8"), pagePath};
    const Result<ProjectRecord> read = ProjectFiles::readProjectFile(ProjectFiles::projectFileBytes(written));
    QVERIFY(read.ok());
    QCOMPARE(read.value().title, title);
    QCOMPARE(read.value().charset, QStringLiteral("UTF-8"));
    QCOMPARE(read.value().pagePath, pagePath);
}

// text is what the editor receives: empty lines before the first text are dropped, the final line
// end is removed, a lone CR becomes CR LF while a lone LF stays, and a byte that cannot be decoded
// becomes U+FFFD and sets hadErrors.
void TestProjectFiles::readsPageFile_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hadErrors");
    QTest::newRow("as written") << QByteArray("<p>a</p>\r\n<p>b</p>\r\n") << "<p>a</p>\r\n<p>b</p>" << false;
    QTest::newRow("empty lines at the start vanish, later ones stay")
        << QByteArray("\r\n\r\n<p>a</p>\r\n\r\n\r\n<p>b</p>\r\n") << "<p>a</p>\r\n\r\n\r\n<p>b</p>" << false;
    QTest::newRow("lone CR becomes CR LF, lone LF stays") << QByteArray("a\rb\nc\r\n") << "a\r\nb\nc" << false;
    // The bytes hold x--> ended by a lone CR, then an empty record ended by CR LF; joining the two
    // with CR LF gives x--> followed by one CR LF.
    QTest::newRow("start text saved and read back") << QByteArray("x-->\r\r\n") << "x-->\r\n" << false;
    QTest::newRow("empty file") << QByteArray() << "" << false;
    QTest::newRow("code page 936") << QByteArray::fromHex("bcdbb8f1a3ba31303080") << QStringLiteral("价格：100€")
                                   << false;
    QTest::newRow("invalid bytes") << QByteArray("a\xff"
                                                 "b")
                                   << QStringLiteral("a\uFFFDb") << true;
}

void TestProjectFiles::readsPageFile() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, hadErrors);
    const ProjectFiles::PageReadResult read = ProjectFiles::readPageFile(bytes);
    QCOMPARE(read.text, text);
    QCOMPARE(read.hadErrors, hadErrors);
}

// The page is built from lines joined by lone CR: <html>, the meta line naming the charset, the
// title line, then the text and one more CR before </html>, so an empty text leaves two CRs in a
// row.
void TestProjectFiles::wrapPage() {
    QCOMPARE(::wrapPage(newProject, QStringLiteral("GB2312"), QString()),
             QStringLiteral("<html>\r<meta http-equiv=Content-Type content=text/html;charset=GB2312>\r"
                            "<title>新工程</title>\r\r</html>"));
    // Nothing is escaped: the title and the text go in as they are.
    QCOMPARE(::wrapPage(QStringLiteral("a</title>&"), QStringLiteral("UTF-8"), QStringLiteral("<b>x</b>\r\n")),
             QStringLiteral("<html>\r<meta http-equiv=Content-Type content=text/html;charset=UTF-8>\r"
                            "<title>a</title>&</title>\r<b>x</b>\r\n\r</html>"));
}

// Only a charset named UTF-8, in any letter case, gives UTF-8 bytes; every other name, the empty
// one included, gives the bytes in gb. Both end in the CR LF that documentBytes appends.
void TestProjectFiles::documentBytes_data() {
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray utf8 = QStringLiteral("中文€").toUtf8() + "\r\n";
    const QByteArray gb = QByteArray::fromHex("d6d0cec4a2e3") + "\r\n";
    QTest::newRow("UTF-8") << "UTF-8" << utf8;
    QTest::newRow("utf-8, other letter case") << "utf-8" << utf8;
    QTest::newRow("GB2312") << "GB2312" << gb;
    QTest::newRow("any other name") << "ISO-8859-1" << gb;
    QTest::newRow("empty") << "" << gb;
}

void TestProjectFiles::documentBytes() {
    QFETCH(QString, charset);
    QFETCH(QByteArray, bytes);
    QCOMPARE(::documentBytes(QStringLiteral("中文€"), charset), bytes);
}

PAGORA_BASE_TEST_MAIN(TestProjectFiles)
#include "tst_projectfiles.moc"
