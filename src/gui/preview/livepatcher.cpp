#include "livepatcher.h"

#include "gui/preview/previewview.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <algorithm>

namespace {

QString resourceText(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing resource %s", qPrintable(path));
    return QString::fromUtf8(file.readAll());
}

// morphdom, then ours; run only where the world does not have them yet.
const QString &installScript() {
    static const QString script =
        QStringLiteral("if (!self.pagoraLive) {\n") + resourceText(QStringLiteral(":/preview/morphdom-umd.min.js")) +
        QStringLiteral("\n;\n") + resourceText(QStringLiteral(":/preview/livepatch.js")) + QStringLiteral("\n}\n");
    return script;
}

QString call(const char *function, const QJsonArray &arguments) {
    return QStringLiteral("pagoraLive.%1.apply(pagoraLive, %2)")
        .arg(QLatin1String(function), QString::fromUtf8(QJsonDocument(arguments).toJson(QJsonDocument::Compact)));
}

} // namespace

quint32 LivePatcher::world() {
    return QWebEngineScript::ApplicationWorld;
}

LivePatcher::LivePatcher(PreviewView *view, QObject *parent) : QObject(parent), m_view(view) {
    m_answerTimer.setSingleShot(true);
    connect(&m_answerTimer, &QTimer::timeout, this, &LivePatcher::noAnswer);
}

void LivePatcher::pageShows(const QString &text) {
    ++*m_call; // an answer from before the load means nothing now
    m_answerTimer.stop();
    m_busy = false;
    m_page = m_view->page();
    m_ready = true;
    m_installed = false;
    m_held = text;
}

void LivePatcher::pageGone() {
    ++*m_call;
    m_answerTimer.stop();
    m_busy = false;
    m_ready = false;
    m_page.clear();
}

bool LivePatcher::canPatch() const {
    return m_ready && m_page && m_page == m_view->page();
}

LivePatcher::Change LivePatcher::changeBetween(const QString &from, const QString &to) {
    // Only the changed stretch travels; never half of a surrogate pair.
    const qsizetype limit = std::min(from.size(), to.size());
    const QChar *oldData = from.constData();
    const QChar *newData = to.constData();
    qsizetype start = std::mismatch(oldData, oldData + limit, newData).first - oldData;
    if (start > 0 && start < limit && oldData[start - 1].isHighSurrogate())
        --start;
    qsizetype common = 0;
    while (common < limit - start && oldData[from.size() - 1 - common] == newData[to.size() - 1 - common])
        ++common;
    if (common > 0 && common < limit - start && newData[to.size() - common].isLowSurrogate())
        --common;
    return {start, from.size() - common - start, to.mid(start, to.size() - common - start)};
}

LivePatcher::Prepared LivePatcher::prepare(const QString &text, const QString &from, qint64 generation, bool setUp) {
    Prepared prepared{text, from, generation, changeBetween(from, text), QString()};
    if (!setUp) {
        // A world new to this document: it learns what the document was loaded from first.
        prepared.setup = installScript() + call("init", {double(generation), from}) + QStringLiteral(";\n");
    }
    return prepared;
}

void LivePatcher::patch(const Prepared &given) {
    Q_ASSERT(canPatch() && !m_busy);
    // Still current when the page holds the same text (shared data, or both empty) under the same
    // number, and its world is set up as it was.
    const bool current = given.from.constData() == m_held.constData() && given.from.size() == m_held.size() &&
                         given.generation == m_generation && given.setup.isEmpty() == m_installed;
    const Prepared prepared = current ? given : prepare(given.text, m_held, m_generation, m_installed);
    m_busy = true;
    m_sending = prepared.text;
    m_sendingGeneration = m_generation + 1;
    const Change &change = prepared.change;
    const QString patchCall = call("patch", {double(m_sendingGeneration), double(m_generation), double(change.start),
                                             double(change.removed), change.inserted});
    send(prepared.setup + patchCall, !m_installed);
}

void LivePatcher::send(const QString &code, bool installFirst) {
    const quint64 number = ++*m_call;
    m_installed = true;
    m_answerTimer.start(m_view->stuckAfter());
    const QString guarded = installFirst ? code : QStringLiteral("self.pagoraLive ? %1 : {r: 'install'}").arg(code);
    m_page->runJavaScript(guarded, world(),
                          [self = QPointer<LivePatcher>(this), awaited = m_call, number](const QVariant &v) {
                              if (self && *awaited == number)
                                  self->answered(v);
                          });
}

void LivePatcher::answered(const QVariant &answer) {
    m_answerTimer.stop();
    if (!answer.isValid()) {
        // The page went with the call unanswered (our script never throws: it answers "reload").
        pageGone();
        return;
    }
    const QVariantMap map = answer.toMap();
    const QString r = map.value(QStringLiteral("r")).toString();
    if (r == QLatin1String("install")) {
        // The world was emptied (the document went) without a load this side heard of: what the
        // document shows is not known, so it takes the whole text.
        m_installed = false;
        send(installScript() + call("patch", {double(m_sendingGeneration), -1.0, -1.0, 0.0, m_sending}), true);
        return;
    }
    if (r == QLatin1String("resync")) {
        send(call("patch", {double(m_sendingGeneration), -1.0, -1.0, 0.0, m_sending}), false);
        return;
    }
    m_busy = false;
    m_held = m_sending;
    m_generation = m_sendingGeneration;
    m_sending.clear();
    if (r == QLatin1String("patched")) {
        m_lastScope = map.value(QStringLiteral("scope")).toString();
        emit finished(Outcome::Patched);
    } else if (r == QLatin1String("held")) {
        emit finished(Outcome::Held);
    } else {
        // A changed script or head, or a failure of the patching: a load is always right.
        if (map.contains(QStringLiteral("error")))
            qWarning("live preview: %s", qPrintable(map.value(QStringLiteral("error")).toString()));
        emit finished(Outcome::ReloadNeeded);
    }
}

void LivePatcher::noAnswer() {
    // The page's script holds the renderer; this page will not answer any more.
    pageGone();
    emit finished(Outcome::Stuck);
}
