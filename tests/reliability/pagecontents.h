#pragma once

#include <QString>

// The two page texts that the killed-save test alternates between: the same size, different
// content, Chinese, the euro sign and a character outside the legacy code page in both.
inline QString savedPageText(char which, int megabytes) {
    const QString line = which == 'A' ? QStringLiteral("<p>旧的内容 old €</p>\r\n")
                                      : QStringLiteral("<p>新 new \U00020000 内容</p>\r\n");
    return line.repeated(megabytes * 1024 * 1024 / int(line.size()));
}
