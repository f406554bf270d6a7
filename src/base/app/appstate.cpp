/*
 * Holds the open project and the account session, and emits changed() on every change; a project
 * change emits projectChanged() first, and captionFor() builds the window caption from this state.
 */
#include "appstate.h"

#include "base/app/product.h"
#include "buildconfig.h"

AppState::AppState(QObject *parent) : QObject(parent) {}

// Setting a field to the value it already holds sends no signal.
template <typename T> void AppState::assign(T &field, const T &value) {
    if (field == value)
        return;
    field = value;
    emit changed();
}

void AppState::initialise() {
    // Both signals are sent even when every field already held its start value; the user name is
    // left as it was.
    m_signedIn = false;
    m_serverBase = QString::fromUtf8(PAGORA_SERVER_BASE);
    m_versionLabel = Product::buildLabel;
    m_project.title = AppText::newProjectTitle;
    m_project.caption = Caption::WithVersionLabel;
    m_project.charset = AppText::defaultCharset;
    m_project.saved = false;
    emit projectChanged();
    emit changed();
}

void AppState::setCurrentProject(const CurrentProject &project) {
    if (m_project == project)
        return;
    m_project = project;
    emit projectChanged();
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
    const CurrentProject &project = state.currentProject();
    QString caption = project.title + QStringLiteral(" - ") + Product::appTitle + QLatin1Char(' ');
    if (project.caption == CurrentProject::Caption::WithVersionLabel)
        caption += state.versionLabel();
    return caption;
}
