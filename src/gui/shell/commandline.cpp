/*
 * Turns the argument list into a CommandLine without creating the application. The checks run in a
 * fixed order and the first one that applies returns: a value given to a flag, then help, then
 * version, then a parse error, then a bad --server address. Only after all of them is the first
 * positional argument taken as the file. Qt's own options are registered with the parser so that
 * they pass through, and every usage error sets exit code 2 with text for standard error.
 */
#include "commandline.h"

#include "base/account/serveraddress.h"
#include "base/app/appstate.h"
#include "base/app/product.h"
#include "buildconfig.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QUrl>

namespace {

// %1 is the command name and %2 the product name, both taken from Product.
QString helpText() {
    return QStringLiteral("用法：%1 [选项] [文件]\n"
                          "%2 网页编辑器：编辑简单网页的 HTML 源码并即时预览。\n"
                          "\n"
                          "参数：\n"
                          "  文件            启动画面之后打开的文件：工程文件（.pgj）与“打开工程”一样打开；\n"
                          "                  页面文件（.pgw）或 HTML 文件（.html、.htm）作为新工程的页面打开。\n"
                          "                  只打开第一个文件，其余文件将被忽略，并在标准错误输出中说明。\n"
                          "\n"
                          "选项：\n"
                          "  --server 地址   本次运行使用的账户服务器（http:// 或 https:// 开头的网址）；\n"
                          "                  不带此选项时使用“工具 → 账户服务器”中设置的地址\n"
                          "  -h, --help      显示此帮助并退出\n"
                          "  -v, --version   显示版本并退出\n")
        .arg(Product::command, Product::name);
}

// The options QApplication takes for itself.
const char *const qtOptionsWithValue[] = {
    "platform",    "platformpluginpath", "platformtheme", "plugin",     "qwindowgeometry",
    "qwindowicon", "qwindowtitle",       "style",         "stylesheet", "session",
    "display",     "geometry",           "title",         "name",       "qmljsdebugger"};
// Qt options that take no value; parseCommandLine also counts them as flags for flagGivenValue.
const char *const qtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"};

// An option's name as the user typed it, with its dashes.
QString asTyped(const QStringList &arguments, const QString &name) {
    // Skips the program name. Only the part before any '=' is compared, so "-style=fusion" matches
    // "style" and is returned as "-style".
    for (const QString &argument : arguments.mid(1)) {
        const QString bare = argument.section(QLatin1Char('='), 0, 0);
        const qsizetype dashes = bare.startsWith(QLatin1String("--")) ? 2 : 1;
        if (bare.startsWith(QLatin1Char('-')) && QStringView(bare).mid(dashes) == name)
            return bare;
    }
    // When no argument matches, the long form is given.
    return QStringLiteral("--") + name;
}

// The first option without a value that was given one ("--version=3"), as typed; empty for none.
// Such a value is an error: silently dropping it would hide a typing mistake.
QString flagGivenValue(const QStringList &arguments, const QStringList &flags) {
    for (const QString &argument : arguments.mid(1)) {
        // Everything after "--" is a file name, so "--" ends the search.
        if (argument == QLatin1String("--"))
            break;
        if (!argument.startsWith(QLatin1Char('-')) || !argument.contains(QLatin1Char('=')))
            continue;
        const QString bare = argument.section(QLatin1Char('='), 0, 0);
        const qsizetype dashes = bare.startsWith(QLatin1String("--")) ? 2 : 1;
        // For example, "--version=3" gives bare "--version"; stripping two dashes leaves
        // "version", which is in the list, so "--version" is returned. "--server=x" passes through
        // because server takes a value.
        if (flags.contains(bare.mid(dashes)))
            return bare;
    }
    return {};
}

} // namespace

CommandLine parseCommandLine(const QStringList &arguments) {
    QCommandLineParser parser;
    // Qt's own options (-platform, -style ...) are single-dash words; reading them as one long
    // option each keeps "-reverse" from counting as "-v".
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    const QCommandLineOption server(QStringLiteral("server"), QString(), QStringLiteral("url"));
    parser.addOption(server);
    // Known here as well, so that their values are not taken for files and an unknown option can
    // be refused before the application (and with it the display) starts.
    for (const char *name : qtOptionsWithValue)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char *name : qtFlags)
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    // The result is kept but not acted on yet: a flag with a value, help and version are all
    // answered before it.
    const bool parsed = parser.parse(arguments);

    CommandLine line;
    // Every option that takes no value: h, help, v, version and the Qt flags.
    QStringList flags = help.names() + version.names();
    for (const char *name : qtFlags)
        flags << QString::fromLatin1(name);
    // Checked before help, so "--help=1" is an error with exit code 2 rather than the help text.
    if (const QString given = flagGivenValue(arguments, flags); !given.isEmpty()) {
        line.action = CommandLine::Action::PrintAndExit;
        line.exitCode = 2;
        line.warning =
            QStringLiteral("%1：选项“%2”不接受值。\n请运行“%1 --help”查看用法。\n").arg(Product::command, given);
        return line;
    }
    // Help and version are looked at before the parse result.
    if (parser.isSet(help)) {
        line.action = CommandLine::Action::PrintAndExit;
        line.output = helpText();
        return line;
    }
    if (parser.isSet(version)) {
        line.action = CommandLine::Action::PrintAndExit;
        line.output = QStringLiteral("%1 %2 (%3 %4)\n")
                          .arg(Product::command, Product::version, Product::appTitle, Product::buildLabel);
        return line;
    }
    if (!parsed) {
        line.action = CommandLine::Action::PrintAndExit;
        line.exitCode = 2;
        const QStringList unknown = parser.unknownOptionNames();
        // The first unknown option is named as the user typed it, so "-x" is shown rather than
        // "--x"; any other failure shows the parser's own error text.
        const QString what = unknown.isEmpty()
                                 ? parser.errorText()
                                 : QStringLiteral("未知选项“%1”").arg(asTyped(arguments, unknown.first()));
        line.warning = QStringLiteral("%1：%2。\n请运行“%1 --help”查看用法。\n").arg(Product::command, what);
        return line;
    }

    if (parser.isSet(server)) {
        // A bad address ends the run here, before any window opens; what gets stored is the parsed
        // value, not the raw text.
        const Result<QString> base = ServerAddress::parse(parser.value(server));
        if (!base.ok()) {
            line.action = CommandLine::Action::PrintAndExit;
            line.exitCode = 2;
            line.warning = QStringLiteral("%1：账户服务器地址“%2”无法使用：%3。\n请运行“%1 --help”查看用法。\n")
                               .arg(Product::command, parser.value(server), base.error());
            return line;
        }
        line.serverBase = base.value();
    }

    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return line;
    QString file = files.first();
    // A desktop that hands over a URL instead of a path.
    if (file.startsWith(QLatin1String("file:")))
        file = QUrl(file).toLocalFile();
    // A relative path is resolved against the current directory at parse time.
    line.file = QFileInfo(file).absoluteFilePath();
    // For "a.pgw b.pgw c.html", a.pgw is opened and the warning names it and lists "b.pgw c.html";
    // the action stays Run.
    if (files.size() > 1)
        line.warning = QStringLiteral("%1：只打开第一个文件 %2，其余参数已忽略：%3\n")
                           .arg(Product::command, files.first(), files.mid(1).join(QLatin1Char(' ')));
    return line;
}
