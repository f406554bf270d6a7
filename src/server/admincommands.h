#pragma once

#include <QStringList>

// `pagora-server user list|delete NAME|set-password NAME [--database ...]`: the administrator's
// tools on the same database as the server. Returns the process exit code.
int runUserCommand(const QStringList &arguments);

// pagora-server backup DEST --database sqlite:PATH: a consistent copy of a live database.
int runBackupCommand(const QStringList &arguments);
