#pragma once

#include <QByteArray>
#include <QHash>

// The BackupKeyBag of an encrypted backup's Manifest.plist: its attributes and class keys, unlocked
// with the backup password. Unwrapped keys are wiped when the keybag goes away.
class BackupKeybag {
  public:
    struct ClassKey {
        quint32 wrap = 0;
        QByteArray wrapped;  // WPKY
        QByteArray key;      // after unlocking
    };

    // False when the blob is no keybag (missing salts or counts).
    bool parse(const QByteArray& blob);
    // Derives the passcode key and unwraps every class key; false for a wrong password.
    bool unlock(const QByteArray& password);
    // The key wrapped by a class key (a file's EncryptionKey or the ManifestKey); empty when the
    // class is unknown or the unwrap fails.
    QByteArray unwrapForClass(quint32 protectionClass, const QByteArray& wrapped) const;

    ~BackupKeybag();

    QByteArray attribute(const char tag[4]) const { return m_attributes.value(QByteArray(tag, 4)); }

  private:
    QHash<QByteArray, QByteArray> m_attributes;
    QHash<quint32, ClassKey> m_classKeys;
};
