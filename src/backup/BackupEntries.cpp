/*
 * Reads a backup's manifest, either the SQLite Manifest.db or the older binary Manifest.mbdb, into
 * BackupEntry values, keeping only the app and group domains. For Manifest.db, the query filters
 * on the two bound domains, and each row's archived `file` blob goes through readFileBlob for the
 * size, protection class and wrapped key. For Manifest.mbdb, MbdbCursor walks the records after
 * the header, and each record is read in full even when its domain is dropped. The fileID there is
 * computed from domain and path, and a truncated record throws UserError.
 */
#include "backup/BackupEntries.h"

#include "backup/PlistNode.h"
#include "base/UserError.h"
#include "store/Database.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>

namespace BackupEntries {

namespace {
// Only the exact values 1, 2 and 4 map to a kind, so a value with several bits set becomes Other.
BackupEntry::Kind kindOfFlags(qint64 flags) {
    switch (flags) {
        case 1:
            return BackupEntry::Kind::File;
        case 2:
            return BackupEntry::Kind::Directory;
        case 4:
            return BackupEntry::Kind::Symlink;
        default:
            return BackupEntry::Kind::Other;
    }
}

// The top four bits hold the file type and the permission bits are masked away, e.g. 0x81A4 &
// 0xF000 = 0x8000 gives File.
BackupEntry::Kind kindOfMode(quint16 mode) {
    switch (mode & 0xF000) {
        case 0x8000:
            return BackupEntry::Kind::File;
        case 0x4000:
            return BackupEntry::Kind::Directory;
        case 0xA000:
            return BackupEntry::Kind::Symlink;
        default:
            return BackupEntry::Kind::Other;
    }
}

bool wanted(const QString& domain) {
    return domain == appDomain() || domain == groupDomain();
}

// Reads the big-endian fields of an mbdb record; any read past the end marks the file damaged.
class MbdbCursor {
  public:
    explicit MbdbCursor(const QByteArray& data) : m_data(data) {}
    bool atEnd() const { return m_at >= m_data.size(); }
    bool ok() const { return m_ok; }

    // A length of 0xFFFF marks an absent string and yields empty without consuming bytes.
    QByteArray string() {
        const quint16 length = number<quint16>();
        if (!m_ok || length == 0xFFFF)
            return {};
        return take(length);
    }
    template <typename T>
    T number() {
        const QByteArray bytes = take(sizeof(T));
        return m_ok ? qFromBigEndian<T>(bytes.constData()) : T(0);
    }
    void skip(qsizetype count) { take(count); }

  private:
    // Comparing against the remaining size avoids overflowing m_at + count; once a read fails,
    // every later read fails too.
    QByteArray take(qsizetype count) {
        if (!m_ok || count > m_data.size() - m_at) {
            m_ok = false;
            return {};
        }
        const QByteArray bytes = m_data.mid(m_at, count);
        m_at += count;
        return bytes;
    }
    const QByteArray& m_data;
    // Starts past the 6-byte "mbdb\x05\x00" header that readMbdb checks first.
    qsizetype m_at = 6;
    bool m_ok = true;
};
}  // namespace

QString appDomain() {
    return QStringLiteral("AppDomain-com.tencent.xin");
}

QString groupDomain() {
    return QStringLiteral("AppDomainGroup-group.com.tencent.xin");
}

void readFileBlob(const QByteArray& blob, BackupEntry& entry) {
    const Plist archive = Plist::parse(blob);
    const PlistNode objects = archive["$objects"];
    // When $top has no root UID, object 1 is taken as the root.
    qint64 rootIndex = archive["$top"]["root"].uid();
    if (rootIndex < 0)
        rootIndex = 1;
    const PlistNode file = objects.at(static_cast<quint32>(rootIndex));
    entry.size = file["Size"].unsignedInteger();
    entry.protectionClass = static_cast<quint32>(file["ProtectionClass"].integer(0));
    // The key is either stored inline or referenced by UID, and the referenced object may be a
    // dict holding NS.data.
    PlistNode key = file["EncryptionKey"];
    if (key.uid() >= 0)
        key = objects.at(static_cast<quint32>(key.uid()));
    const QByteArray wrapped = key.isDict() ? key["NS.data"].data() : key.data();
    // Drops the 4-byte class prefix, so 4 bytes or fewer leave no key.
    entry.encryptionKey = wrapped.size() > 4 ? wrapped.mid(4) : QByteArray();
}

QList<BackupEntry> readManifestDb(const QString& path) {
    Database db;
    db.open(path, Database::Mode::ReadOnly);
    Statement query = db.prepare(QStringLiteral(
        "SELECT fileID, domain, relativePath, flags, file FROM Files WHERE domain IN (?1, ?2)"));
    query.bind(1, appDomain()).bind(2, groupDomain());
    QList<BackupEntry> entries;
    while (query.step()) {
        BackupEntry entry;
        entry.fileID = query.text(0);
        entry.domain = query.text(1);
        entry.relativePath = query.text(2);
        entry.kind = kindOfFlags(query.int64(3));
        const QByteArrayView blob = query.rawBlob(4);
        if (!blob.isEmpty())
            readFileBlob(blob.toByteArray(), entry);
        entries.append(entry);
    }
    return entries;
}

QList<BackupEntry> readMbdb(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw UserError(QStringLiteral("无法读取 %1：%2").arg(path, file.errorString()));
    const QByteArray data = file.readAll();
    if (!data.startsWith(QByteArrayLiteral("mbdb\x05\x00")))
        throw UserError(QStringLiteral("备份清单 Manifest.mbdb 的格式无法识别"));
    QList<BackupEntry> entries;
    MbdbCursor cursor(data);
    while (!cursor.atEnd()) {
        BackupEntry entry;
        const QByteArray domain = cursor.string();
        const QByteArray relativePath = cursor.string();
        entry.domain = QString::fromUtf8(domain);
        entry.relativePath = QString::fromUtf8(relativePath);
        cursor.string();  // link target
        cursor.string();  // data hash
        entry.encryptionKey = cursor.string();
        entry.kind = kindOfMode(cursor.number<quint16>());
        // Skips 28 bytes in all.
        cursor.skip(8 + 4 + 4 + 3 * 4);  // inode, user, group, three times
        entry.size = cursor.number<quint64>();
        entry.protectionClass = cursor.number<quint8>();
        const int properties = cursor.number<quint8>();
        for (int i = 0; i < properties; ++i) {
            cursor.string();
            cursor.string();
        }
        // Checked once per record, so a record cut off anywhere, even in its properties, is caught
        // here.
        if (!cursor.ok())
            throw UserError(QStringLiteral("备份清单 Manifest.mbdb 已损坏"));
        // Records in other domains are still read through, which keeps the cursor on the next
        // record's start.
        if (!wanted(entry.domain))
            continue;
        // Hashes the raw bytes, e.g. domain "D" and path "p" hash "D-p" to 40 hex digits.
        entry.fileID = QString::fromLatin1(
            QCryptographicHash::hash(domain + '-' + relativePath, QCryptographicHash::Sha1).toHex());
        entries.append(entry);
    }
    return entries;
}

}  // namespace BackupEntries
