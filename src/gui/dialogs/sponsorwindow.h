#pragma once

#include <QWidget>

// The sponsor window (FrmZZ): two buttons, each opening one of the sponsor's links in the
// default web browser.
class SponsorWindow : public QWidget {
    Q_OBJECT
public:
    SponsorWindow();
};
