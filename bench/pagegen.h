#pragma once

#include <QString>

// A deterministic HTML page of about `bytes` bytes in GB18030: markup mixed with Simplified-Chinese
// text, every line ending in CR LF.
QString generatePage(qint64 bytes);
