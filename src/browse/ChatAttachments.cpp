#include "browse/ChatAttachments.h"

#include "browse/MessageKinds.h"
#include "store/StoreLayout.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

ChatAttachments::ChatAttachments(QString accountPath, QString chatHash)
    : m_accountPath(std::move(accountPath)), m_chatHash(std::move(chatHash)) {}

const QString& ChatAttachments::folder() const {
    std::call_once(m_resolved, [this] {
        if (m_accountPath.isEmpty() || !StoreLayout::isSafeName(m_chatHash))
            return;
        // The folder of the path rule itself, so that both can never differ.
        const QString folder =
            QFileInfo(StoreLayout::attachmentPath(m_accountPath, m_chatHash, QStringLiteral("0"),
                                                  QStringLiteral("x")))
                .path();
        if (QFileInfo(folder).isDir() && StoreLayout::isUnder(m_accountPath, folder) &&
            StoreLayout::resolvesInsideAccount(m_accountPath, folder))
            m_folder = folder;
    });
    return m_folder;
}

QString ChatAttachments::file(const QString& localId, const QString& extension) const {
    if (!StoreLayout::isSafeName(localId) || folder().isEmpty())
        return {};
    QString ext = MessageKinds::cleanExtension(extension);
    if (ext.isEmpty())
        ext = QStringLiteral("dat");
    const QString path = StoreLayout::attachmentPath(m_accountPath, m_chatHash, localId, ext);
    // The name holds no separator and the folder resolves inside the account: a regular file that is
    // no link lies inside it too.
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return {};
    return path;
}
