#pragma once

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <memory>
#include <optional>

// The text the view's page shows (its body's innerText), or "<no answer>" when the page does
// not answer in time.
inline QString renderedText(QWebEngineView *view, int timeoutMs = 10000) {
    // Shared, not on the stack: the answer may come after this function has given up on it.
    auto answer = std::make_shared<std::optional<QString>>();
    view->page()->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                                [answer](const QVariant &v) { *answer = v.toString(); });
    if (!QTest::qWaitFor([&] { return answer->has_value(); }, timeoutMs))
        return QStringLiteral("<no answer>");
    return **answer;
}
