#include "previewpage.h"

void PreviewPage::javaScriptAlert(const QUrl &, const QString &msg) {
    emit scriptMessage(msg);
}

bool PreviewPage::javaScriptConfirm(const QUrl &, const QString &msg) {
    emit scriptMessage(msg);
    return false;
}

bool PreviewPage::javaScriptPrompt(const QUrl &, const QString &msg, const QString &, QString *) {
    emit scriptMessage(msg);
    return false;
}
