/*
 * Opens and drives the window for one palette item. open() looks the item text up in the
 * preparations table, creates a fresh top-level NewControlWindow, connects its signals and fills
 * in title, labels, name box and panel. m_kjtype and m_kjoption live here: the window's closing
 * signal empties the first and drops the pointer, while option choices keep overwriting the
 * second. confirm() gathers both plus the window's boxes into SnippetInputs, hands the generated
 * fragment to the host and closes the window.
 */
#include "controldialog.h"

#include "base/palette/snippetgenerator.h"
#include "gui/common/qtprompts.h"
#include "gui/palette/newcontrolwindow.h"
#include "gui/palette/palettehost.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// How the window is prepared for each palette item.
struct Preparation {
    // item is matched exactly against the palette text; caption becomes the title; kind becomes
    // m_kjtype.
    const char16_t *item;
    const char16_t *caption;
    const char16_t *kind;
    const char16_t *label1; // nullptr: the design caption stays
    const char16_t *label2;
    bool nameEditable; // else locked and showing the kind word
    NewControlWindow::Panel panel;
};

using Panel = NewControlWindow::Panel;
// Order does not matter to lookup. An item text that matches no row makes open() return false
// without creating a window.
const Preparation preparations[] = {
    {u"Button", u"新建 Button控件", u"button", nullptr, nullptr, false, Panel::Button},
    {u"TextField", u"新建 TextField控件", u"textfield", nullptr, nullptr, false, Panel::TextField},
    {u"File", u"新建File控件", u"file", nullptr, nullptr, false, Panel::None},
    {u"Label", u"新建Label控件", u"label", nullptr, nullptr, false, Panel::None},
    {u"HyperLink", u"新建超链接", u"hyperlink", nullptr, nullptr, false, Panel::HyperLink},
    {u"Form", u"新建表单", u"form", u"名称:", u"动作:", true, Panel::Form},
    {u"Picture", u"新建图片控件", u"picture", nullptr, u"图片路径:", true, Panel::Picture},
    {u"Email", u"新建Email控件", u"email", u"文本:", u"Email:", true, Panel::None},
};

} // namespace

ControlDialog::ControlDialog(PaletteHost &host, QObject *parent) : QObject(parent), m_host(host) {}

ControlDialog::~ControlDialog() {
    // Destroys a window still open when the dialog goes, since the window has no Qt parent;
    // m_window is null when none is open.
    delete m_window;
}

bool ControlDialog::open(const QString &item) {
    const Preparation *row = nullptr;
    for (const Preparation &candidate : preparations)
        if (item == QStringView(candidate.item))
            row = &candidate;
    if (!row)
        return false;

    auto *window = new NewControlWindow;
    m_window = window;
    // A chosen option code outlives the window, so a later window with no choice made reuses the
    // last code.
    connect(window, &NewControlWindow::optionChosen, this, [this](int code) { m_kjoption = code; });
    connect(window, &NewControlWindow::picturePathClicked, this, &ControlDialog::choosePicturePath);
    connect(window, &NewControlWindow::confirmClicked, this, &ControlDialog::confirm);
    connect(window, &NewControlWindow::closing, this, [this] {
        m_kjtype.clear();
        m_window.clear(); // the window is on its way out: it no longer counts as open
    });

    window->setWindowTitle(QString::fromUtf16(row->caption));
    m_kjtype = QString::fromUtf16(row->kind);
    if (row->label1)
        window->label1()->setText(QString::fromUtf16(row->label1));
    if (row->label2)
        window->label2()->setText(QString::fromUtf16(row->label2));
    // Editable kinds leave the name box empty for the user. The rest fill it with the kind word
    // and leave it read-only as constructed, e.g. "button".
    if (row->nameEditable)
        window->nameBox()->setReadOnly(false);
    else
        window->nameBox()->setText(m_kjtype);
    window->showPanel(row->panel);
    window->show();
    window->activateWindow();
    return true;
}

NewControlWindow *ControlDialog::window() const {
    return m_window;
}

void ControlDialog::closeWindow() {
    if (m_window)
        m_window->close();
}

void ControlDialog::choosePicturePath() {
    // The guard is copied before the prompt and checked after it, so a window closed while the
    // prompt was up is not touched.
    const QPointer<NewControlWindow> window = m_window;
    const QString path = prompts().openPath(QStringLiteral("openpic"), DialogFilter::anyFile);
    // A cancelled choice keeps what the user typed into the box.
    if (window && !path.isEmpty())
        window->nameBox()->setText(path);
}

void ControlDialog::confirm() {
    const QPointer<NewControlWindow> window = m_window;
    if (!window)
        return;
    const SnippetInputs inputs{m_kjtype,
                               m_kjoption,
                               window->valueBox()->text(),
                               window->nameBox()->text(),
                               window->linkBox()->toPlainText(),
                               window->formMethod()};
    const Snippet snippet = generateSnippet(inputs);
    // A snippet may carry no fragment; then nothing is inserted, but a preview refresh may still
    // be asked for.
    if (snippet.fragment)
        m_host.insertAfterSelection(*snippet.fragment);
    if (snippet.refreshPreview)
        m_host.refreshPreview();
    // Checked again because the host calls above run before the close.
    if (window)
        window->close();
}
