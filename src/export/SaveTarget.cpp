#include "export/SaveTarget.h"

#include "base/FileErrorText.h"
#include "base/UserError.h"

#include <QDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

// The temporary name sits beside the target, so the final rename never crosses file systems. No
// flush to the disk is forced: an export of many pages would wait on every one.
SaveTarget::SaveTarget(const QString& path) : m_path(path), m_file(path + QStringLiteral(".part")) {
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw UserError(failureText(m_path, m_file.errorString()));
}

SaveTarget::~SaveTarget() {
    if (!m_committed) {
        m_file.close();
        m_file.remove();
    }
}

void SaveTarget::write(const QByteArray& bytes) {
    if (m_file.write(bytes) != bytes.size())
        throw UserError(failureText(m_path, m_file.errorString()));
}

void SaveTarget::commit() {
    if (!m_file.flush()) {
        const QString reason = m_file.errorString();
        throw UserError(failureText(m_path, reason));
    }
    m_file.close();
    // rename() replaces an existing target in one step.
    if (std::rename(QFile::encodeName(m_file.fileName()).constData(),
                    QFile::encodeName(m_path).constData()) != 0)
        throw UserError(failureText(m_path, QString::fromLocal8Bit(std::strerror(errno))));
    m_committed = true;
}

QString SaveTarget::failureText(const QString& path, const QString& reason) {
    return FileErrorText::writeFailure(path, reason);
}
