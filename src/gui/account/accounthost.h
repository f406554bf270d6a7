#pragma once

#include <QString>

// What signing in and out changes outside the account windows: the welcome text.
class AccountHost {
public:
    virtual ~AccountHost() = default;
    // Shows the text in both welcome labels, or hides them.
    virtual void showWelcome(const QString &text) = 0;
    virtual void hideWelcome() = 0;
};
