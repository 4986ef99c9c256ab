#pragma once

#include <QByteArray>

#include <functional>
#include <memory>

// The OpenSSL pieces a backup's encryption needs: key derivation, RFC 3394 key unwrap and
// AES-256-CBC decryption in pieces. No cipher is implemented here.
namespace BackupCipher {

// PBKDF2 with the named digest ("SHA256", "SHA1"); empty on failure.
QByteArray pbkdf2(const char* digest, const QByteArray& secret, const QByteArray& salt, quint64 iterations,
                  int length);
// The same derivation done in slices of rounds, asking shouldStop between slices (on the deriving
// thread): true stops it. Empty on failure or when stopped, *stopped telling which.
QByteArray pbkdf2(const char* digest, const QByteArray& secret, const QByteArray& salt, quint64 iterations,
                  int length, const std::function<bool()>& shouldStop, bool* stopped);
// RFC 3394 unwrap with a 256-bit key encryption key; empty when the integrity check fails.
QByteArray unwrap(const QByteArray& kek, const QByteArray& wrapped);
// RFC 3394 wrap, for the side that makes backups (tests and benchmarks).
QByteArray wrap(const QByteArray& kek, const QByteArray& key);

// Overwrites the bytes before they are released.
void wipe(QByteArray& bytes);

// AES-256-CBC decryption with a zero IV and no padding removal, fed in pieces whose sizes are
// multiples of 16 bytes.
class CbcDecryptor {
  public:
    explicit CbcDecryptor(const QByteArray& key);
    ~CbcDecryptor();
    CbcDecryptor(const CbcDecryptor&) = delete;
    CbcDecryptor& operator=(const CbcDecryptor&) = delete;

    // Decrypts length bytes of in into out (same length); false on a library failure.
    bool update(const char* in, qint64 length, char* out);

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

// AES-256-CBC encryption with a zero IV and PKCS#7 padding, for the side that makes backups.
QByteArray encrypt(const QByteArray& key, const QByteArray& plain);

}  // namespace BackupCipher
