/*
 * Expands HTML abbreviations with the emmet library run in a JavaScript engine. `load` evaluates
 * the bundled script once. After a success the engine and expand function are kept; after a
 * failure only the error text is kept, so later calls return it without reading the resource
 * again. `expand` checks the abbreviation, loads on first use and calls the script. Each field
 * comes back wrapped in control-character markers, which are stripped into plain text plus a list
 * of fields, each with an index, start and length.
 */
#include "abbreviationexpander.h"

#include <QFile>
#include <QJSEngine>
#include <QLoggingCategory>

namespace {

// Around each field emmet writes: start, index, separator, placeholder, end. Control
// characters that an abbreviation may not hold.
constexpr char16_t fieldStart = 0x01;
constexpr char16_t fieldSeparator = 0x02;
constexpr char16_t fieldEnd = 0x03;

// emmet's CommonJS bundle, run as a function that returns its exports, and a function that
// expands with our field markers and indentation.
const char *const wrapperStart = "(function () { var module = { exports: {} }; var exports = module.exports;\n";
// The wrapper gives the bundle a `module` object to fill, so evaluating the whole text yields its
// exports.
const char *const wrapperEnd = "\nreturn module.exports; })()";
// Evaluating this gives a function that takes the emmet exports and returns a two-argument expand
// function; `output.field` wraps each index and placeholder in the markers.
const char *const expandFunction = R"((function (emmet) {
    return function (abbreviation, indent) {
        return emmet.default(abbreviation, { type: 'markup', syntax: 'html', options: {
            'output.field': function (index, placeholder) {
                return '\u0001' + index + '\u0002' + placeholder + '\u0003';
            },
            'output.indent': indent
        } });
    };
}))";

// The engine's compiler warns about emmet's own code ("Variable "next" is used before its
// declaration"), which is harmless and means nothing to the user. A filter rather than
// setFilterRules(), which would replace the rules the program has set.
QLoggingCategory::CategoryFilter filterBefore = nullptr;

// The filter that was installed before runs first, and only warnings of the compiler category are
// then turned off.
void quietCompiler(QLoggingCategory *category) {
    if (filterBefore)
        filterBefore(category);
    if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0)
        category->setEnabled(QtWarningMsg, false);
}

// An empty string when the value has no `message`.
QString errorText(const QJSValue &error) {
    return error.property(QStringLiteral("message")).toString();
}

} // namespace

AbbreviationExpander::AbbreviationExpander() = default;
AbbreviationExpander::~AbbreviationExpander() = default;

// The engine is set only on full success, so a loaded expander returns at once.
Status AbbreviationExpander::load() {
    if (m_engine)
        return {};
    if (!m_loadError.isEmpty())
        return Failure{m_loadError};
    QFile source(QStringLiteral(":/typing/emmet.cjs"));
    if (!source.open(QIODevice::ReadOnly)) {
        m_loadError = QStringLiteral("缩写功能不可用：程序中缺少 emmet 库。");
        return Failure{m_loadError};
    }
    // A function-local static, so the filter is installed once per process however many expanders
    // exist.
    static const bool quiet = [] {
        filterBefore = QLoggingCategory::installFilter(quietCompiler);
        return true;
    }();
    Q_UNUSED(quiet);
    auto engine = std::make_unique<QJSEngine>();
    const QJSValue emmet =
        engine->evaluate(QLatin1String(wrapperStart) + QString::fromUtf8(source.readAll()) + QLatin1String(wrapperEnd),
                         QStringLiteral("emmet.cjs"));
    // A bundle that evaluates but has no callable `default` fails too.
    if (emmet.isError() || !emmet.property(QStringLiteral("default")).isCallable()) {
        m_loadError = QStringLiteral("缩写功能不可用：emmet 库无法加载（%1）。").arg(errorText(emmet));
        return Failure{m_loadError};
    }
    const QJSValue expand = engine->evaluate(QLatin1String(expandFunction)).call({emmet});
    if (!expand.isCallable()) {
        m_loadError = QStringLiteral("缩写功能不可用：%1").arg(errorText(expand));
        return Failure{m_loadError};
    }
    // The engine is kept alive alongside `m_expand`, since that value belongs to it.
    m_expand = expand;
    m_engine = std::move(engine);
    return {};
}

Result<AbbreviationExpansion> AbbreviationExpander::expand(const QString &abbreviation, const QString &indent) {
    const QString trimmed = abbreviation.trimmed();
    if (trimmed.isEmpty())
        return Failure{QStringLiteral("没有可展开的缩写。")};
    // A marker character typed in the abbreviation would be read as a field when parsing the
    // output.
    for (QChar c : trimmed)
        if (c == QChar(fieldStart) || c == QChar(fieldSeparator) || c == QChar(fieldEnd))
            return Failure{QStringLiteral("缩写“%1”中有控制字符，无法展开。").arg(trimmed)};
    // Loading happens lazily on the first expansion that passes the checks above.
    if (const Status loaded = load(); !loaded.ok())
        return Failure{loaded.error()};
    const QJSValue result = m_expand.call({trimmed, indent});
    if (result.isError())
        return Failure{QStringLiteral("缩写“%1”无法展开：%2").arg(trimmed, errorText(result))};
    const QString marked = result.toString();

    AbbreviationExpansion expansion;
    expansion.text.reserve(marked.size());
    // Example: an output of `<a href="` followed by the start marker, `1`, the separator, `url`
    // and the end marker, then `">`, gives `<a href="url">` with field index 1, start 9 and length
    // 3.
    for (qsizetype i = 0; i < marked.size(); ++i) {
        if (marked[i] != QChar(fieldStart)) {
            expansion.text.append(marked[i]);
            continue;
        }
        const qsizetype separator = marked.indexOf(QChar(fieldSeparator), i);
        // The end is searched from the separator, so the placeholder cannot run past the next end
        // marker.
        const qsizetype end = marked.indexOf(QChar(fieldEnd), separator);
        if (separator < 0 || end < 0)
            return Failure{QStringLiteral("缩写“%1”的展开结果无法识别。").arg(trimmed)};
        AbbreviationField field;
        // The index is the text between the start marker and the separator; `toInt` gives 0 if it
        // is not a number.
        field.index = QStringView(marked).sliced(i + 1, separator - i - 1).toInt();
        // The start is counted in the unmarked text, so markers already removed for earlier fields
        // do not shift it.
        field.start = expansion.text.size();
        field.length = end - separator - 1;
        expansion.text.append(QStringView(marked).sliced(separator + 1, field.length));
        expansion.fields.append(field);
        // Moves `i` to the end marker; the loop's `++i` continues with the character after it.
        i = end;
    }
    return expansion;
}
