#pragma once

#include "base/app/result.h"

#include <QString>

// The account server's base address as the user may set it (the 账户服务器 window, --server):
// an http or https address of a host, with an optional port and path, and nothing else.
namespace ServerAddress {

// The typed address as the requests are built on: lower-case scheme and host, ending in "/".
// A failure says in words what is wrong with it.
Result<QString> parse(const QString &typed);

// The address the user chose, kept per user; empty when none was chosen (or it is no longer valid).
QString stored();
void store(const QString &base);

} // namespace ServerAddress
