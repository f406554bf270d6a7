#pragma once

#include "passwordhasher.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QList>
#include <QString>
#include <QtConcurrent>

// The floor of every sign-in figure: the password hash alone, one verify at a time and then
// `rounds` verifies spread over every processor at once.
struct HashFloor {
    QByteArray stored;            // a stored hash of "password1"
    double msPerVerify = 0;       // one at a time
    double verifiesPerSecond = 0; // all processors at once
};

inline Result<HashFloor> measureHashFloor(const PasswordHasher &hasher, int rounds) {
    const QString password = QStringLiteral("password1");
    const Result<QByteArray> hashed = hasher.hash(password);
    if (!hashed.ok())
        return hashed.failure();
    HashFloor floor;
    floor.stored = hashed.value();
    QElapsedTimer timer;
    timer.start();
    const int single = 8;
    for (int i = 0; i < single; ++i)
        hasher.verify(floor.stored, password);
    floor.msPerVerify = timer.nsecsElapsed() / 1e6 / single;
    timer.start();
    QList<QFuture<void>> all;
    for (int i = 0; i < rounds; ++i)
        all.append(QtConcurrent::run([&] { hasher.verify(floor.stored, password); }));
    for (auto &f : all)
        f.waitForFinished();
    floor.verifiesPerSecond = rounds / (timer.nsecsElapsed() / 1e9);
    return floor;
}
