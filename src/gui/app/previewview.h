#pragma once

#include <QWebEngineView>

// The preview browser (codepreview). It shows a local file with its charset given explicitly
// (GB18030, the program's file encoding) instead of letting the engine guess it, and the page
// it shows cannot read other local files.
class PreviewView : public QWebEngineView {
    Q_OBJECT
public:
    explicit PreviewView(QWidget *parent = nullptr);

    // Shows the file (read afresh on every call).
    void showFile(const QString &path);

    // Must run before the application object is created.
    static void registerScheme();
};
