#include "base/app/appstate.h"
#include "base/dialogs/registry.h"
#include "base/dialogs/sysinfotoolregistry.h"
#include "gui/dialogs/startsysinfo.h"
#include "memoryregistry.h"
#include "support/recordinglauncher.h"
#include "support/scriptedprompts.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Starts only what exists, as the system would; records every attempt.
class SimulatedLauncher : public RecordingLauncher {
public:
    bool startProgram(const QString &program, const QStringList &arguments) override {
        RecordingLauncher::startProgram(program, arguments);
        return QFileInfo(program).isFile();
    }
};

QByteArray utf16le(const QString &text) {
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

bool makeFile(const QString &path) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("x") == 1;
}

const QString pathLookup = SysInfoSetting::pathKey.toLower() + "|path";
const QString folderLookup = SysInfoSetting::folderKey.toLower() + "|msinfo";
constexpr quint32 absent = 0;

} // namespace

Q_DECLARE_METATYPE(RegistryValue)

class TestSysInfo : public QObject {
    Q_OBJECT
private slots:
    void getKeyValue_data();
    void getKeyValue();
    void startSysInfo_data();
    void startSysInfo();
    void toolRegistryAnswersOnlyTheToolPath();
};

void TestSysInfo::getKeyValue_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<RegistryValue>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("text"); // the text variable held "before" on entry

    const QString longPath = QString(511, u'x');
    QTest::newRow("string") << true << RegistryValue::fromString("C:\\Tools\\msinfo32.exe") << true
                            << "C:\\Tools\\msinfo32.exe";
    QTest::newRow("string without closing NUL")
        << true << RegistryValue{RegistryType::String, utf16le("abc")} << true << "abc";
    QTest::newRow("chinese and non-BMP string")
        << true << RegistryValue::fromString("D:\\工具\\𠀀.exe") << true << "D:\\工具\\𠀀.exe";
    QTest::newRow("empty string") << true << RegistryValue::fromString("") << true << "";
    QTest::newRow("dword") << true << RegistryValue::fromDword(0x1F2Eu) << true << "&h1F2E";
    QTest::newRow("dword zero") << true << RegistryValue::fromDword(0) << true << "&h0";
    QTest::newRow("dword all ones") << true << RegistryValue::fromDword(0xFFFFFFFFu) << true << "&hFFFFFFFF";
    QTest::newRow("expandable string keeps text")
        << true << RegistryValue{RegistryType::ExpandString, utf16le(QStringLiteral("%SystemRoot%"))} << true
        << "before";
    QTest::newRow("binary keeps text") << true << RegistryValue{RegistryType::Binary, QByteArray("\x01\x02", 2)} << true
                                       << "before";
    QTest::newRow("exactly 1024 bytes") << true << RegistryValue::fromString(longPath) << true << longPath;
    QTest::newRow("1026 bytes fail") << true << RegistryValue::fromString(longPath + u'y') << false << "";
    QTest::newRow("long binary fails") << true << RegistryValue{RegistryType::Binary, QByteArray(1025, 'b')} << false
                                       << "";
    QTest::newRow("missing") << false << RegistryValue() << false << "";
}

void TestSysInfo::getKeyValue() {
    QFETCH(bool, present);
    QFETCH(RegistryValue, value);
    QFETCH(bool, ok);
    QFETCH(QString, text);
    MemoryRegistry registry;
    if (present)
        registry.set("SOFTWARE\\Test", "Value", value);
    QString result = QStringLiteral("before");
    QCOMPARE(::getKeyValue(registry, RegistryRoot::LocalMachine, "SOFTWARE\\Test", "Value", result), ok);
    QCOMPARE(result, text);
}

void TestSysInfo::startSysInfo_data() {
    // "$DIR" stands for a temporary folder; files are created there before the run.
    QTest::addColumn<quint32>("pathType");
    QTest::addColumn<QString>("pathText");
    QTest::addColumn<quint32>("folderType");
    QTest::addColumn<QString>("folderText");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("lookups");
    QTest::addColumn<QStringList>("attempts"); // programs asked to start, in order
    QTest::addColumn<bool>("unavailable");

    const quint32 sz = RegistryType::String;
    const QString sep = QDir::separator();
    const QString folderProgram = "$DIR/tool" + sep + "MSINFO32.EXE";
    const QStringList both{pathLookup, folderLookup};
    const QStringList first{pathLookup};

    QTest::newRow("registered path starts, folder not read")
        << sz << "$DIR/msinfo/msinfo32" << sz << "$DIR/tool" << QStringList{"msinfo/msinfo32", "tool/MSINFO32.EXE"}
        << first << QStringList{"$DIR/msinfo/msinfo32"} << false;
    QTest::newRow("folder holds the program") << absent << "" << sz << "$DIR/tool" << QStringList{"tool/MSINFO32.EXE"}
                                              << both << QStringList{folderProgram} << false;
    QTest::newRow("folder lacks the program")
        << absent << "" << sz << "$DIR/tool" << QStringList{"tool/other.exe"} << both << QStringList() << true;
    QTest::newRow("folder holds a folder of that name")
        << absent << "" << sz << "$DIR/tool" << QStringList{"tool/MSINFO32.EXE/x"} << both << QStringList() << true;
    QTest::newRow("registered path names a missing file, folder not tried")
        << sz << "$DIR/none.exe" << sz << "$DIR/tool" << QStringList{"tool/MSINFO32.EXE"} << first
        << QStringList{"$DIR/none.exe"} << true;
    QTest::newRow("nothing registered") << absent << "" << absent << "" << QStringList() << both << QStringList()
                                        << true;
    QTest::newRow("registered path is a DWORD")
        << RegistryType::Dword << "" << sz << "$DIR/tool" << QStringList{"tool/MSINFO32.EXE"} << first
        << QStringList{"&h2A"} << true;
    QTest::newRow("registered path of another type")
        << RegistryType::ExpandString << "$DIR/msinfo32" << sz << "$DIR/tool"
        << QStringList{"msinfo32", "tool/MSINFO32.EXE"} << first << QStringList() << true;
    QTest::newRow("registered path too long, folder used")
        << sz << "$DIR/" + QString(600, u'p') << sz << "$DIR/tool" << QStringList{"tool/MSINFO32.EXE"} << both
        << QStringList{folderProgram} << false;
    QTest::newRow("folder too long") << absent << "" << sz << "$DIR/" + QString(600, u'f') << QStringList() << both
                                     << QStringList() << true;
    QTest::newRow("folder is a DWORD") << absent << "" << RegistryType::Dword << "" << QStringList() << both
                                       << QStringList() << true;
}

void TestSysInfo::startSysInfo() {
    QFETCH(quint32, pathType);
    QFETCH(QString, pathText);
    QFETCH(quint32, folderType);
    QFETCH(QString, folderText);
    QFETCH(QStringList, files);
    QFETCH(QStringList, lookups);
    QFETCH(QStringList, attempts);
    QFETCH(bool, unavailable);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString &file : files)
        QVERIFY(makeFile(dir.filePath(file)));
    const auto place = [&dir](QString text) { return text.replace(QLatin1String("$DIR"), dir.path()); };
    const auto valueOf = [&](quint32 type, const QString &text) {
        return type == RegistryType::Dword ? RegistryValue::fromDword(0x2A)
                                           : RegistryValue{type, RegistryValue::fromString(place(text)).data};
    };
    MemoryRegistry registry;
    if (pathType != absent)
        registry.set(SysInfoSetting::pathKey, SysInfoSetting::pathValue, valueOf(pathType, pathText));
    if (folderType != absent)
        registry.set(SysInfoSetting::folderKey, SysInfoSetting::folderValue, valueOf(folderType, folderText));
    setRegistry(&registry);
    SimulatedLauncher launcher;
    ScriptedPrompts prompts;

    // Two clicks of the button: nothing is kept from the first to the second.
    QStringList expectedAttempts;
    for (int click = 0; click < 2; ++click) {
        if (unavailable)
            prompts.expectMessage(SysInfoSetting::unavailable, Prompts::NoIcon, AppText::appTitle);
        ::startSysInfo();
        for (const QString &program : attempts)
            expectedAttempts << place(program);
    }
    setRegistry(nullptr);

    QCOMPARE(registry.queried, lookups + lookups);
    QStringList started;
    for (const QStringList &command : launcher.started)
        started << command.join(u' ');
    QCOMPARE(started, expectedAttempts);
    QCOMPARE(launcher.openedUrls.size(), 0);
    VERIFY_PROMPTS(prompts);
}

void TestSysInfo::toolRegistryAnswersOnlyTheToolPath() {
    QTemporaryDir dir;
    const auto makeProgram = [&dir](const QString &name) {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::WriteOnly) && file.setPermissions(file.permissions() | QFile::ExeOwner);
    };
    const SysInfoToolRegistry empty({dir.path()});
    QVERIFY(!empty.queryValue(RegistryRoot::LocalMachine, SysInfoSetting::pathKey, SysInfoSetting::pathValue));

    QVERIFY(makeProgram("gnome-system-monitor"));
    QVERIFY(makeProgram("hardinfo"));
    const SysInfoToolRegistry tools({dir.path()});
    QString text;
    QVERIFY(::getKeyValue(tools, RegistryRoot::LocalMachine, SysInfoSetting::pathKey, SysInfoSetting::pathValue, text));
    QCOMPARE(text, dir.filePath("hardinfo")); // the first candidate wins
    QVERIFY(!tools.queryValue(RegistryRoot::LocalMachine, SysInfoSetting::folderKey, SysInfoSetting::folderValue));
    QVERIFY(!tools.queryValue(RegistryRoot::LocalMachine, SysInfoSetting::pathKey, "OTHER"));

    // Through the launcher: the found program is started as it stands.
    setRegistry(&tools);
    RecordingLauncher launcher;
    ScriptedPrompts prompts;
    ::startSysInfo();
    setRegistry(nullptr);
    QCOMPARE(launcher.started, (QList<QStringList>{{dir.filePath("hardinfo")}}));
    VERIFY_PROMPTS(prompts);
}

PAGORA_TEST_MAIN(TestSysInfo)
#include "tst_sysinfo.moc"
