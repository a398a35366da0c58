// Sign-in ID tokens (sign_in_token.h).
#include "app/accounts/sign_in_token.h"

#include <json-c/json.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <sstream>

namespace tavrin::accounts {

// Owns the OpenSSL keys, each freed once when the holder goes. Keeping it here spares the header
// any OpenSSL type.
struct SignInKeys::Impl {
    std::vector<EVP_PKEY*> keys;
    ~Impl() {
        for (EVP_PKEY* k : keys) EVP_PKEY_free(k);
    }
};

SignInKeys::SignInKeys() : m_impl(std::make_unique<Impl>()) {}
// Defaulted here, where Impl is complete, because unique_ptr needs the full type to delete it. A
// moved-from SignInKeys has no Impl: assign to it or destroy it, but do not query it.
SignInKeys::~SignInKeys() = default;
SignInKeys::SignInKeys(SignInKeys&&) noexcept = default;
SignInKeys& SignInKeys::operator=(SignInKeys&&) noexcept = default;

SignInKeys SignInKeys::FromPem(std::string_view pem) {
    SignInKeys out;
    constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";
    for (size_t at = pem.find("-----BEGIN PUBLIC KEY-----"); at != std::string_view::npos;) {
        const size_t end = pem.find(kEnd, at);
        // A begin line without its end line stops the scan; keys already read are kept.
        if (end == std::string_view::npos) break;
        const std::string block(pem.substr(at, end + kEnd.size() - at));
        // The BIO reads block in place without copying, so block must live until BIO_free.
        BIO* bio = BIO_new_mem_buf(block.data(), int(block.size()));
        EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(bio);
        // Ownership passes to Impl only for an RSA key. Any other outcome is freed at once, and
        // EVP_PKEY_free accepts the null of a block that did not parse.
        if (key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA)
            out.m_impl->keys.push_back(key);
        else
            EVP_PKEY_free(key);
        at = pem.find("-----BEGIN PUBLIC KEY-----", end);
    }
    return out;
}

SignInKeys SignInKeys::FromFile(const std::string& path) {
    if (path.empty()) return SignInKeys();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // Streaming an empty file inserts nothing and sets the fail bit, so it ends here too, with no
    // keys.
    if (!in || !(text << in.rdbuf())) return SignInKeys();
    return FromPem(text.str());
}

bool SignInKeys::Empty() const { return m_impl->keys.empty(); }

// Tries the keys in turn until one fits, so a file may hold several and the token need not say
// which signed it. Without keys the loop does not run and the answer is false.
bool SignInKeys::Verifies(std::string_view data, std::string_view signature) const {
    for (EVP_PKEY* key : m_impl->keys) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // OpenSSL reports a mismatch as 0 and may report other errors as negative numbers, so only
        // == 1 counts as success.
        bool good = ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                    EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
        EVP_MD_CTX_free(ctx);
        if (good) return true;
    }
    return false;
}

// Gathers 6 bits per character and writes three bytes for every four characters: "TWFu" is 19, 22,
// 5, 46 and gives "Man". An empty segment gives an empty string, not nullopt.
std::optional<std::string> DecodeBase64Url(std::string_view segment) {
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (const char c : segment) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '-') v = 62;
        else if (c == '_') v = 63;
        else return std::nullopt;
        bits = (bits << 6) | uint32_t(v);
        if (++count == 4) {
            out.push_back(char(bits >> 16));
            out.push_back(char(bits >> 8));
            out.push_back(char(bits));
            bits = 0;
            count = 0;
        }
    }
    // One leftover character carries 6 bits, too few for a byte.
    if (count == 1) return std::nullopt;
    // Two leftovers hold 12 bits, of which the low 4 are filler: "TQ" is 19 and 16, so 1232 >> 4 =
    // 77, "M".
    if (count == 2) out.push_back(char(bits >> 4));
    // Three leftovers hold 18 bits: two bytes and 2 filler bits.
    if (count == 3) {
        out.push_back(char(bits >> 10));
        out.push_back(char(bits >> 2));
    }
    return out;
}

namespace {

// A JSON object parsed whole, freed with its holder.
struct Json {
    json_object* root = nullptr;
    explicit Json(std::string_view text) {
        json_tokener* tok = json_tokener_new();
        if (!tok) return;
        root = json_tokener_parse_ex(tok, text.data(), int(text.size()));
        // Trailing bytes or an unfinished text make no object.
        if (root && (json_tokener_get_error(tok) != json_tokener_success ||
                     size_t(json_tokener_get_parse_end(tok)) != text.size() ||
                     !json_object_is_type(root, json_type_object))) {
            json_object_put(root);
            root = nullptr;
        }
        json_tokener_free(tok);
    }
    ~Json() { json_object_put(root); }
    // A copy would release the same root twice.
    Json(const Json&) = delete;
    Json& operator=(const Json&) = delete;
    // The pointer is borrowed from root and must not be released or kept beyond this Json. A
    // member whose value is JSON null comes back as nullptr, just like a missing one.
    json_object* Member(const char* name) const {
        json_object* v = nullptr;
        return root && json_object_object_get_ex(root, name, &v) ? v : nullptr;
    }
    std::optional<std::string> Text(const char* name) const {
        json_object* v = Member(name);
        if (!v || !json_object_is_type(v, json_type_string)) return std::nullopt;
        // Built with the stored length, so a zero byte inside the string stays and still counts in
        // comparisons.
        return std::string(json_object_get_string(v), size_t(json_object_get_string_len(v)));
    }
    std::optional<int64_t> Seconds(const char* name) const {
        json_object* v = Member(name);
        if (!v || !(json_object_is_type(v, json_type_int) || json_object_is_type(v, json_type_double)))
            return std::nullopt;
        const double d = json_object_get_double(v);
        // Converting a double outside the int64_t range is undefined, hence limits just under
        // 2^63. NaN fails both comparisons, so the negated form refuses it as well.
        if (!(d > -9.2e18 && d < 9.2e18)) return std::nullopt;
        return int64_t(d);
    }
};

bool AudienceHolds(json_object* aud, const std::string& clientId) {
    if (!aud) return false;
    if (json_object_is_type(aud, json_type_string)) return clientId == json_object_get_string(aud);
    if (!json_object_is_type(aud, json_type_array)) return false;
    for (size_t i = 0, n = json_object_array_length(aud); i < n; ++i) {
        json_object* one = json_object_array_get_idx(aud, i);
        if (json_object_is_type(one, json_type_string) && clientId == json_object_get_string(one)) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> VerifiedPayload(std::string_view token, const SignInKeys& keys, const SignInCheck& check) {
    // Without this, an empty client id or issuer could equal an empty claim.
    if (keys.Empty() || check.clientId.empty() || check.issuer.empty()) return std::nullopt;
    const size_t first = token.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    const size_t second = token.find('.', first + 1);
    // Exactly two dots are accepted. For "aa.bbbb.cc" first is 2 and second is 7, so the payload
    // is substr(3, 4).
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos)
        return std::nullopt;
    const std::optional<std::string> header = DecodeBase64Url(token.substr(0, first));
    const std::optional<std::string> payload = DecodeBase64Url(token.substr(first + 1, second - first - 1));
    const std::optional<std::string> signature = DecodeBase64Url(token.substr(second + 1));
    if (!header || !payload || !signature || signature->empty()) return std::nullopt;
    const Json head(*header);
    if (head.Text("alg") != std::optional<std::string>("RS256")) return std::nullopt;
    // The signature covers the encoded text as received, with the dot between header and payload,
    // not the decoded bytes. No claim is parsed before this succeeds.
    if (!keys.Verifies(token.substr(0, second), *signature)) return std::nullopt;
    // The payload as text: up to its first zero byte.
    const std::string text = payload->substr(0, payload->find('\0'));
    // Parsed from the same cut text that is returned, so the caller reads what was checked here.
    const Json claims(text);
    if (!claims.root) return std::nullopt;
    if (claims.Text("iss") != std::optional<std::string>(check.issuer)) return std::nullopt;
    if (!AudienceHolds(claims.Member("aud"), check.clientId)) return std::nullopt;
    const std::optional<int64_t> exp = claims.Seconds("exp");
    // With now at 1000, an exp of 940 is refused and 941 passes.
    if (!exp || *exp <= check.now - kSignInLeewaySeconds) return std::nullopt;
    for (const char* notBefore : {"nbf", "iat"}) {
        // Absence is allowed, but a claim that is present and not a number fails below. With now
        // at 1000, 1060 passes and 1061 is refused.
        if (!claims.Member(notBefore)) continue;
        const std::optional<int64_t> t = claims.Seconds(notBefore);
        if (!t || *t > check.now + kSignInLeewaySeconds) return std::nullopt;
    }
    return text;
}

// Checks no signature itself, so it must be given text that VerifiedPayload returned.
std::optional<std::string> VerifiedEmail(std::string_view payload) {
    const Json claims(payload);
    json_object* verified = claims.Member("email_verified");
    // The string "true" or the number 1 does not pass: the type must be boolean.
    if (!verified || !json_object_is_type(verified, json_type_boolean) || !json_object_get_boolean(verified))
        return std::nullopt;
    json_object* email = claims.Member("email");
    if (!email) return std::nullopt;
    // Copied, because the text belongs to claims and goes with it on return.
    return std::string(json_object_get_string(email));
}

}  // namespace tavrin::accounts
