/*
 * Checks TextCodec, which converts between QString and the multibyte encoding that the rows
 * compare with 936, along with its line splitting and joining. Fixed byte tables pin what encode
 * writes and require decode to round-trip them without errors; the legacy rows cover bytes that
 * decode accepts but encode never writes. The line rules end a line only at CR LF or at a lone CR,
 * while a lone LF stays inside a line. The piece tests set the internal piece size through
 * TextCodec::Testing to every value from one byte upward. They demand the same text, error flag
 * and joined output as a single pass, including through readJoined over a QBuffer.
 */
#include "base/app/result.h"
#include "base/app/textcodec.h"
#include "support/basetestmain.h"

#include <QBuffer>

class TestTextCodec : public QObject {
    Q_OBJECT
private slots:
    void encodesExactBytes_data();
    void encodesExactBytes();
    void decodesLegacyBytes_data();
    void decodesLegacyBytes();
    void reportsInvalidBytes();
    void splitsLines_data();
    void splitsLines();
    void joinsLines_data();
    void joinsLines();
    void recordEndsInCrLf();
    void piecesGiveTheSameResult_data();
    void piecesGiveTheSameResult();
    void hugeInputConverts();
};

namespace {
// Restores the normal piece size however the test ends.
struct PieceSize {
    explicit PieceSize(qsizetype size) { TextCodec::Testing::setPieceSize(size); }
    ~PieceSize() { TextCodec::Testing::setPieceSize(0); }
    // Copying is deleted so that exactly one guard resets the size, exactly once, at scope end.
    PieceSize(const PieceSize &) = delete;
    PieceSize &operator=(const PieceSize &) = delete;
};
} // namespace

void TestTextCodec::encodesExactBytes_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("a<b>") << QByteArray("a<b>");
    QTest::newRow("chinese, same as 936") << QStringLiteral("中文网页") << QByteArray::fromHex("d6d0cec4cdf8d2b3");
    QTest::newRow("line ends kept") << QStringLiteral("a\rb\r\nc\n") << QByteArray("a\rb\r\nc\n");
    QTest::newRow("euro sign") << QStringLiteral("€") << QByteArray::fromHex("a2e3");
    QTest::newRow("outside 936: four bytes") << QStringLiteral("\u20AC\u00FF") << QByteArray::fromHex("a2e381308b37");
    QTest::newRow("non-BMP") << QString::fromUcs4(U"\U00020000") << QByteArray::fromHex("95328236");
    // U+FEFF in the middle of the text is encoded like any other character rather than being
    // stripped as a byte-order mark.
    QTest::newRow("byte-order mark kept") << QStringLiteral("a\uFEFFb") << QByteArray::fromHex("6184319533") + "b";
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestTextCodec::encodesExactBytes() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(TextCodec::encode(text), bytes);
    // Every encode row must also decode back exactly with no error flag, so this table doubles as
    // a round-trip check.
    const TextCodec::Decoded back = TextCodec::decode(bytes);
    QCOMPARE(back.text, text);
    QVERIFY(!back.hadErrors);
}

void TestTextCodec::decodesLegacyBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // These rows hold bytes that encode never writes (compare the euro sign row), so they are
    // checked in the decode direction only.
    QTest::newRow("936 euro byte") << QByteArray::fromHex("80") << QStringLiteral("€");
    QTest::newRow("euro between chinese") << QByteArray::fromHex("d6d080cec4") << QStringLiteral("中€文");
    // 0x80 stands for the euro sign only as a lead byte; after a lead byte it is the second byte
    // of a two-byte character.
    QTest::newRow("0x80 as a trail byte is no euro") << QByteArray::fromHex("8180") << QStringLiteral("\u4E90");
    // After a four-byte character the decoder must be back at a lead byte, so the final 0x80 is
    // again the euro sign.
    QTest::newRow("euro after a four-byte char")
        << QByteArray::fromHex("9532823680") << QString::fromUcs4(U"\U00020000\u20AC");
}

void TestTextCodec::decodesLegacyBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    const TextCodec::Decoded decoded = TextCodec::decode(bytes);
    QCOMPARE(decoded.text, text);
    QVERIFY(!decoded.hadErrors);
}

void TestTextCodec::reportsInvalidBytes() {
    // An invalid byte between two ASCII letters sets hadErrors and becomes U+FFFD, while the
    // preceding 'a' still decodes normally.
    const TextCodec::Decoded decoded = TextCodec::decode(QByteArray::fromHex("61ff62"));
    QVERIFY(decoded.hadErrors);
    QVERIFY(decoded.text.startsWith(u'a'));
    QVERIFY(decoded.text.contains(QChar(0xFFFD)));
    // A lead byte cut off at the end of the file is an error too, not silently dropped.
    QVERIFY(TextCodec::decode(QByteArray::fromHex("61d6")).hadErrors);
}

void TestTextCodec::splitsLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty") << QString() << QStringList();
    QTest::newRow("no line end") << QStringLiteral("a") << QStringList{"a"};
    // A final line end adds no empty line: "a\r\nb\r\n" gives two lines, not three.
    QTest::newRow("CR LF") << QStringLiteral("a\r\nb\r\n") << QStringList{"a", "b"};
    QTest::newRow("lone CR") << QStringLiteral("a\rb") << QStringList{"a", "b"};
    QTest::newRow("lone LF stays") << QStringLiteral("a\nb\r\n") << QStringList{"a\nb"};
    QTest::newRow("empty lines") << QStringLiteral("\r\na\r\n\r\nb") << QStringList{"", "a", "", "b"};
    // The lone CR ends "a", and the CR LF that follows ends an empty line, so there are two
    // entries.
    QTest::newRow("CR then CR LF") << QStringLiteral("a\r\r\n") << QStringList{"a", ""};
    QTest::newRow("only a line end") << QStringLiteral("\r\n") << QStringList{""};
}

void TestTextCodec::splitsLines() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(TextCodec::splitLines(text), lines);
}

void TestTextCodec::joinsLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("joined");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("record") << QStringLiteral("abc\r\n") << QStringLiteral("abc");
    // splitLines gives {"", "", "a", "", "b"}; the two leading empty lines are dropped and the
    // rest are joined with CR LF, with no line end after the last line.
    QTest::newRow("leading empty lines vanish")
        << QStringLiteral("\r\n\r\na\r\n\r\nb\r\n") << QStringLiteral("a\r\n\r\nb");
    QTest::newRow("lone CR becomes CR LF") << QStringLiteral("a\rb\r") << QStringLiteral("a\r\nb");
    QTest::newRow("lone LF stays") << QStringLiteral("a\nb") << QStringLiteral("a\nb");
    // Lines {"a", ""} joined with CR LF give "a\r\n", so a trailing empty line survives as one
    // line end.
    QTest::newRow("trailing empty line kept") << QStringLiteral("a\r\n\r\n") << QStringLiteral("a\r\n");
    QTest::newRow("only empty lines") << QStringLiteral("\r\n\r\r\n") << QString();
    // Split gives {"a", "", "", "\nb"}: the first CR LF ends "a", the lone CR and the next CR LF
    // each end an empty line, and the final lone CR ends "\nb".
    QTest::newRow("many empty lines in the middle")
        << QStringLiteral("a\r\n\r\r\n\nb\r") << QStringLiteral("a\r\n\r\n\r\n\nb");
    QTest::newRow("euro and four-byte chars") << QStringLiteral("€\r\n\u00FF\r") << QStringLiteral("€\r\n\u00FF");
    QTest::newRow("chinese and non-BMP") << QStringLiteral("中\r\n\U00020000") << QStringLiteral("中\r\n\U00020000");
}

void TestTextCodec::joinsLines() {
    QFETCH(QString, text);
    QFETCH(QString, joined);
    QCOMPARE(TextCodec::joinedText(text), joined);
    // The one-pass joinedText and the two-pass splitLines then joinLines path must agree on every
    // row.
    QCOMPARE(TextCodec::joinLines(TextCodec::splitLines(text)), joined);

    // The streaming joiner gives the same text however the bytes are cut.
    const QByteArray bytes = TextCodec::encode(text);
    // Pieces of 1 and 3 bytes cut multibyte characters and CR LF pairs apart; size + 1 feeds
    // everything in one piece, and when the input is empty no piece is fed at all.
    for (qsizetype step : {qsizetype(1), qsizetype(3), bytes.size() + 1}) {
        QString streamed;
        TextCodec::LineJoiner joiner([&](QStringView piece) { streamed += piece; });
        for (qsizetype i = 0; i < bytes.size(); i += step)
            joiner.feed(QByteArrayView(bytes).sliced(i, qMin(step, bytes.size() - i)));
        // Without finish() the joiner is never told that the input has ended before the comparison
        // runs.
        joiner.finish();
        QCOMPARE(streamed, joined);
        QVERIFY(!joiner.hadErrors());
    }
    QBuffer device;
    device.setData(bytes);
    QVERIFY(device.open(QIODevice::ReadOnly));
    QString read;
    const Result<TextCodec::StreamRead> result =
        TextCodec::readJoined(device, [&](QStringView piece) { read += piece; });
    QVERIFY(result.ok());
    QCOMPARE(read, joined);
}

void TestTextCodec::recordEndsInCrLf() {
    QCOMPARE(TextCodec::record(QStringLiteral("新工程")), QByteArray::fromHex("d0c2b9a4b3cc0d0a"));
    // record appends CR LF after the encoded text, so empty text gives only the line end.
    QCOMPARE(TextCodec::record(QString()), QByteArray("\r\n"));
}

void TestTextCodec::piecesGiveTheSameResult_data() {
    QTest::addColumn<QByteArray>("bytes");
    // ASCII lets the cut be found by looking back; without it the characters are walked.
    QTest::newRow("mixed page with 936 euro byte")
        << TextCodec::encode(QStringLiteral("<p>中文€\U00020000</p>\r\n\uFEFF价\r\n\u00FF😀x")) + "\x80" +
               TextCodec::encode(QStringLiteral("文\r\n"));
    QTest::newRow("no ASCII at all") << TextCodec::encode(QStringLiteral("中文€\U00020000😀\u00FF价")) + "\x80" +
                                            TextCodec::encode(QStringLiteral("网页\U00020001"));
    // Invalid bytes must be replaced, and the error flag set, in the same way whatever the piece
    // size.
    QTest::newRow("invalid bytes") << QByteArray::fromHex("d6d0ff61813082d6");
}

void TestTextCodec::piecesGiveTheSameResult() {
    QFETCH(QByteArray, bytes);
    // The reference results are computed at the normal piece size, before any PieceSize guard is
    // in place.
    const TextCodec::Decoded whole = TextCodec::decode(bytes);
    const QByteArray wholeBack = TextCodec::encode(whole.text);
    const QString wholeJoined = TextCodec::joinedText(whole.text);
    // Sizes run from 1 to one past the input length, so every cut position is tried, and the last
    // size fits the whole input in one piece.
    for (qsizetype size = 1; size <= bytes.size() + 1; ++size) {
        // The guard is destroyed at the end of each iteration, restoring the normal size before
        // the next one.
        PieceSize piece(size);
        const TextCodec::Decoded decoded = TextCodec::decode(bytes);
        QCOMPARE(decoded.text, whole.text);
        QCOMPARE(decoded.hadErrors, whole.hadErrors);
        QVERIFY(!decoded.failed);
        // Compared with the re-encoding of the decoded text rather than with the input, so the
        // invalid-bytes row is covered as well.
        const Result<QByteArray> encoded = TextCodec::tryEncode(whole.text);
        QVERIFY(encoded.ok());
        QCOMPARE(encoded.value(), wholeBack);

        QBuffer device;
        device.setData(bytes);
        QVERIFY(device.open(QIODevice::ReadOnly));
        QString read;
        const Result<TextCodec::StreamRead> result =
            TextCodec::readJoined(device, [&](QStringView text) { read += text; });
        QVERIFY(result.ok());
        QCOMPARE(read, wholeJoined);
        QCOMPARE(result.value().hadErrors, whole.hadErrors);
    }
}

void TestTextCodec::hugeInputConverts() {
    // Needs several GiB of memory, so it runs only when asked for.
    if (qEnvironmentVariableIsEmpty("PAGORA_HUGE_TESTS"))
        QSKIP("set PAGORA_HUGE_TESTS=1 to convert 600 MiB");
    // 600 << 20 bytes, 600 MiB, all 'a'.
    QByteArray bytes(qsizetype(600) << 20, 'a');
    bytes.replace(0, 6, TextCodec::encode(QStringLiteral("中文€")));
    TextCodec::Decoded decoded = TextCodec::decode(bytes);
    // The input is freed before encoding back, so both large buffers are not alive together with
    // the text.
    bytes.clear();
    QVERIFY(!decoded.failed && !decoded.hadErrors);
    // The six bytes at the front decode to three characters, so the text is three units shorter
    // than the byte count.
    QCOMPARE(decoded.text.size(), (qsizetype(600) << 20) - 3);
    QVERIFY(decoded.text.startsWith(QStringLiteral("中文€a")));
    const Result<QByteArray> back = TextCodec::tryEncode(decoded.text);
    QVERIFY(back.ok());
    QCOMPARE(back.value().size(), qsizetype(600) << 20);
}

PAGORA_BASE_TEST_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
