#pragma once
// The ID token an outside sign-in hands to the login room: three base64url
// segments "header.payload.signature" (a JSON Web Token), of which only a
// verified payload is read.
//
//  T1. A token is trusted only when the header's "alg" is "RS256", the
//      signature (RSASSA-PKCS1-v1_5 with SHA-256 over "header.payload")
//      verifies with one of the keys, "iss" equals the issuer, "aud" is the
//      client id (or an array holding it), "exp" is a number later than now
//      less the leeway, and "nbf" / "iat", when present, are not later than
//      now plus the leeway (60 s).
//  T2. The keys are the PEM public keys (RSA) of one file. No file, no key,
//      an empty client id or issuer: every token fails.
//  T3. Segments are base64url without padding ("=" is appended until the
//      length is a multiple of 4); a segment holding any other character,
//      or whose padding leaves a remainder of 1, decodes to nothing.
//  T4. The address is the payload's "email" as text, taken only when
//      "email_verified" is the JSON value true.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::accounts {

inline constexpr int64_t kSignInLeewaySeconds = 60;

class SignInKeys {
public:
    SignInKeys();
    ~SignInKeys();
    SignInKeys(SignInKeys&&) noexcept;
    SignInKeys& operator=(SignInKeys&&) noexcept;

    // Every PEM public key of `pem` (T2); the others are skipped.
    static SignInKeys FromPem(std::string_view pem);
    // The keys of the file at `path`; none when it cannot be read.
    static SignInKeys FromFile(const std::string& path);
    bool Empty() const;
    // Whether `signature` signs `data` under one of the keys (T1).
    bool Verifies(std::string_view data, std::string_view signature) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

struct SignInCheck {
    std::string clientId, issuer;
    int64_t now = 0;  // seconds since 1970 (UTC)
};

// T3: the bytes of a base64url segment.
std::optional<std::string> DecodeBase64Url(std::string_view segment);
// T1: the payload's JSON text (up to its first zero byte) of a token that
// verifies, else nullopt.
std::optional<std::string> VerifiedPayload(std::string_view token, const SignInKeys& keys, const SignInCheck& check);
// T4 over a payload's JSON text.
std::optional<std::string> VerifiedEmail(std::string_view payload);

}  // namespace tavrin::accounts
