#include "appstate.h"

#include "base/app/product.h"
#include "buildconfig.h"

AppState::AppState(QObject *parent) : QObject(parent) {}

template <typename T> void AppState::assign(T &field, const T &value) {
    if (field == value)
        return;
    field = value;
    emit changed();
}

void AppState::initialise() {
    m_signedIn = false;
    m_serverBase = QString::fromUtf8(PAGORA_SERVER_BASE);
    m_versionLabel = Product::buildLabel;
    m_pjtitle = AppText::newProjectTitle;
    m_caption = Caption::WithVersionLabel;
    m_charset = AppText::defaultCharset;
    m_ars = false;
    emit changed();
}

void AppState::setPjtitle(const QString &title, Caption caption) {
    if (m_pjtitle == title && m_caption == caption)
        return;
    m_pjtitle = title;
    m_caption = caption;
    emit changed();
}

void AppState::setCharset(const QString &charset) {
    assign(m_charset, charset);
}

void AppState::setArs(bool saved) {
    assign(m_ars, saved);
}

void AppState::setProjectPath(const QString &path) {
    assign(m_projectPath, path);
}

void AppState::setPagePath(const QString &path) {
    setPagePath(path, path);
}

void AppState::setPagePath(const QString &path, const QString &record) {
    if (m_pagePath == path && m_pageRecord == record)
        return;
    m_pagePath = path;
    m_pageRecord = record;
    emit changed();
}

void AppState::setServerBase(const QString &base) {
    assign(m_serverBase, base);
}

void AppState::setSignedIn(bool signedIn) {
    assign(m_signedIn, signedIn);
}

void AppState::setUserName(const QString &name) {
    assign(m_userName, name);
}

QString captionFor(const AppState &state) {
    QString caption = state.pjtitle() + QStringLiteral(" - ") + Product::appTitle + QLatin1Char(' ');
    if (state.caption() == AppState::Caption::WithVersionLabel)
        caption += state.versionLabel();
    return caption;
}
