/*
 * Wraps OpenSSL's public key and one-shot verification calls, checking the fixed sizes of key and
 * signature before OpenSSL sees them.
 */
#include "platform/linux/update/Ed25519Key.h"

#include <openssl/evp.h>

namespace {
struct FreeContext {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
} // namespace

void Ed25519Key::Free::operator()(evp_pkey_st* key) const {
    EVP_PKEY_free(key);
}

std::optional<Ed25519Key> Ed25519Key::fromRaw(const QByteArray& raw) {
    if (raw.size() != 32)
        return std::nullopt;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
        EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.constData()),
        size_t(raw.size()));
    if (!key)
        return std::nullopt;
    // The new object takes ownership of the key and frees it through Free.
    return Ed25519Key(key);
}

bool Ed25519Key::verify(QByteArrayView message, QByteArrayView signature) const {
    if (signature.size() != 64)
        return false;
    std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
    // Ed25519 hashes internally: no digest is named, and the message goes in whole.
    if (!context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, m_key.get()) != 1)
        return false;
    // Only 1 means a match. A mismatch gives 0 and other errors may be negative, which would turn
    // into true if the result were used as a bool.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            size_t(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.data()),
                            size_t(message.size())) == 1;
}
