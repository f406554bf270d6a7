#pragma once

#include "gui/common/launcher.h"

#include <QList>
#include <QStringList>
#include <QUrl>

// Records what the program would open or start instead of doing it. Installs itself on
// construction and restores the desktop launcher when destroyed.
class RecordingLauncher : public Launcher {
public:
    RecordingLauncher() { setLauncher(this); }
    ~RecordingLauncher() override { setLauncher(nullptr); }

    bool openUrl(const QUrl &url) override {
        openedUrls.append(url);
        return openResult;
    }
    bool startProgram(const QString &program, const QStringList &arguments) override {
        started.append(QStringList{program} + arguments);
        return startResult;
    }

    QList<QUrl> openedUrls;
    QList<QStringList> started; // program followed by its arguments
    bool openResult = true;
    bool startResult = true;
};
