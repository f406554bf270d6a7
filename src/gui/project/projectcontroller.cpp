#include "projectcontroller.h"

#include "base/app/appstate.h"
#include "base/app/atomicfile.h"
#include "base/app/programfolder.h"
#include "base/app/prompts.h"
#include "base/app/textcodec.h"
#include "base/project/pagefile.h"
#include "base/project/projectfiles.h"
#include "base/project/wrappage.h"
#include "gui/common/launcher.h"
#include "gui/common/qtprompts.h"
#include "gui/common/singlewindow.h"
#include "gui/editor/codeeditor.h"
#include "gui/project/charsetwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QUrl>

namespace {

const QString projectDialog = QStringLiteral("saveproject");
const QString pageDialog = QStringLiteral("savepgw");
const QString exportDialog = QStringLiteral("opensave");

// Shows the busy cursor while a file is read or written.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

} // namespace

ProjectController::ProjectController(CodeEditor *editor, AppState &state, QObject *parent)
    : QObject(parent), m_editor(editor), m_state(state) {}

ProjectController::~ProjectController() {
    delete m_encodingWindow.data();
}

bool ProjectController::askBothPaths(Paths &paths) {
    paths.project = prompts().savePath(projectDialog, DialogFilter::project);
    paths.page = prompts().savePath(pageDialog, DialogFilter::page);
    paths.pageRecord = paths.page;
    return !paths.project.isEmpty() && !paths.page.isEmpty();
}

bool ProjectController::writeFile(const QString &path, QByteArrayView bytes) {
    const Status written = [&] {
        BusyCursor busy;
        return writeFileAtomically(path, bytes);
    }();
    if (written.ok())
        return true;
    prompts().message(QStringLiteral("无法写入文件 %1：%2").arg(path, written.error()), Prompts::Critical);
    return false;
}

bool ProjectController::writeBothFiles(const Paths &paths) {
    const AppState &state = m_state;
    if (!writeFile(paths.page, ProjectFiles::pageFileBytes(m_editor->wholeText())))
        return false;
    return writeFile(paths.project,
                     ProjectFiles::projectFileBytes({state.pjtitle(), state.charset(), paths.pageRecord}));
}

bool ProjectController::saveProject() {
    AppState &state = m_state;
    // A page path that the opened project file gave relative to its folder is written back so.
    Paths paths{state.projectPath(), state.pagePath(), state.pageRecord()};
    if (!state.ars() && !askBothPaths(paths))
        return false;
    if (!writeBothFiles(paths))
        return false;
    state.setProjectPath(paths.project);
    state.setPagePath(paths.page, paths.pageRecord);
    state.setArs(true);
    m_editor->setModified(false);
    return true;
}

bool ProjectController::saveProjectAs() {
    Paths paths;
    if (!askBothPaths(paths) || !writeBothFiles(paths))
        return false;
    AppState &state = m_state;
    state.setProjectPath(paths.project);
    state.setPagePath(paths.page);
    m_editor->setModified(false);
    return true;
}

void ProjectController::newProject() {
    AppState &state = m_state;
    if (state.ars()) {
        // The current project is saved under the names chosen now.
        Paths paths;
        if (!askBothPaths(paths) || !writeBothFiles(paths))
            return;
        state.setProjectPath(paths.project);
        state.setPagePath(paths.page);
        state.setPjtitle(AppText::newProjectTitle);
    } else {
        if (!confirmDiscardChanges())
            return;
        state.setPjtitle(AppText::newProjectTitle, AppState::Caption::WithVersionLabel);
    }
    state.setCharset(AppText::defaultCharset);
    m_editor->setWholeText(QString());
    m_editor->setModified(false);
    state.setArs(false);
}

void ProjectController::openProject() {
    if (!confirmDiscardChanges())
        return;
    const QString path = prompts().openPath(projectDialog, DialogFilter::project);
    if (path.isEmpty())
        return;
    openProjectFile(path);
}

void ProjectController::openFile(const QString &path) {
    if (PageFile::isPageFile(path))
        openPageFile(path);
    else
        openProjectFile(path);
}

void ProjectController::openProjectFile(const QString &path) {
    // Nothing changes unless the project file gives all three records.
    const Result<QByteArray> bytes = [&] {
        BusyCursor busy;
        return PageFile::readWholeFile(path);
    }();
    if (!bytes.ok()) {
        prompts().message(QStringLiteral("无法读取工程文件 %1：%2").arg(path, bytes.error()), Prompts::Critical);
        return;
    }
    const Result<ProjectFiles::ProjectRecord> read = ProjectFiles::readProjectFile(bytes.value());
    if (!read.ok()) {
        prompts().message(QStringLiteral("无法打开工程文件 %1：%2").arg(path, read.error()), Prompts::Critical);
        return;
    }
    const ProjectFiles::ProjectRecord &project = read.value();

    // The page is checked before anything changes: a page that is there but cannot be read
    // leaves the editor, the caption and the project as they were.
    // A relative page path counts from the project file's folder, whatever the current folder is.
    const QString pagePath = ProjectFiles::resolvePagePath(project.pagePath, path);
    QFile file(pagePath);
    const Result<PageFile::Opened> opened = PageFile::openRegularFile(file);
    if (!opened.ok()) {
        prompts().message(QStringLiteral("无法读取页面文件 %1：%2").arg(pagePath, opened.error()), Prompts::Critical);
        return;
    }

    // A missing page still opens the project: its title, character set and paths take effect.
    AppState &state = m_state;
    state.setPjtitle(project.title);
    state.setCharset(project.charset);
    state.setPagePath(pagePath, project.pagePath);
    state.setProjectPath(path);
    if (opened.value() == PageFile::Opened::Missing) {
        prompts().message(QStringLiteral("工程文件未找到！"), Prompts::Critical);
        return;
    }
    readPageIntoEditor(file, pagePath);
}

void ProjectController::openPageFile(const QString &pagePath) {
    // Only the editor's text changes: title, character set, paths and caption stay those of the
    // new project, so the first Save asks where to keep it.
    QFile file(pagePath);
    const Result<PageFile::Opened> opened = PageFile::openRegularFile(file);
    if (!opened.ok()) {
        prompts().message(QStringLiteral("无法读取页面文件 %1：%2").arg(pagePath, opened.error()), Prompts::Critical);
        return;
    }
    if (opened.value() == PageFile::Opened::Missing) {
        prompts().message(QStringLiteral("工程文件未找到！"), Prompts::Critical);
        return;
    }
    readPageIntoEditor(file, pagePath);
}

void ProjectController::readPageIntoEditor(QFile &file, const QString &pagePath) {
    // The opened page replaces the editor's text entirely. It is read, decoded and joined piece
    // by piece straight into the editor, so a large page is never held whole as bytes and as text
    // at once; the window keeps painting meanwhile, but takes no input until the page is in.
    // Keeping the old text as well would double the memory a large page needs, and the user has
    // already let it go; so a read that fails half-way leaves the part read so far, not marked as
    // modified (the file on disk is the whole page), and the message says the page is incomplete.
    CodeEditor *editor = m_editor;
    QString error;
    bool hadErrors = false;
    {
        BusyCursor busy;
        editor->beginLoad();
        QElapsedTimer sincePaint;
        sincePaint.start();
        bool reserved = false;
        const TextCodec::StreamResult read = TextCodec::readJoined(file, [&](QStringView piece) {
            editor->appendLoaded(piece);
            if (!reserved) {
                // Size the editor once from how much the first piece grew when converted.
                const double growth = double(editor->length()) / double(qMax<qint64>(1, file.pos()));
                editor->reserve(qint64(double(file.size()) * growth * 1.05));
                reserved = true;
            }
            if (sincePaint.elapsed() > 250) {
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                sincePaint.restart();
            }
        });
        if (!read.ok)
            error = read.error;
        hadErrors = read.hadErrors;
        editor->endLoad();
    }
    if (!error.isEmpty()) {
        prompts().message(QStringLiteral("读取页面文件 %1 时出错：%2\n编辑器中的页面不完整，只有出错前读出的部分；"
                                         "请不要保存，以免用不完整的页面替换该文件。")
                              .arg(pagePath, error),
                          Prompts::Critical);
        return;
    }
    if (hadErrors)
        prompts().message(QStringLiteral("页面文件 %1 中有些字节无法识别，已显示为替换字符“\uFFFD”；"
                                         "如果保存此页面，这些字节将以替换字符保存。")
                              .arg(pagePath),
                          Prompts::Exclamation);
}

void ProjectController::exportPage() {
    const QString path = prompts().savePath(exportDialog, DialogFilter::html);
    if (path.isEmpty())
        return;
    const AppState &state = m_state;
    const QString document = wrapPage(state.pjtitle(), state.charset(), m_editor->wholeText());
    writeFile(path, documentBytes(document, state.charset()));
}

void ProjectController::runInBrowser() {
    const AppState &state = m_state;
    const QString path = binHtmlPath();
    const QString document = wrapPage(state.pjtitle(), state.charset(), m_editor->wholeText());
    if (!writeFile(path, documentBytes(document, state.charset())))
        return;
    // Opened by the desktop's handler for HTML files: no command line, so no path can run as one.
    if (!launcher().openUrl(QUrl::fromLocalFile(path)))
        prompts().message(QStringLiteral("无法在浏览器中打开 %1").arg(path), Prompts::Exclamation);
}

void ProjectController::propertyActivated(const QString &item) {
    if (item == QStringLiteral("标题"))
        askTitle();
    else if (item == QStringLiteral("字符编码"))
        showEncodingWindow();
}

void ProjectController::askTitle() {
    AppState &state = m_state;
    const QString answer = prompts().inputText(QStringLiteral("请输入工程标题"));
    // An empty answer (also a cancelled prompt) keeps the old title and caption.
    if (answer.isEmpty())
        return;
    state.setPjtitle(answer);
}

void ProjectController::showEncodingWindow() {
    showOnce(m_encodingWindow, [this] { return new CharsetWindow(m_state, &m_chosenCharset); });
}

bool ProjectController::confirmDiscardChanges() {
    if (!m_editor->isModified())
        return true;
    switch (prompts().askSaveChanges(QStringLiteral("当前页面已修改，是否保存？"))) {
    case Prompts::SaveChoice::Save:
        return saveProject();
    case Prompts::SaveChoice::Discard:
        return true;
    case Prompts::SaveChoice::Cancel:
        break;
    }
    return false;
}
