#pragma once

#include <QPointer>
#include <QWidget>

// A secondary window lives at most once: the first call makes it with makeWindow() and stores it
// before prepare() fills it, so that anything prepare() shows finds the window already open; every
// call then shows it and brings it to the front. The pointer clears itself when the window is deleted.
template <typename Window, typename Factory, typename Prepare>
Window *showOnce(QPointer<Window> &window, Factory makeWindow, Prepare prepare) {
    if (!window) {
        window = makeWindow();
        prepare(window.data());
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

template <typename Window, typename Factory> Window *showOnce(QPointer<Window> &window, Factory makeWindow) {
    return showOnce(window, makeWindow, [](Window *) {});
}
