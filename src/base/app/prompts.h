#pragma once

#include "base/app/product.h"

#include <QString>
#include <QStringList>

// Every modal question the program asks goes through this interface, so that tests can
// answer them from a script. Message and input boxes without a title of their own carry
// the application title.
class Prompts {
public:
    // Message-box style codes: the icon shown beside the text.
    enum Style { NoIcon = 0, Critical = 16, Exclamation = 48, Information = 64 };
    enum class SaveChoice { Save, Discard, Cancel };

    virtual ~Prompts() = default;

    virtual void message(const QString &text, int style = NoIcon, const QString &title = {}) = 0;
    // Returns the typed text, or the empty text when cancelled.
    virtual QString inputText(const QString &prompt, const QString &title = {}) = 0;
    // File dialogs, named as in the program's windows (saveproject, savepgw, opensave, openpic).
    // Each returns the chosen full path or the empty text when cancelled.
    virtual QString openPath(const QString &dialogName, const QString &filter) = 0;
    virtual QString savePath(const QString &dialogName, const QString &filter) = 0;
    // 保存 / 不保存 / 取消 for work that would otherwise be lost.
    virtual SaveChoice askSaveChanges(const QString &text) = 0;
    // A question answered with one of several buttons, captioned in order; returns the index of
    // the one chosen, or -1 when the box was closed without a choice.
    virtual int choose(const QString &text, const QStringList &buttons, int style = NoIcon) = 0;
};

namespace DialogFilter {
inline const QString project = Product::name + QStringLiteral("工程文件(*.pgj)");
inline const QString page = Product::name + QStringLiteral("页面文件(*.pgw)");
inline const QString html = QStringLiteral("网页文件(*.html)");
inline const QString statements = QStringLiteral("语句列表(*.dat)");
inline const QString anyFile = QStringLiteral("所有文件(*.*)");
} // namespace DialogFilter
