// The sign-in's ID tokens, made and signed by an independent library
// (python3-jwt over RSA keys made by python3-cryptography): which tokens
// verify and which fail, the address read from a verified payload, and the
// base64url segments.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "app/accounts/sign_in_token.h"
#include "tests/support/python_oracle.h"

namespace {

namespace ac = tavrin::accounts;

// Makes one set of RS256 tokens in Python, then checks how the sign-in code judges them. The
// suite's setup runs the script once, which writes two PEM files and prints named tokens; the
// tests look a token up by name and pass it with a key set, client, issuer and fixed time to the
// verifier. A payload that verifies goes on to the address check. Two further tests need no
// tokens: they feed payload texts and base64url segments straight to the functions concerned.
constexpr const char* kClient = "client-1.apps";
// Both constants repeat the "aud" and "iss" literals inside kMaker. Change one side alone and even
// "good" stops verifying.
constexpr const char* kIssuer = "https://id.example.org";

// Two RSA keys; the first one's public PEM (and a PEM with both, the first
// second) and tokens named by case, one "name token" a line.
constexpr const char* kMaker = R"PY(
import base64, hmac, hashlib, json, sys, time
import jwt
from cryptography.hazmat.primitives import serialization
from cryptography.hazmat.primitives.asymmetric import rsa

now = int(sys.argv[1])
a = rsa.generate_private_key(public_exponent=65537, key_size=2048)
b = rsa.generate_private_key(public_exponent=65537, key_size=2048)
def pub(k):
    return k.public_key().public_bytes(serialization.Encoding.PEM,
        serialization.PublicFormat.SubjectPublicKeyInfo).decode()
def b64(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()
good = {"iss": "https://id.example.org", "aud": "client-1.apps", "exp": now + 600, "iat": now - 5,
        "email": "kim@example.org", "email_verified": True}
def claims(**change):
    c = dict(good); c.update(change)
    return {k: v for k, v in c.items() if v is not None}
def rs(c, key=a):
    return jwt.encode(c, key, algorithm="RS256")
out = {}
out["good"] = rs(good)
out["audience_list"] = rs(claims(aud=["other", "client-1.apps"]))
out["within_leeway"] = rs(claims(exp=now - 30))
out["other_key"] = rs(good, b)
out["other_issuer"] = rs(claims(iss="https://evil.example.org"))
out["other_audience"] = rs(claims(aud="client-2.apps"))
out["expired"] = rs(claims(exp=now - 120))
out["no_expiry"] = rs(claims(exp=None))
out["issued_later"] = rs(claims(iat=now + 600))
out["not_yet"] = rs(claims(nbf=now + 600))
head, body, sig = out["good"].split(".")
other_body = rs(claims(email="eve@example.org")).split(".")[1]
out["swapped_payload"] = ".".join([head, other_body, sig])
out["two_parts"] = head + "." + body
out["four_parts"] = out["good"] + ".x"
none_head = b64(json.dumps({"alg": "none", "typ": "JWT"}).encode())
out["alg_none"] = none_head + "." + body + "."
hs_head = b64(json.dumps({"alg": "HS256", "typ": "JWT"}).encode())
mac = hmac.new(pub(a).encode(), (hs_head + "." + body).encode(), hashlib.sha256).digest()
out["alg_hs256_with_public_key"] = hs_head + "." + body + "." + b64(mac)
open(sys.argv[2], "w").write(pub(a))
open(sys.argv[3], "w").write(pub(b) + "\n" + pub(a))
for k, v in out.items():
    print(k, v)
)PY";

// GoogleTest builds a new fixture object for each test, so the clock, key paths and tokens are
// static: the RSA keys are generated once and shared.
class SignInTokens : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        now = 1767268800;  // 2026-01-01 12:00:00 UTC: the tokens and the checks share this clock
        // A folder of this run's own: the suite runs in several test programs at once.
        std::string folder = ::testing::TempDir() + "sign_in_XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so the key paths can be built only after this
        // call.
        ASSERT_NE(mkdtemp(folder.data()), nullptr);
        keyFile = folder + "/a.pem";
        bothFile = folder + "/ba.pem";
        // The argument order is the script's sys.argv[1] to [3]: time, file with the first key,
        // file with both. Names and tokens contain no blanks, so reading word by word splits each
        // line correctly.
        std::istringstream lines(kvtest::Python(kMaker, "", {std::to_string(now), keyFile, bothFile}));
        std::string name, token;
        while (lines >> name >> token) tokens[name] = token;
    }
    static std::optional<std::string> Check(const std::string& name, const ac::SignInKeys& keys,
                                            std::string client = kClient, std::string issuer = kIssuer) {
        // Looking up an absent name with [] would yield an empty token, and a misspelt name in a
        // list of expected failures would then seem to pass; this check reports it.
        EXPECT_TRUE(tokens.count(name)) << name;
        // Client and issuer are both strings, so swapping them would still compile.
        return ac::VerifiedPayload(tokens[name], keys, {client, issuer, now});
    }
    static inline int64_t now = 0;
    static inline std::string keyFile, bothFile;
    static inline std::map<std::string, std::string> tokens;
};

TEST_F(SignInTokens, OnlyASignedTokenForThisClientAndIssuerThatHasNotExpiredVerifies) {
    const ac::SignInKeys keys = ac::SignInKeys::FromFile(keyFile);
    // An empty key set refuses everything, which would make the failure cases below meaningless.
    ASSERT_FALSE(keys.Empty());
    // The leeway is bracketed: a token 30 seconds past its expiry verifies, one 120 seconds past
    // does not.
    for (const char* name : {"good", "audience_list", "within_leeway"}) {
        const std::optional<std::string> payload = Check(name, keys);
        ASSERT_TRUE(payload) << name;
        EXPECT_EQ(ac::VerifiedEmail(*payload), "kim@example.org") << name;
    }
    // Most of these change one thing in "good". "swapped_payload" has valid claims under another
    // payload's signature, and the HS256 token has a correct HMAC keyed with the public PEM text,
    // so the algorithm named in the header must not decide how the key is used.
    for (const char* name : {"other_key", "other_issuer", "other_audience", "expired", "no_expiry", "issued_later",
                             "not_yet", "swapped_payload", "two_parts", "four_parts", "alg_none",
                             "alg_hs256_with_public_key"})
        EXPECT_FALSE(Check(name, keys)) << name;
    // Any key of the file may sign.
    EXPECT_TRUE(Check("good", ac::SignInKeys::FromFile(bothFile)));
    // The second key signed this one, so its refusal above was due to the key alone.
    EXPECT_TRUE(Check("other_key", ac::SignInKeys::FromFile(bothFile)));
}

TEST_F(SignInTokens, WithoutKeysClientOrIssuerEveryTokenFails) {
    EXPECT_FALSE(Check("good", ac::SignInKeys::FromFile("")));
    EXPECT_FALSE(Check("good", ac::SignInKeys::FromFile(keyFile + ".missing")));
    // The PEM frame is well formed but its body is far too short to hold a key.
    EXPECT_FALSE(Check("good", ac::SignInKeys::FromPem("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n")));
    const ac::SignInKeys keys = ac::SignInKeys::FromFile(keyFile);
    // An empty client or issuer must refuse the token, not match any value.
    EXPECT_FALSE(Check("good", keys, "", kIssuer));
    EXPECT_FALSE(Check("good", keys, kClient, ""));
}

// The flag must be the JSON value true, not the string "true". A numeric address is returned as
// its text, and text after the object voids the whole payload.
TEST(SignInPayload, TheAddressIsTakenOnlyWhenMarkedVerified) {
    const struct {
        const char* payload;
        std::optional<std::string> email;
    } cases[] = {
        {R"({"email_verified": true, "email": "a+b@c.org"})", "a+b@c.org"},
        {R"({"email_verified": true, "email": 5})", "5"},
        {R"({"email_verified": false, "email": "a@c.org"})", std::nullopt},
        {R"({"email_verified": "true", "email": "a@c.org"})", std::nullopt},
        {R"({"email": "a@c.org"})", std::nullopt},
        {R"({"email_verified": true})", std::nullopt},
        {R"(["email_verified", true])", std::nullopt},
        {R"({"email_verified": true, "email": "a@c.org"} trailing)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(ac::VerifiedEmail(c.payload), c.email) << c.payload;
}

TEST(SignInPayload, SegmentsAreBase64UrlWithoutPadding) {
    const struct {
        const char* segment;
        std::optional<std::string> bytes;
    } cases[] = {
        {"YWJj", "abc"},             // a multiple of 4: nothing to add
        {"YWI", "ab"},               // remainder 3: one "=" short
        {"YQ", "a"},                 // remainder 2: two
        {"Y", std::nullopt},         // remainder 1: no padding makes it whole
        {"-_8", "\xfb\xff"},         // as "+/8=" in standard base64
        {"+/8", std::nullopt},       // standard base64's characters are not base64url
        {"YQ==", std::nullopt},      // nor is padding
        {"", ""},
    };
    // An optional keeps failure apart from an empty result: "" decodes to zero bytes, while "Y"
    // carries only 6 bits and gives nullopt. "-_8" is 62, 63, 60, or 18 bits: fb, ff and two spare
    // zero bits.
    for (const auto& c : cases) EXPECT_EQ(ac::DecodeBase64Url(c.segment), c.bytes) << c.segment;
}

}  // namespace
