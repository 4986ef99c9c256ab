#include "export/SaveTarget.h"

#include "app/UserError.h"

#include <QDir>

SaveTarget::SaveTarget(const QString& path) : m_path(path), m_file(path) {
    if (!m_file.open(QIODevice::WriteOnly))
        throw UserError(failureText(m_path, m_file.errorString()));
}

void SaveTarget::write(const QByteArray& bytes) {
    if (m_file.write(bytes) != bytes.size())
        throw UserError(failureText(m_path, m_file.errorString()));
}

void SaveTarget::commit() {
    if (!m_file.commit())
        throw UserError(failureText(m_path, m_file.errorString()));
}

QString SaveTarget::failureText(const QString& path, const QString& reason) {
    return QStringLiteral("无法写入文件 %1\r%2").arg(QDir::toNativeSeparators(path), reason);
}
