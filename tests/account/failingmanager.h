#pragma once

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkRequest>

// Turns its next requests into ones the client cannot make (an unknown scheme), standing for a
// failure of the platform before anything reaches the server.
class FailingManager : public QNetworkAccessManager {
public:
    FailingManager() { setProxy(QNetworkProxy::NoProxy); }

    int passFirst = 0; // requests let through before the failures begin
    int failuresLeft = 0;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *data) override {
        if (passFirst > 0) {
            --passFirst;
            return QNetworkAccessManager::createRequest(op, request, data);
        }
        if (failuresLeft <= 0)
            return QNetworkAccessManager::createRequest(op, request, data);
        --failuresLeft;
        QNetworkRequest broken(request);
        broken.setUrl(QUrl(QStringLiteral("unknown-scheme://127.0.0.1/")));
        return QNetworkAccessManager::createRequest(op, broken, data);
    }
};
