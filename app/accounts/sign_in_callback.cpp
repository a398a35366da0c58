// kv_callback_google_login, called by an outside sign-in with its ID token
// (the desktop build has no such sign-in: its extension does nothing). A
// token that verifies (sign_in_token.h) and names a verified address that
// is one plain folder name has the address kept in the login room's
// controller and sent to the server's login endpoint; its reply, "LOGIN_
// GOOGLE:", is the reply dispatcher's. Any failure ends quietly: no message,
// no request, nothing changed. The token is never written anywhere.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "app/accounts/sign_in_token.h"
#include "app/code.h"
#include "app/records/record_io.h"
#include "app/records/server_text.h"
#include "app/settings/settings.h"
#include "app/start/safe_path.h"
#include "app/start/server_requests.h"

namespace {

constexpr std::string_view kLoginEndpoint = "/php/login.php?";

}  // namespace

KVL_SCRIPT(kv_callback_google_login) {
    KVL_ENTER_SCRIPT();
    KVL_CALL_SCRIPT(sc_show_debug_message, "Received Token: ");
    if (!tavrin::IsTextValue(KVL_ARG(0))) return result;
    const std::string token = tavrin::TextOf(KVL_ARG(0));
    if (token.find('.') == std::string::npos) return result;
    const tavrin::Settings& settings = tavrin::CurrentSettings();
    const tavrin::accounts::SignInKeys keys = tavrin::accounts::SignInKeys::FromFile(settings.signInKeys);
    const tavrin::accounts::SignInCheck check{settings.clientId, settings.signInIssuer, int64_t(std::time(nullptr))};
    const std::optional<std::string> payload = tavrin::accounts::VerifiedPayload(token, keys, check);
    if (!payload) return result;
    const std::optional<std::string> email = tavrin::accounts::VerifiedEmail(*payload);
    // The address becomes a user name, and so a folder.
    if (!email || !tavrin::IsSafePathPart(*email)) return result;
    const double login = double(assets::object::ob_login);
    if (!bool(KVL_CALL(instance_exists, login))) return result;
    KVL_WITH(login) KVL_SELF(username_hold_for_google) = email->c_str();
    if (!settings.Online()) return result;
    const std::string body =
        tavrin::KeyedBody("action=login_from_google&email=" + tavrin::SafeForServer(*email) + "&key=", settings);
    KVL_CALL(http_post_string, tavrin::ServerAddress(settings, kLoginEndpoint).c_str(), body.c_str());
    return result;
}
