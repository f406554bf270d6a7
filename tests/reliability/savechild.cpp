// Saves a large page to one file over and over, alternating between two contents (B first), the
// way the Save command writes a page file, until it is killed. Prints "ready" before the first
// save and "saved" after each one.
// Usage: pagora_savechild <page file> <megabytes>
#include "base/app/atomicfile.h"
#include "base/project/projectfiles.h"
#include "pagecontents.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[]) {
    if (argc != 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int megabytes = std::atoi(argv[2]);
    const QByteArray contents[] = {ProjectFiles::pageFileBytes(savedPageText('B', megabytes)),
                                   ProjectFiles::pageFileBytes(savedPageText('A', megabytes))};
    std::puts("ready");
    std::fflush(stdout);
    for (unsigned n = 0;; ++n) {
        const Status saved = writeFileAtomically(path, contents[n % 2]);
        if (!saved.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(saved.error()));
            return 1;
        }
        std::puts("saved");
        std::fflush(stdout);
    }
}
