/*
 * Wraps OpenSSL for the backup code: PBKDF2 derivation, in one library call or as cancellable HMAC
 * rounds; AES-256 key wrap and unwrap; AES-256-CBC encryption in one call and decryption in
 * whole-block chunks through a kept context; and wiping of byte arrays. The two ciphers are
 * fetched once and shared, and failures return an empty array.
 */
#include "backup/BackupCipher.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <QByteArrayView>

#include <algorithm>

namespace BackupCipher {

namespace {
const unsigned char kZeroIv[16] = {};

// Frees the context on every return path; ctx is null if allocation failed, and callers check it.
struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

// Fetched once: an implicit fetch on every file's key would cost more than the key itself.
const EVP_CIPHER* fetched(const char* name) {
    // Function-local statics, so each is fetched once, on first use, and shared by all calls; a
    // failed fetch stays null, which runWrap checks.
    static const EVP_CIPHER* wrapCipher = EVP_CIPHER_fetch(nullptr, "AES-256-WRAP", nullptr);
    static const EVP_CIPHER* cbcCipher = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    return qstrcmp(name, "AES-256-WRAP") == 0 ? wrapCipher : cbcCipher;
}

QByteArray runWrap(bool wrapping, const QByteArray& kek, const QByteArray& in) {
    // Key wrap needs a 32-byte key-encrypting key and input in 8-byte units of at least 16 bytes:
    // a 32-byte key wraps to 40 bytes and unwraps back to 32.
    if (kek.size() != 32 || in.size() < 16 || in.size() % 8 != 0)
        return {};
    const EVP_CIPHER* cipher = fetched("AES-256-WRAP");
    CipherCtx c;
    QByteArray out(in.size() + 16, '\0');
    int length = 0;
    int tail = 0;
    bool ok = cipher && c.ctx;
    if (ok) {
        // OpenSSL refuses wrap-mode ciphers in the EVP interface unless this flag is set.
        EVP_CIPHER_CTX_set_flags(c.ctx, EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
        ok = EVP_CipherInit_ex2(c.ctx, cipher, bytes(kek), nullptr, wrapping ? 1 : 0, nullptr) == 1 &&
             EVP_CipherUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &length, bytes(in),
                              static_cast<int>(in.size())) == 1 &&
             EVP_CipherFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + length, &tail) == 1;
    }
    // A failed unwrap, such as a wrong key failing the integrity check, leaves no partial output
    // behind.
    if (!ok || length <= 0) {
        wipe(out);
        return {};
    }
    out.truncate(length + tail);
    return out;
}
}  // namespace

QByteArray pbkdf2(const char* digest, const QByteArray& secret, const QByteArray& salt, quint64 iterations,
                  int length) {
    EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "PBKDF2", nullptr);
    if (!kdf)
        return {};
    EVP_KDF_CTX* ctx = EVP_KDF_CTX_new(kdf);
    EVP_KDF_free(kdf);
    if (!ctx)
        return {};
    uint64_t iter = iterations;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD, const_cast<char*>(secret.constData()),
                                          static_cast<size_t>(secret.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, const_cast<char*>(salt.constData()),
                                          static_cast<size_t>(salt.size())),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_ITER, &iter),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>(digest), 0),
        OSSL_PARAM_construct_end(),
    };
    QByteArray key(length, '\0');
    const bool ok = EVP_KDF_derive(ctx, reinterpret_cast<unsigned char*>(key.data()),
                                   static_cast<size_t>(length), params) == 1;
    EVP_KDF_CTX_free(ctx);
    if (!ok)
        return {};
    return key;
}

QByteArray pbkdf2(const char* digest, const QByteArray& secret, const QByteArray& salt, quint64 iterations,
                  int length, const std::function<bool()>& shouldStop, bool* stopped) {
    // RFC 8018 section 5.2 over HMAC, so that a cancel is seen between slices: the library's own
    // derivation runs all rounds in one call.
    constexpr quint64 kSlice = 4096;
    *stopped = false;
    // No iterations or no output length gives an empty result, with stopped false.
    if (iterations == 0 || length <= 0)
        return {};
    EVP_MAC* mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!mac)
        return {};
    EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(mac);
    EVP_MAC_free(mac);
    if (!ctx)
        return {};
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(digest), 0),
        OSSL_PARAM_construct_end(),
    };
    // An empty password is still a key: the pointer must not be null, or the key is "reused".
    static const unsigned char kEmpty = 0;
    bool ok = EVP_MAC_init(ctx, secret.isEmpty() ? &kEmpty : bytes(secret),
                           static_cast<size_t>(secret.size()), params) == 1;
    const size_t macSize = ok ? EVP_MAC_CTX_get_mac_size(ctx) : 0;
    // u and t are 64 bytes, the size of a SHA-512 digest, so larger MACs are refused.
    ok = ok && macSize > 0 && macSize <= 64;
    QByteArray key(length, '\0');
    unsigned char u[64];
    unsigned char t[64];
    // Restarts the HMAC with the key set above (a null key reuses it), hashes data then more into
    // u; true only if exactly macSize bytes came out.
    const auto round = [&](const unsigned char* data, size_t size, const unsigned char* more,
                           size_t moreSize) {
        size_t written = 0;
        return EVP_MAC_init(ctx, nullptr, 0, nullptr) == 1 && EVP_MAC_update(ctx, data, size) == 1 &&
               (moreSize == 0 || EVP_MAC_update(ctx, more, moreSize) == 1) &&
               EVP_MAC_final(ctx, u, &written, sizeof u) == 1 && written == macSize;
    };
    // ceil(length / macSize) blocks: for 32 bytes over SHA-1's 20, blocks 1 and 2 run and block 3
    // stops since 40 < 32 fails.
    for (quint32 block = 1; ok && static_cast<qint64>(block - 1) * static_cast<qint64>(macSize) < length;
         ++block) {
        // The block number as four big-endian bytes, appended to the salt for the first round.
        const unsigned char index[4] = {
            static_cast<unsigned char>(block >> 24), static_cast<unsigned char>(block >> 16),
            static_cast<unsigned char>(block >> 8), static_cast<unsigned char>(block)};
        ok = round(salt.isEmpty() ? &kEmpty : bytes(salt), static_cast<size_t>(salt.size()), index, 4);
        // t starts as U1; each further round hashes the previous U and XORs it into t.
        std::copy(u, u + macSize, t);
        for (quint64 i = 1; ok && i < iterations; ++i) {
            // Checked at i = 4096, 8192 and so on; a cancel sets ok false, which also ends the
            // block loop.
            if (i % kSlice == 0 && shouldStop && shouldStop()) {
                *stopped = true;
                ok = false;
                break;
            }
            ok = round(u, macSize, nullptr, 0);
            for (size_t k = 0; k < macSize; ++k)
                t[k] ^= u[k];
        }
        const qint64 at = static_cast<qint64>(block - 1) * static_cast<qint64>(macSize);
        // The last block is cut short: for 32 bytes over SHA-1, block 2 starts at 20 and takes 12.
        const qint64 take = std::min<qint64>(static_cast<qint64>(macSize), length - at);
        if (ok)
            std::copy(t, t + take, key.data() + at);
    }
    OPENSSL_cleanse(u, sizeof u);
    OPENSSL_cleanse(t, sizeof t);
    EVP_MAC_CTX_free(ctx);
    // A cancel and a failure both give an empty, wiped key; *stopped tells them apart.
    if (!ok) {
        wipe(key);
        return {};
    }
    return key;
}

QByteArray unwrap(const QByteArray& kek, const QByteArray& wrapped) {
    return runWrap(false, kek, wrapped);
}

QByteArray wrap(const QByteArray& kek, const QByteArray& key) {
    return runWrap(true, kek, key);
}

// Overwrites the bytes with OPENSSL_cleanse, then empties the array; an empty array is only
// cleared.
void wipe(QByteArray& bytes) {
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}

struct CbcDecryptor::State {
    EVP_CIPHER_CTX* ctx = nullptr;
    bool ok = false;
};

// Usable only if the context, a 32-byte key, the init and turning padding off all succeed; with
// padding off each update returns exactly the bytes it is given.
CbcDecryptor::CbcDecryptor(const QByteArray& key) : m_state(std::make_unique<State>()) {
    m_state->ctx = EVP_CIPHER_CTX_new();
    m_state->ok =
        m_state->ctx && key.size() == 32 &&
        EVP_DecryptInit_ex2(m_state->ctx, fetched("AES-256-CBC"), bytes(key), kZeroIv, nullptr) == 1 &&
        EVP_CIPHER_CTX_set_padding(m_state->ctx, 0) == 1;
}

CbcDecryptor::~CbcDecryptor() {
    EVP_CIPHER_CTX_free(m_state->ctx);
}

// Decrypts whole 16-byte blocks in pieces of at most 2^30 bytes, since EVP lengths are int; the
// context carries the CBC chain across pieces and calls, so 3 GiB runs as three pieces.
bool CbcDecryptor::update(const char* in, qint64 length, char* out) {
    if (!m_state->ok || length % 16 != 0)
        return false;
    while (length > 0) {
        const int piece = static_cast<int>(std::min<qint64>(length, 1 << 30));
        int written = 0;
        if (EVP_DecryptUpdate(m_state->ctx, reinterpret_cast<unsigned char*>(out), &written,
                              reinterpret_cast<const unsigned char*>(in), piece) != 1 ||
            written != piece)
            return false;
        in += piece;
        out += piece;
        length -= piece;
    }
    return true;
}

// One-shot CBC with OpenSSL's default padding, so 20 plain bytes give 32 and 32 give 48; the 16
// spare bytes hold the pad.
QByteArray encrypt(const QByteArray& key, const QByteArray& plain) {
    CipherCtx c;
    QByteArray out(plain.size() + 16, '\0');
    int length = 0;
    int tail = 0;
    if (!c.ctx || key.size() != 32 ||
        EVP_EncryptInit_ex2(c.ctx, fetched("AES-256-CBC"), bytes(key), kZeroIv, nullptr) != 1 ||
        EVP_EncryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &length, bytes(plain),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + length, &tail) != 1)
        return {};
    out.truncate(length + tail);
    return out;
}

}  // namespace BackupCipher
