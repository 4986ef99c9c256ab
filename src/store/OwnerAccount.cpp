/*
 * Finds the owner's user name, alias and nickname in two files: LoginInfo2.dat, a protobuf whose
 * field 1 carries login records, and the MMKV setting files named after a user. find reads the
 * login file first. Then each MMKV file whose name hashes to the account code, and whose stored
 * user name matches that name, overwrites the fields it holds non-empty. Both decoders check a
 * record against the account code or the file name, so data of another account contributes
 * nothing. A file that SmallFile does not return reads as empty bytes and adds nothing.
 */
#include "store/OwnerAccount.h"

#include "base/SmallFile.h"
#include "store/Md5Hex.h"
#include "store/ProtobufReader.h"

#include <QDir>
#include <QHash>
#include <QStringDecoder>

namespace {

constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;

// The owner files lie in the record folder: a link there is not followed, whatever it leads to.
QByteArray readSmallFile(const QString& path) {
    return SmallFile::read(path, kMaxFileSize, SmallFile::Links::Refuse).value_or(QByteArray());
}

// Fields 1, 2 and 3 fill user name, alias and nickname in that order. A record that is not valid
// protobuf, has no user name, or whose user name does not hash to the account code is passed over.
std::optional<OwnerAccount> fromRecord(const QByteArray& record, const QString& accountCode) {
    const ProtobufReader reader(record);
    if (!reader.isValid())
        return std::nullopt;
    OwnerAccount account{reader.text(1), reader.text(2), reader.text(3)};
    if (account.userName.isEmpty() || Md5Hex(account.userName) != accountCode)
        return std::nullopt;
    return account;
}

// Stateless decoding with a hasError check: any invalid UTF-8 yields an empty string rather than
// replacement characters.
QString utf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

}  // namespace

QString OwnerAccount::label() const {
    if (userName.isEmpty())
        return {};
    if (nickName.isEmpty())
        return QStringLiteral("本人：") + userName;
    return QStringLiteral("本人：") + nickName + QStringLiteral("（") + userName + QStringLiteral("）");
}

OwnerAccount OwnerAccount::fromLoginInfo(const QByteArray& data, const QString& accountCode) {
    const ProtobufReader file(data);
    for (const QByteArray& field : file.repeated(1)) {
        // Field 1 is read both ways the records are found: one record per field, or one field holding
        // records each preceded by its varint length. The account code decides which record is ours.
        if (std::optional<OwnerAccount> account = fromRecord(field, accountCode))
            return *account;
        // This is the second reading, where the field is a run of length-prefixed records. A
        // varint that cannot be read, or a length that reaches past the field's end, stops the
        // walk instead of reading beyond it.
        qsizetype at = 0;
        while (at < field.size()) {
            quint64 length = 0;
            if (!ProtobufReader::readVarint(field, &at, &length) ||
                length > static_cast<quint64>(field.size() - at))
                break;
            const QByteArray record = field.mid(at, static_cast<qsizetype>(length));
            at += static_cast<qsizetype>(length);
            if (std::optional<OwnerAccount> account = fromRecord(record, accountCode))
                return *account;
        }
    }
    return {};
}

OwnerAccount OwnerAccount::fromMmkv(const QByteArray& data) {
    if (data.size() < 8)
        return {};
    // The first four bytes are a little-endian count of the bytes in use after that 4-byte header.
    // For example, 10 00 00 00 gives 16, so the content ends at byte 20 or at the end of the file,
    // whichever comes first. Entries are read from byte 8.
    quint32 actualSize = 0;
    for (int i = 3; i >= 0; --i)
        actualSize = (actualSize << 8) | static_cast<quint8>(data.at(i));
    const qsizetype end = qMin<qsizetype>(data.size(), 4 + static_cast<qsizetype>(actualSize));
    const QByteArray content = data.left(end);
    QHash<QByteArray, QString> values;
    qsizetype at = 8;
    // MMKV appends: a later entry of a key replaces the earlier one. A damaged entry ends the walk.
    while (at < content.size()) {
        quint64 keyLength = 0;
        if (!ProtobufReader::readVarint(content, &at, &keyLength) ||
            keyLength > static_cast<quint64>(content.size() - at))
            break;
        const QByteArray key = content.mid(at, static_cast<qsizetype>(keyLength));
        at += static_cast<qsizetype>(keyLength);
        quint64 valueLength = 0;
        if (!ProtobufReader::readVarint(content, &at, &valueLength) ||
            valueLength > static_cast<quint64>(content.size() - at))
            break;
        const QByteArray value = content.mid(at, static_cast<qsizetype>(valueLength));
        at += static_cast<qsizetype>(valueLength);
        // Each value must itself be exactly one length-prefixed string. A value whose inner length
        // does not cover it exactly removes any earlier value of the key instead of leaving the
        // stale one.
        qsizetype inner = 0;
        quint64 textLength = 0;
        if (ProtobufReader::readVarint(value, &inner, &textLength) &&
            textLength == static_cast<quint64>(value.size() - inner))
            values.insert(key, utf8(value.mid(inner)));
        else
            values.remove(key);
    }
    // A key that is absent gives an empty field; find then rejects the result, because the user
    // name does not match the file name.
    return {values.value("86"), values.value("87"), values.value("88")};
}

OwnerAccount OwnerAccount::find(const QString& recordFolder, const QString& accountCode) {
    const QDir folder(recordFolder);
    OwnerAccount found =
        fromLoginInfo(readSmallFile(folder.filePath(QStringLiteral("LoginInfo2.dat"))), accountCode);
    const QDir mmkv(folder.filePath(QStringLiteral("MMappedKV")));
    const QString prefix = QStringLiteral("mmsetting.archive.");
    for (const QString& name : mmkv.entryList({prefix + QLatin1Char('*')}, QDir::Files)) {
        const QString userName = name.mid(prefix.size());
        // The ".crc" files beside the archives are skipped. Only a file whose name part hashes to
        // the account code is read.
        if (userName.endsWith(QLatin1String(".crc")) || Md5Hex(userName) != accountCode)
            continue;
        const OwnerAccount fromFile = fromMmkv(readSmallFile(mmkv.filePath(name)));
        if (fromFile.userName != userName)
            continue;  // the file does not hold what its name says: trust neither
        // Non-empty fields from the file replace those from LoginInfo2.dat. If several files
        // match, the one listed later wins for each field it holds.
        found.userName = userName;
        if (!fromFile.alias.isEmpty())
            found.alias = fromFile.alias;
        if (!fromFile.nickName.isEmpty())
            found.nickName = fromFile.nickName;
    }
    return found;
}
