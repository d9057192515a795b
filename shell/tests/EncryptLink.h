#pragma once
// The link app::InstallLinks makes from the core to the real cipher, for a test's life: the
// password is stored through it.
#include <string>

#include "core/Wiring.h"
#include "definitions/StringCipher.h"

namespace shelltest {

struct ScopedEncryptLink {
    ScopedEncryptLink() {
        wiring::SetEncrypt([](const std::string& plain, std::string& stored) {
            stored = modEncryption::Encrypte(plain);
            return !stored.empty();
        });
    }
    ~ScopedEncryptLink() { wiring::SetEncrypt({}); }
    ScopedEncryptLink(const ScopedEncryptLink&) = delete;
    ScopedEncryptLink& operator=(const ScopedEncryptLink&) = delete;
};

}  // namespace shelltest
