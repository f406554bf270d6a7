#include "pageformatter.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>

namespace {

// Everything runs in a world of its own, apart from the (empty) page's scripts.
constexpr quint32 world = QWebEngineScript::ApplicationWorld;

QJsonObject beautifierOptions(const PageFormatter::Options &options) {
    const bool tabs = options.indentUnit.contains(u'\t') || options.indentUnit.isEmpty();
    QJsonObject json{
        {QStringLiteral("indent_size"), tabs ? 1 : int(options.indentUnit.size())},
        {QStringLiteral("indent_char"), tabs ? QStringLiteral("\t") : QStringLiteral(" ")},
        {QStringLiteral("indent_with_tabs"), tabs},
        {QStringLiteral("indent_level"), options.indentLevel},
        {QStringLiteral("eol"), options.lineBreak},
        {QStringLiteral("end_with_newline"), options.endWithLineBreak},
        // A wrapped line could put a line break where the text had none, which a browser shows
        // as a space (between Chinese characters too).
        {QStringLiteral("wrap_line_length"), 0},
        {QStringLiteral("preserve_newlines"), true},
        {QStringLiteral("max_preserve_newlines"), 2},
        // A script or style sheet keeps its own indentation; only its place moves.
        {QStringLiteral("indent_scripts"), QStringLiteral("keep")},
        {QStringLiteral("content_unformatted"), QJsonArray{QStringLiteral("pre"), QStringLiteral("textarea")}},
    };
    return json;
}

QString jsonLiteral(const QJsonValue &value) {
    // An array around the value, taken apart in the script: a bare string is no JSON document.
    return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)) + QStringLiteral("[0]");
}

} // namespace

PageFormatter::PageFormatter(QObject *parent, QWebEngineProfile *profile) : QObject(parent), m_profile(profile) {}

PageFormatter::~PageFormatter() {
    // The page before its profile, which would otherwise go first (it was made first).
    delete m_page;
}

qint64 PageFormatter::rendererProcessId() const {
    return m_page ? m_page->renderProcessPid() : 0;
}

void PageFormatter::format(const QString &html, const Options &options, QObject *context, Done done) {
    Request request{html, options, context, std::move(done)};
    if (m_ready) {
        run(request);
        return;
    }
    m_waiting.append(std::move(request));
    if (!m_error.isEmpty()) {
        QMetaObject::invokeMethod(
            this, [this] { failAll(m_error); }, Qt::QueuedConnection);
        return;
    }
    if (!m_page)
        start();
}

void PageFormatter::start() {
    if (!m_profile)
        m_profile = new QWebEngineProfile(this); // off the record: nothing on disk
    m_page = new QWebEnginePage(m_profile, this);
    QWebEngineSettings *settings = m_page->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    connect(m_page, &QWebEnginePage::loadFinished, this, &PageFormatter::loaded);
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        // A crashed renderer: the next request starts a new page.
        m_ready = false;
        m_page->deleteLater();
        m_page = nullptr;
        failAll(QStringLiteral("格式化引擎意外退出，请再试一次。"));
    });
    m_page->setHtml(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title></title></head>"
                                   "<body></body></html>"));
}

void PageFormatter::loaded(bool ok) {
    if (m_ready || !m_page)
        return;
    QFile source(QStringLiteral(":/typing/beautify-html.js"));
    if (!ok || !source.open(QIODevice::ReadOnly)) {
        m_error = ok ? QStringLiteral("格式化不可用：程序中缺少 js-beautify 库。")
                     : QStringLiteral("格式化不可用：浏览器引擎无法启动。");
        failAll(m_error);
        return;
    }
    const QString script = QString::fromUtf8(source.readAll()) + QStringLiteral("\n;typeof html_beautify");
    m_page->runJavaScript(script, world, [this](const QVariant &type) {
        if (type.toString() != QLatin1String("function")) {
            m_error = QStringLiteral("格式化不可用：js-beautify 库无法加载。");
            failAll(m_error);
            return;
        }
        m_ready = true;
        emit ready();
        const QList<Request> waiting = std::exchange(m_waiting, {});
        for (const Request &request : waiting)
            run(request);
    });
}

void PageFormatter::run(const Request &request) {
    const QString script = QStringLiteral("html_beautify(%1, %2)")
                               .arg(jsonLiteral(request.html), jsonLiteral(beautifierOptions(request.options)));
    m_page->runJavaScript(script, world, [context = request.context, done = request.done](const QVariant &result) {
        if (!context)
            return;
        if (result.typeId() != QMetaType::QString) {
            done(Failure{QStringLiteral("格式化失败：js-beautify 没有给出结果。")});
            return;
        }
        done(result.toString());
    });
}

void PageFormatter::failAll(const QString &error) {
    const QList<Request> waiting = std::exchange(m_waiting, {});
    for (const Request &request : waiting)
        if (request.context)
            request.done(Failure{error});
}
