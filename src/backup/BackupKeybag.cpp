/*
 * Parses a keybag's tag-length-value records into attributes and class keys, and checks them for
 * damage. It derives the passcode key from the password in up to two PBKDF2 stages and unwraps the
 * class keys with it. The calls run parse, problem, unlock, then unwrapForClass, which gives empty
 * for any class whose key was never unwrapped. Unwrapped keys are wiped after a failed unlock and
 * in the destructor.
 */
#include "backup/BackupKeybag.h"

#include "backup/BackupCipher.h"

#include <QtEndian>

namespace {
constexpr quint32 kWrapPasscode = 2;

// Counts and flags are 4-byte big-endian values; any other length reads as 0, which parse and
// unlock treat as absent.
quint32 number(const QByteArray& value) {
    return value.size() == 4 ? qFromBigEndian<quint32>(value.constData()) : 0;
}
}  // namespace

BackupKeybag::~BackupKeybag() {
    for (ClassKey& classKey : m_classKeys)
        BackupCipher::wipe(classKey.key);
}

bool BackupKeybag::parse(const QByteArray& blob) {
    m_attributes.clear();
    m_classKeys.clear();
    bool haveUuid = false;
    bool haveWrap = false;
    bool inClass = false;
    quint32 currentClass = 0;
    ClassKey current;
    // Stores the class being built only when a CLAS tag gave it a non-zero number; a later class
    // with the same number replaces the earlier one.
    auto finishClass = [&] {
        if (inClass && currentClass != 0)
            m_classKeys.insert(currentClass, current);
        current = ClassKey();
        currentClass = 0;
    };
    qsizetype at = 0;
    while (at + 8 <= blob.size()) {
        const QByteArray tag = blob.mid(at, 4);
        const quint32 length = qFromBigEndian<quint32>(blob.constData() + at + 4);
        // The loop keeps at + 8 <= size, so the subtraction cannot go negative; a length that runs
        // past the end refuses the whole blob.
        if (length > static_cast<quint64>(blob.size() - at - 8))
            return false;
        const QByteArray value = blob.mid(at + 8, length);
        at += 8 + length;
        // The first UUID and WRAP belong to the keybag; each later UUID starts a class key.
        if (tag == "UUID" && !haveUuid) {
            haveUuid = true;
            m_attributes.insert(tag, value);
        } else if (tag == "WRAP" && !haveWrap) {
            haveWrap = true;
            m_attributes.insert(tag, value);
        } else if (tag == "UUID") {
            finishClass();
            inClass = true;
        } else if (inClass && tag == "CLAS") {
            currentClass = number(value);
        } else if (inClass && tag == "WRAP") {
            current.wrap = number(value);
        } else if (inClass && tag == "WPKY") {
            current.wrapped = value;
        } else if (inClass && (tag == "KTYP" || tag == "PBKY")) {
        } else {
            m_attributes.insert(tag, value);
        }
    }
    finishClass();
    // Needs a salt, a 4-byte non-zero ITER and at least one class key; DPSL and DPIC are optional.
    return !attribute("SALT").isEmpty() && number(attribute("ITER")) > 0 && !m_classKeys.isEmpty();
}

QString BackupKeybag::problem() const {
    for (const char* tag : {"ITER", "DPIC"}) {
        const quint32 rounds = number(attribute(tag));
        if (rounds > kMaxRounds)
            return QStringLiteral(
                       "备份的密钥包已损坏：要求 %1 轮密钥推导（%2），远超手机写入的轮数（最多一千万轮）")
                .arg(rounds)
                .arg(QLatin1String(tag));
    }
    for (const ClassKey& classKey : m_classKeys)
        if ((classKey.wrap & kWrapPasscode) &&
            (classKey.wrapped.size() < 24 || classKey.wrapped.size() % 8 != 0))
            return QStringLiteral("备份的密钥包已损坏：类密钥的长度不对");
    return {};
}

BackupKeybag::Unlock BackupKeybag::unlock(const QByteArray& password,
                                          const std::function<bool()>& shouldStop) {
    bool stopped = false;
    const bool hasFirstStage = !attribute("DPSL").isEmpty() && number(attribute("DPIC")) > 0;
    QByteArray first;
    if (hasFirstStage)
        first = BackupCipher::pbkdf2("SHA256", password, attribute("DPSL"), number(attribute("DPIC")), 32,
                                     shouldStop, &stopped);
    else
        first = password;  // keybags written before the SHA-256 stage was added use the password
    QByteArray passcodeKey;
    if (!stopped && !first.isEmpty())
        passcodeKey = BackupCipher::pbkdf2("SHA1", first, attribute("SALT"), number(attribute("ITER")), 32,
                                           shouldStop, &stopped);
    BackupCipher::wipe(first);
    // A stop during the first stage skips the second, and in either case no class key has been
    // touched yet.
    if (stopped)
        return Unlock::Cancelled;
    int opened = 0;
    int failed = 0;
    for (ClassKey& classKey : m_classKeys) {
        // When the derivation gave no 32-byte key, nothing opens and the result is WrongPassword.
        if (passcodeKey.size() != 32)
            break;
        // Keys without a wrapped value, or without the passcode bit in WRAP, count neither as
        // opened nor as failed.
        if (classKey.wrapped.isEmpty() || !(classKey.wrap & kWrapPasscode))
            continue;
        classKey.key = BackupCipher::unwrap(passcodeKey, classKey.wrapped);
        ++(classKey.key.isEmpty() ? failed : opened);
    }
    BackupCipher::wipe(passcodeKey);
    if (opened > 0 && failed == 0)
        return Unlock::Unlocked;
    for (ClassKey& classKey : m_classKeys)
        BackupCipher::wipe(classKey.key);
    // A wrong password opens no class key; one that opens some proves the password right.
    return opened > 0 ? Unlock::Damaged : Unlock::WrongPassword;
}

QByteArray BackupKeybag::unwrapForClass(quint32 protectionClass, const QByteArray& wrapped) const {
    const auto it = m_classKeys.constFind(protectionClass);
    if (it == m_classKeys.cend() || it->key.isEmpty())
        return {};
    return BackupCipher::unwrap(it->key, wrapped);
}
