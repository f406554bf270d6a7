// Any bytes read as a project file give either the three records or an error text; records that
// the project writer wrote come back as they were.
#include "base/project/projectfiles.h"
#include "fuzzinput.h"

#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

bool sameRecord(const ProjectFiles::ProjectRecord &a, const ProjectFiles::ProjectRecord &b) {
    return a.title == b.title && a.charset == b.charset && a.pagePath == b.pagePath;
}

// A successful read is the three records, none holding a line end; a failed one says why.
void requireWellFormed(const Result<ProjectFiles::ProjectRecord> &read) {
    if (!read.ok()) {
        require(!read.error().isEmpty());
        return;
    }
    require(read.error().isEmpty());
    // Empty lines at the start vanish, so the title is never empty.
    require(!read.value().title.isEmpty());
    for (const QString *field : {&read.value().title, &read.value().charset, &read.value().pagePath})
        require(!field->contains(QLatin1Char('\r')));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // The input as a file on disk.
    const Result<ProjectFiles::ProjectRecord> raw =
        ProjectFiles::readProjectFile(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    requireWellFormed(raw);
    if (raw.ok()) {
        // What was read, written again, reads the same.
        const Result<ProjectFiles::ProjectRecord> again =
            ProjectFiles::readProjectFile(ProjectFiles::projectFileBytes(raw.value()));
        require(again.ok() && sameRecord(again.value(), raw.value()));
    }

    // The input as three texts that a project is saved with.
    FuzzInput input(data, size);
    ProjectFiles::ProjectRecord record;
    record.title = input.nextText();
    record.charset = input.nextText();
    record.pagePath = input.nextText();
    const Result<ProjectFiles::ProjectRecord> written =
        ProjectFiles::readProjectFile(ProjectFiles::projectFileBytes(record));
    requireWellFormed(written);
    // A carriage return inside a field is a line end in the file, and an empty title is an empty
    // first line, which reading drops; every other record comes back unchanged.
    const bool plain = !record.title.isEmpty() && !record.title.contains(QLatin1Char('\r')) &&
                       !record.charset.contains(QLatin1Char('\r')) && !record.pagePath.contains(QLatin1Char('\r'));
    if (plain)
        require(written.ok() && sameRecord(written.value(), record));
    return 0;
}
