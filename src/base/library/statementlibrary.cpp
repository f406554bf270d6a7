/*
 * Holds the open library as three lists: the rows (at most rowLimit), the hidden lines beyond that
 * limit, and every line as last read or written. File work is left to StatementStore. load and a
 * save that takes in other copies' changes replace all three lists through adopt, which emits
 * reset(). add and remove touch only the rows and emit their own signal and then changed(), so the
 * lines as read stay the base that save merges against.
 */
#include "statementlibrary.h"

#include "base/library/statementstore.h"

StatementLibrary::StatementLibrary(const QString &path, const QString &fallbackPath, QObject *parent)
    : QObject(parent), m_path(path), m_fallbackPath(fallbackPath) {}

int StatementLibrary::rowLimit() {
    return StatementStore::maxStatements;
}

StatementLibrary::Loaded StatementLibrary::load() {
    Loaded loaded;
    loaded.path = StatementStore::sourcePath(m_path, m_fallbackPath);
    StatementStore::ReadResult read = StatementStore::readFile(loaded.path);
    // A failed read still adopts the whole lines read before the failure, so the rows are whatever
    // came before it.
    loaded.readFailed = read.status == StatementStore::ReadStatus::Failed;
    loaded.hidden = int(read.parsed.overflow.size());
    loaded.decodeErrors = read.parsed.decodeErrors;
    // The full line list is built before the moves below, because allLines reads the statements
    // and overflow that are then moved out.
    QStringList lines = StatementStore::allLines(read.parsed);
    adopt(std::move(read.parsed.statements), std::move(read.parsed.overflow), std::move(lines));
    return loaded;
}

QStringList StatementLibrary::statements() const {
    return m_rows + m_hidden;
}

Status StatementLibrary::canAdd() const {
    if (m_rows.size() >= rowLimit())
        return Failure{QStringLiteral("语句列表已满：最多只能保存 %1 条语句，请先删除不用的语句。").arg(rowLimit()),
                       FailureKind::TooLarge};
    return {};
}

Status StatementLibrary::add(const QString &statement) {
    // The limit is checked before the content, so a full library reports TooLarge even for an
    // empty statement.
    if (const Status room = canAdd(); !room.ok())
        return room;
    if (statement.isEmpty())
        return Failure{QStringLiteral("输入语句不得为空！"), FailureKind::Invalid};
    // A line break would split the statement in two in the file, which has one statement per line.
    if (statement.contains(QLatin1Char('\r')) || statement.contains(QLatin1Char('\n')))
        return Failure{QStringLiteral("语句中不能有换行：每条语句只能是一行文字，请重新输入。"), FailureKind::Invalid};
    m_rows.append(statement);
    emit added(statement);
    emit changed();
    return {};
}

void StatementLibrary::remove(int row) {
    // Only rows can be removed: the hidden lines have no row index.
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows.removeAt(row);
    emit removed(row);
    emit changed();
}

Status StatementLibrary::save() {
    const QStringList mine = statements();
    Result<QStringList> saved = StatementStore::saveMergedLines(m_path, m_fallbackPath, m_read, mine);
    if (!saved.ok())
        return saved.failure();
    // What was written is now both the file as read and the list, so a second save applies
    // nothing twice.
    QStringList written = std::move(saved).value();
    // When the merge changed nothing, the rows and hidden lines already match what was written, so
    // only the lines as read move on and no reset() is emitted.
    if (written == mine) {
        m_read = std::move(written);
        return {};
    }
    // The written lines are split at the row limit again: for example, 32770 lines give 32767 rows
    // and 3 hidden lines.
    QStringList hidden = written.mid(rowLimit());
    QStringList rows = written.mid(0, rowLimit());
    adopt(std::move(rows), std::move(hidden), std::move(written));
    return {};
}

// The lines as read are left alone, so a later save still merges against the library's own file.
Status StatementLibrary::saveAs(const QString &path) const {
    return StatementStore::writeFile(path, statements());
}

void StatementLibrary::adopt(QStringList rows, QStringList hidden, QStringList read) {
    m_rows = std::move(rows);
    m_hidden = std::move(hidden);
    m_read = std::move(read);
    emit reset();
}
