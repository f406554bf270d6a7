#pragma once

#include "base/recovery/journalfile.h"

#include <QString>

// The page the journal child edits: Chinese, the euro sign and a character beyond the BMP.
inline QString journalBase(int megabytes) {
    const QString line = QStringLiteral("<p>未保存的内容 € \U00020000</p>\r\n");
    return line.repeated(megabytes * 1024 * 1024 / int(line.size()));
}

// Edit k: one line of fixed length, so that the number of edits in a text follows from its size.
inline QString journalEdit(int k) {
    return QStringLiteral("<p>编辑 %1</p>\r\n").arg(k, 7, 10, QLatin1Char('0'));
}

inline JournalRecord crashedProject() {
    JournalRecord record;
    record.title = QStringLiteral("崩溃前的工程");
    record.charset = QStringLiteral("UTF-8");
    record.projectPath = QStringLiteral("/nowhere/崩溃.pgj");
    record.pagePath = QStringLiteral("/nowhere/崩溃.pgw");
    record.saved = true;
    return record;
}
