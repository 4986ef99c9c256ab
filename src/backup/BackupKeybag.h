#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

// The BackupKeyBag of an encrypted backup's Manifest.plist: its attributes and class keys, unlocked
// with the backup password. Unwrapped keys are wiped when the keybag goes away.
class BackupKeybag {
  public:
    struct ClassKey {
        quint32 wrap = 0;
        QByteArray wrapped;  // WPKY
        QByteArray key;      // after unlocking
    };

    enum class Unlock { Unlocked, WrongPassword, Damaged, Cancelled };

    // Phones write 10,000 and 10,000,000 rounds; a count far beyond is damage, and would keep the
    // derivation busy for hours.
    static constexpr quint32 kMaxRounds = 100'000'000;

    // False when the blob is no keybag (missing salts or counts).
    bool parse(const QByteArray& blob);
    // Why a parsed keybag cannot be used before any key is derived (round counts beyond
    // kMaxRounds, class keys that are no wrapped key); empty when it can.
    QString problem() const;
    // Derives the passcode key and unwraps every class key. WrongPassword when no class key opens,
    // Damaged when some open and others do not; shouldStop is asked between slices of the
    // derivation, on the calling thread, and a true answer gives Cancelled.
    Unlock unlock(const QByteArray& password, const std::function<bool()>& shouldStop = {});
    // The key wrapped by a class key (a file's EncryptionKey or the ManifestKey); empty when the
    // class is unknown or the unwrap fails.
    QByteArray unwrapForClass(quint32 protectionClass, const QByteArray& wrapped) const;

    ~BackupKeybag();

    QByteArray attribute(const char tag[4]) const { return m_attributes.value(QByteArray(tag, 4)); }

  private:
    QHash<QByteArray, QByteArray> m_attributes;
    QHash<quint32, ClassKey> m_classKeys;
};
