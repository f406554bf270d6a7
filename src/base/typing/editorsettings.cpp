/*
 * Reads and writes the editor settings through a default-constructed QSettings. A single table
 * maps each stored key to a bool member through a pointer-to-member, so load, save and the
 * comparison all walk the same list. The numbers are clamped only when loaded; save stores them as
 * they are.
 */
#include "editorsettings.h"

#include <QSettings>
#include <QtGlobal>

namespace {

// The switches with their stored names; the names of the first two predate this settings record.
struct Switch {
    const char *key;
    bool EditorSettings::*field;
};
// A new bool in EditorSettings needs a row here; without one it is neither stored, loaded nor
// compared by operator==.
const Switch switches[] = {
    {"typing/completion", &EditorSettings::completion},         {"typing/closeTags", &EditorSettings::closeTags},
    {"typing/abbreviations", &EditorSettings::abbreviations},   {"typing/folding", &EditorSettings::folding},
    {"typing/multipleCarets", &EditorSettings::multipleCarets}, {"typing/comments", &EditorSettings::comments},
    {"typing/formatting", &EditorSettings::formatting},         {"typing/caretLine", &EditorSettings::caretLine},
    {"typing/indentGuides", &EditorSettings::indentGuides},     {"typing/autoIndent", &EditorSettings::autoIndent},
};

} // namespace

EditorSettings EditorSettings::load() {
    const QSettings stored;
    EditorSettings settings;
    for (const Switch &s : switches)
        settings.*s.field = stored.value(QLatin1String(s.key), true).toBool();
    // The member default (4) stands in for a missing key; a stored 40 becomes 16, and 0 or a
    // non-number (toInt gives 0) becomes 1.
    settings.tabWidth =
        qBound(minTabWidth, stored.value(QStringLiteral("typing/tabWidth"), settings.tabWidth).toInt(), maxTabWidth);
    settings.indentWithTabs = stored.value(QStringLiteral("typing/indentWithTabs"), settings.indentWithTabs).toBool();
    settings.fontSize =
        qBound(minFontSize, stored.value(QStringLiteral("typing/fontSize"), settings.fontSize).toInt(), maxFontSize);
    return settings;
}

void EditorSettings::save() const {
    QSettings stored;
    // Values are written unclamped; the next load brings them back into range.
    for (const Switch &s : switches)
        stored.setValue(QLatin1String(s.key), this->*s.field);
    stored.setValue(QStringLiteral("typing/tabWidth"), tabWidth);
    stored.setValue(QStringLiteral("typing/indentWithTabs"), indentWithTabs);
    stored.setValue(QStringLiteral("typing/fontSize"), fontSize);
}

QString EditorSettings::indentUnit() const {
    // With indentWithTabs off and tabWidth 4, one unit is four spaces.
    return indentWithTabs ? QStringLiteral("\t") : QString(tabWidth, QLatin1Char(' '));
}

bool EditorSettings::operator==(const EditorSettings &other) const {
    // Every switch in the table is compared, then the three layout values.
    for (const Switch &s : switches)
        if (this->*s.field != other.*s.field)
            return false;
    return tabWidth == other.tabWidth && indentWithTabs == other.indentWithTabs && fontSize == other.fontSize;
}
