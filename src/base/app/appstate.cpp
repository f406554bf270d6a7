#include "appstate.h"

#include "buildconfig.h"

AppState &appState() {
    static AppState state;
    return state;
}

QString captionFor(const AppState &state, bool withVersionLabel) {
    QString caption = state.pjtitle + QStringLiteral(" - ") + AppText::appTitle + QLatin1Char(' ');
    if (withVersionLabel)
        caption += state.versionLabel;
    return caption;
}

void initialiseAppState(AppState &state) {
    state.signedIn = false;
    state.serverBase = QString::fromUtf8(PAGORA_SERVER_BASE);
    state.versionLabel = AppText::versionLabel;
    state.pjtitle = AppText::newProjectTitle;
    state.charset = AppText::defaultCharset;
    state.ars = false;
}
