#pragma once

#include "accountservice.h"
#include "base/app/result.h"
#include "serverprotocol.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>

// Everything an administrator can set, from the command line or a small configuration file
// of `key = value` lines (the same names as the long options, '#' starts a comment).
struct ServerConfig {
    QHostAddress address = QHostAddress(QHostAddress::LocalHost);
    quint16 port = 8080;
    AccountService::Settings account;
    QString usage = QStringLiteral("Pagora 账户服务");
    QString tlsCert;
    QString tlsKey;
    int loginFailuresPerMinute = 5; // free failures per (name, address); see Throttle::Policy. 0: no limit
    int registrationsPerHour = 10;  // per client address; 0: no limit
    int requestTimeoutMs = 10000;   // to send a whole request head, and idle time between requests
    ServerProtocol::Limits limits;
    int maxConnections = 512;
    int maxConnectionsPerAddress = 32; // so that one address cannot hold every connection
    int threads = 0;                   // hashing threads; 0: one per processor
    bool metrics = false;              // serve /metrics (Prometheus text) on the listen address

    // The command line without the program name: [--config FILE] [--listen HOST:PORT] ...
    // Options given on the command line win over the file. The failure says what to mend.
    Status parse(const QStringList &arguments);
    // Applies one setting.
    Status set(const QString &key, const QString &value);
    Status readFile(const QString &path);

    static QString usageText();
};
