/*
 * Owns the statement library window. showLibrary creates it through showOnce, connects its insert
 * requests to the host and loads it. prepareToExit saves its list before the program ends; when
 * writing fails, the user may retry, save elsewhere or discard. After prepareToExit the window is
 * closed without saving and the pointer is cleared, so the destructor's delete does nothing.
 */
#include "librarycontroller.h"

#include "base/app/programfolder.h"
#include "base/app/prompts.h"
#include "base/library/statementstore.h"
#include "gui/common/qtprompts.h"
#include "gui/common/singlewindow.h"
#include "gui/library/libraryhost.h"
#include "gui/library/statementwindow.h"

#include <QDir>

LibraryController::LibraryController(LibraryHost &host, QObject *parent) : QObject(parent), m_host(host) {}

LibraryController::~LibraryController() {
    delete m_library;
}

StatementWindow *LibraryController::libraryWindow() const {
    return m_library;
}

void LibraryController::showLibrary() {
    showOnce(
        m_library,
        [this] {
            // Top-level and without an owner: the main window stays usable while it is open.
            auto *library = new StatementWindow;
            connect(library, &StatementWindow::insertRequested, this,
                    [this](const QString &statement) { m_host.insertAfterSelection(statement); });
            return library;
        },
        [this](StatementWindow *library) {
            library->load();
            emit libraryOpened(library);
        });
}

bool LibraryController::prepareToExit() {
    if (!m_library)
        return true;
    // The program must not end with the list lost unasked, nor keep the user from ending it.
    for (;;) {
        // Each failed write shows the file path and the error, then loops until a write succeeds
        // or the user's choice ends the loop.
        const Status saved = m_library->trySave();
        if (saved.ok())
            break;
        const QString text =
            QStringLiteral("无法保存语句列表：写入文件 %1 失败（%2）。\n\n"
                           "重试：再次写入该文件。\n"
                           "另存为...：把语句列表写入您选择的另一个文件。\n"
                           "放弃更改并退出：本次打开“我的语句”后新建和删除的语句将全部丢失，无法找回。")
                .arg(QDir::toNativeSeparators(favDatPath()), saved.error());
        const int choice = prompts().choose(
            text, {QStringLiteral("重试"), QStringLiteral("另存为..."), QStringLiteral("放弃更改并退出")},
            Prompts::Critical);
        // The choice numbers follow the button order; any other value returns false, so exit is
        // refused and the window stays open.
        if (choice == 0)
            continue;
        if (choice == 1) {
            // A cancelled or failed Save As goes back to the prompt instead of losing the list.
            if (!saveListAs())
                continue;
            break;
        }
        if (choice == 2)
            break;
        return false;
    }
    m_library->closeWithoutSaving();
    // Deleted later; a window that is already closed must not be shown again.
    m_library = nullptr;
    return true;
}

bool LibraryController::saveListAs() {
    const QString path = prompts().savePath(QStringLiteral("savefav"), DialogFilter::statements);
    // An empty path is taken as a cancelled dialog; the caller then asks again.
    if (path.isEmpty())
        return false;
    const Status written = StatementStore::writeFile(path, m_library->statements());
    if (written.ok())
        return true;
    prompts().message(QStringLiteral("无法写入文件 %1：%2").arg(QDir::toNativeSeparators(path), written.error()),
                      Prompts::Critical);
    return false;
}
