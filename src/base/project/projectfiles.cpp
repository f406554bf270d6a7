#include "projectfiles.h"

#include "base/app/textcodec.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace ProjectFiles {

namespace {
constexpr int projectRecordCount = 3;
}

QByteArray projectFileBytes(const ProjectRecord &record) {
    return TextCodec::record(record.title) + TextCodec::record(record.charset) + TextCodec::record(record.pagePath);
}

Result<ProjectRecord> readProjectFile(QByteArrayView bytes) {
    const TextCodec::Decoded decoded = TextCodec::decode(bytes);
    if (decoded.hadErrors)
        return Failure{QStringLiteral("文件含有无法识别的字节，不是工程文件")};
    const QString joined = TextCodec::joinedText(decoded.text);
    const QStringList pieces = joined.split(TextCodec::crlf);
    // A file of nothing but line ends joins to the empty text, which has no records at all.
    const qsizetype count = joined.isEmpty() ? 0 : pieces.size();
    if (count < projectRecordCount)
        return Failure{
            QStringLiteral("文件只有 %1 条记录，工程文件应有 3 条（标题、字符编码、页面文件路径）").arg(count)};
    return ProjectRecord{pieces[0], pieces[1], pieces[2]};
}

QString resolvePagePath(const QString &pagePath, const QString &projectPath) {
    if (pagePath.isEmpty() || !QFileInfo(pagePath).isRelative())
        return pagePath;
    // Not cleaned: "sub/../p.pgw" must reach what the file system finds there, also when "sub" is a link.
    return QFileInfo(projectPath).absoluteDir().filePath(pagePath);
}

QByteArray pageFileBytes(QStringView text) {
    return TextCodec::record(text);
}

PageReadResult readPageFile(QByteArrayView bytes) {
    PageReadResult result;
    TextCodec::LineJoiner joiner([&result](QStringView piece) { result.text += piece; });
    joiner.feed(bytes);
    joiner.finish();
    result.hadErrors = joiner.hadErrors();
    return result;
}

} // namespace ProjectFiles
