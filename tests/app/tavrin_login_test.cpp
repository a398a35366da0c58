// The login room through Tavrin's own start-up: the sign-in page and its Tab
// order, the refusals of bad entries, a new teacher account with a picture,
// typed logins with the right and the wrong password, the ring of saved
// accounts, and, against the protocol server over TLS, registration, a
// server sign-in that waits for the account's files, and password recovery.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/accounts/account_scripts.h"
#include "platform/main_window.h"
#include "tests/app/calendar_run.h"
#include "tests/app/pointer_events.h"
#include "tests/support/fake_zenity.h"
#include "tests/support/file_test_support.h"
#include "tests/support/https_test_server.h"
#include "tests/support/python_oracle.h"
#include "tests/support/sdl_event_support.h"

namespace {

using calendartest::CalendarRun;
using calendartest::R;
using kvtest::OwnedValue;

struct LoginRun : CalendarRun {
    void Begin(const std::string& settings = "") {
        apptest::HarnessOptions options;
        options.settings = settings;
        ASSERT_TRUE(Start(options));
        ASSERT_TRUE(h.StepFrames(2));
        ASSERT_EQ(h.RoomName(), "rm_login");
    }
    void Tab() {
        h.Push(sdltest::Key(SDL_KEYDOWN, SDLK_TAB, SDL_SCANCODE_TAB));
        ASSERT_TRUE(h.StepFrames(1));
        h.Push(sdltest::Key(SDL_KEYUP, SDLK_TAB, SDL_SCANCODE_TAB));
        ASSERT_TRUE(h.StepFrames(1));
    }
    double Login() { return R(h.CallBuiltin("instance_find", {Object("ob_login"), 0})); }
    double Control(const char* name) { return Num(Login(), name); }
    void Type(const char* field, const char* text) { Set(Control(field), "text_actual", text); }
    // A real click on the middle of the login room's control `name`.
    void Press(const char* name) {
        const double c = Control(name);
        ASSERT_TRUE(Exists(c)) << name << " is not shown";
        h.Click(int(Num(c, "x") + Num(c, "w") / 2), int(Num(c, "y") + Num(c, "h") / 2));
        ASSERT_TRUE(h.StepFrames(1));
    }
    // The text of the message dialog shown, which is closed; "" for none.
    std::string Message() {
        const double dialog = R(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0}));
        if (dialog < 0) return "";
        const std::string text = Var(dialog, "text").Text();
        h.CallBuiltin("instance_destroy", {dialog});
        return text;
    }
    // A teacher account saved in its folder, the table read again and the
    // login room entered anew.
    void SaveTeacher(const char* user, const char* name, const char* password) {
        SetGlobal("accounts",
                  OwnedValue::Array({OwnedValue::Array({OwnedValue::Bool(false), name, OwnedValue::Bool(false), user,
                                                        password, OwnedValue::Bool(true)})}));
        h.CallScript("sc_save_account");
    }
    void EnterLogin() {
        SetGlobal("accounts", OwnedValue::Array({}));
        h.CallScript("sc_load_accounts_from_file");
        h.CallBuiltin("room_goto", {Object("rm_login")});
        ASSERT_TRUE(h.StepFrames(2));
        ASSERT_EQ(h.RoomName(), "rm_login");
    }
    std::string Row0(int i) { return h.CallBuiltin("string", {At(At(h.Global("accounts"), 0), i)}).Text(); }
    bool Opened() { return R(h.CallBuiltin("instance_number", {Object("ob_persistent_events")})) == 1; }
    bool FileThere(const std::string& path) {
        struct stat st {};
        return stat((h.SaveArea() + path).c_str(), &st) == 0;
    }
    std::string Kind(const char* folder) { return h.CallScript("sc_account_type", {folder}).Text(); }
    // Steps frames until `done` holds, for at most `frames` frames and 20 s.
    template <class Done>
    bool StepUntil(int frames, Done done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; i < frames && std::chrono::steady_clock::now() < deadline; ++i) {
            if (done()) return true;
            if (!h.StepFrames(1)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
};

class LoginRoom : public ::testing::Test, protected LoginRun {};

TEST_F(LoginRoom, TheSignInPageTabsThroughItsFieldsAndRefusesBadEntries) {
    Begin();
    EXPECT_EQ(Num(Login(), "mode"), 0);
    const double user = Control("username_id"), password = Control("password_id");
    EXPECT_TRUE(Num(user, "active") > 0.5);
    EXPECT_EQ(Var(password, "type").Text(), "password");
    // The other pages' controls rest deactivated.
    for (const char* c : {"first_name_id", "create_id", "finish_id"}) EXPECT_FALSE(Exists(Control(c))) << c;
    Tab();
    EXPECT_FALSE(Num(user, "active") > 0.5);
    EXPECT_TRUE(Num(password, "active") > 0.5);
    Tab();
    EXPECT_TRUE(Num(user, "active") > 0.5);
    struct Case {
        const char* user;
        const char* password;
        const char* message;
    } cases[] = {
        {"", "pw", "Please enter your email and password."},
        {"ann@school.org", "", "Please enter your email and password."},
        {"ann@school", "pw", "Please enter a valid email address."},
        {"../ann@school.org", "pw", "Please enter a valid email address."},
        {"a\\b@school.org", "pw", "Please enter a valid email address."},
        {"ann@school.org", "pw",
         "This account is not on this computer. Signing in to it needs the server, and none is set up."},
    };
    for (const Case& c : cases) {
        Type("username_id", c.user);
        Type("password_id", c.password);
        Press("login_id");
        EXPECT_EQ(Message(), c.message) << c.user;
    }
    Type("username_id", "ann@school.org");
    Press("forgot_id");
    const std::string save = h.SaveArea();
    EXPECT_EQ(Message(),
              "Recovering a password needs the server, and none is set up. Name it as host in the [server] "
              "section of " +
                  save.substr(0, save.size() - 5) + "config/tavrin/settings.ini, then start Tavrin again.");
    EXPECT_FALSE(Opened());
    EXPECT_EQ(Length(h.Global("accounts")), 0);
    EXPECT_FALSE(FileThere("../ann@school.org"));
    for (const char* text : {"#a@b.c", "a@b", "a b@c.d", "x%y@z.w", ""})
        EXPECT_EQ(R(h.CallScript("sc_valid_email", {text})), R(h.CallScript("sc_valid_email_with_hashtag", {text})))
            << text;
}

// Every button of the sign-in page and of the new account's page holds its
// label (the room's initialiser sets the default font size): the label
// measured in the button's font fits its width, and on the drawn surface the
// label's ink keeps clear of the button's left and right edges.
TEST_F(LoginRoom, EveryButtonHoldsItsLabel) {
    Begin();
    const int size = int(Global("font_size"));
    for (const int page : {0, 1}) {
        if (page == 1) {
            Type("username_id", "ann@school.org");
            Type("password_id", "pw");
            Press("new_id");
            ASSERT_EQ(Num(Login(), "mode"), 1) << size;
        }
        ASSERT_TRUE(h.StepFrames(1));
        const std::vector<const char*> buttons = page == 0
                                                     ? std::vector<const char*>{"login_id", "new_id", "forgot_id"}
                                                     : std::vector<const char*>{"create_id", "login_instead_id"};
        for (const char* name : buttons) {
            const double b = Control(name);
            ASSERT_TRUE(Exists(b)) << name;
            const std::string text = Var(b, "text").Text();
            h.CallBuiltin("draw_set_font", {Var(b, "font")});
            const double width = R(h.CallBuiltin("string_width", {text}));
            h.CallBuiltin("draw_set_font", {h.Global("font_main")});
            const double x = Num(b, "x"), y = Num(b, "y"), w = Num(b, "w"), bh = Num(b, "h");
            EXPECT_LE(width, w) << "\"" << text << "\" at font size " << size << ", row height "
                                << Global("event_height_max");
            // The whole columns of the button that hold ink: pixels far
            // from the face's colour (taken at the face's top-left corner).
            const std::string ink = apptest::SurfacePython(
                h, "login_label",
                "x, y, w, h = map(int, sys.argv[2:6])\nface = img.getpixel((x + 1, y + 1))\n"
                "cols = [c for c in range(w) if any(max(abs(a - b) for a, b in zip(img.getpixel((x + c, y + r)), "
                "face)) > 60 for r in range(h))]\n"
                "print('%d %d' % (min(cols), max(cols)) if cols else 'none')\n",
                {std::to_string(int(x)), std::to_string(int(y)), std::to_string(int(w)),
                 std::to_string(int(bh))});
            int first = -1, last = -1;
            ASSERT_EQ(std::sscanf(ink.c_str(), "%d %d", &first, &last), 2) << text << ": " << ink;
            EXPECT_GE(first, 1) << "\"" << text << "\" cut at the left, font size " << size;
            EXPECT_LE(last, int(w) - 2) << "\"" << text << "\" cut at the right, font size " << size;
        }
    }
}

TEST_F(LoginRoom, RegisteringOfflineMakesATeacherAccountWithItsPicture) {
    kvtest::FakeZenity zenity;
    Begin();
    Type("username_id", "ann@school.org");
    Type("password_id", "p&ss=1");
    Press("new_id");
    ASSERT_EQ(Num(Login(), "mode"), 1);
    EXPECT_FALSE(Exists(Control("username_id")));
    EXPECT_TRUE(Num(Control("first_name_id"), "active") > 0.5);
    Tab();
    EXPECT_TRUE(Num(Control("last_name_id"), "active") > 0.5);
    Type("first_name_id", "Ann");
    Type("last_name_id", "Lee");
    Type("password_repeat_id", "p&ss=2");
    Press("create_id");
    EXPECT_EQ(Message(), "The passwords do not match.");
    Type("password_repeat_id", "p&ss=1");
    Press("create_id");
    ASSERT_EQ(Num(Login(), "mode"), 2);
    // The picture's square above "Finish" opens the picture dialog.
    const std::string png = h.SaveArea() + "../face.png";
    kvtest::Python(
        "import sys, zlib, struct\n"
        "def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))\n"
        "raw = b''.join(b'\\x00' + b'\\xff\\x00\\x00\\xff' * 4 for _ in range(4))\n"
        "open(sys.argv[1], 'wb').write(b'\\x89PNG\\r\\n\\x1a\\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 4, 4, 8, 6, "
        "0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))\n",
        "", {png});
    zenity.Answer("0", png);
    const double finish = Control("finish_id");
    h.Click(int(Num(finish, "x") + Num(finish, "w") / 2), int(Num(finish, "y") - 50 - R(h.Global("event_height_max"))));
    ASSERT_TRUE(h.StepFrames(2));
    ASSERT_EQ(zenity.Runs(), 1);
    EXPECT_GE(Num(Login(), "image"), 0);
    Press("finish_id");
    ASSERT_TRUE(h.StepFrames(3));
    EXPECT_TRUE(Opened());
    EXPECT_NE(h.RoomName(), "rm_login");
    EXPECT_EQ(Row0(1), "Ann Lee");
    EXPECT_EQ(Row0(3), "ann@school.org");
    EXPECT_EQ(Kind("ann@school.org"), "teacher");
    EXPECT_EQ(calendartest::ReadFile(h.SaveArea() + "ann@school.org/account.info").find("p&ss"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(h.SaveArea() + "ann@school.org/profile.png"), 40000u);
    // The picked picture's pixels, stretched over the whole picture.
    const std::string pixels = calendartest::ReadFile(h.SaveArea() + "ann@school.org/profile.png");
    ASSERT_EQ(pixels.size(), 40000u);
    for (const size_t at : {size_t(0), size_t(20200), size_t(39996)})
        EXPECT_EQ(pixels.substr(at, 4), std::string("\xff\x00\x00\xff", 4)) << at;
    EXPECT_TRUE(FileThere("ann@school.org/profile.img"));
    h.CallScript("sc_close_account_now");
    EnterLogin();
    ASSERT_EQ(Length(h.Global("accounts")), 1);
    EXPECT_EQ(Row0(4), "p&ss=1");
    EXPECT_EQ(Row0(0), "1");  // the picture flag
    // The ring shows the account's own picture at its one spot, the top.
    const double login = Login();
    const std::string frame = h.SaveArea() + "../ring.png";
    ASSERT_TRUE(h.SaveSurface(frame));
    const std::string seen = kvtest::Python(
        "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
        "print(img.getpixel((int(sys.argv[2]), int(sys.argv[3]))))\n",
        "",
        {frame, std::to_string(int(Num(login, "center_x"))),
         std::to_string(int(Num(login, "center_y") - Num(login, "radius")))});
    EXPECT_EQ(seen, "(255, 0, 0)");
}

// A user name whose folder the file system would refuse is refused before
// the account is made: longer than a folder name can be (150 "é" are 300
// bytes, within the field's 200 characters), or taken by a file.
TEST_F(LoginRoom, ANameWhoseFolderCannotBeMadeIsRefusedAtRegistration) {
    Begin();
    std::string longName;
    for (int i = 0; i < 150; ++i) longName += "\xc3\xa9";
    longName += "@x.org";
    std::ofstream(h.SaveArea() + "file@school.org") << "a file, not a folder";
    const std::pair<std::string, const char*> cases[] = {
        {longName,
         "This email is too long to name the account's folder on this computer (at most 255 bytes). "
         "Please use a shorter email."},
        {"file@school.org",
         "The account's folder cannot be made for this email on this computer. Please use another email."},
    };
    for (const auto& [user, message] : cases) {
        Type("username_id", user.c_str());
        Type("password_id", "pw");
        Press("new_id");
        EXPECT_EQ(Message(), message) << user.size();
        EXPECT_EQ(Num(Login(), "mode"), 0);
    }
    EXPECT_FALSE(Opened());
    EXPECT_EQ(Length(h.Global("accounts")), 0);
    // Trying leaves no folder behind; a name that can have one goes on.
    EXPECT_FALSE(FileThere("ann@school.org"));
    Type("username_id", "ann@school.org");
    Press("new_id");
    EXPECT_EQ(Message(), "");
    EXPECT_EQ(Num(Login(), "mode"), 1);
    EXPECT_FALSE(FileThere("ann@school.org"));
}

TEST_F(LoginRoom, ATypedLoginOpensALocalAccountOnlyWithItsPasswordAndTheRingOpensOne) {
    Begin();
    SaveTeacher("ann@school.org", "Ann", "right");
    SaveTeacher("bob@school.org", "Bob", "his");
    EnterLogin();
    ASSERT_EQ(Length(h.Global("accounts")), 2);
    const std::string before = calendartest::ReadFile(h.SaveArea() + "ann@school.org/account.info");
    Type("username_id", "ann@school.org");
    Type("password_id", "wrong");
    Press("login_id");
    EXPECT_EQ(Message(), "The password is not correct.");
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_FALSE(Opened());
    EXPECT_EQ(calendartest::ReadFile(h.SaveArea() + "ann@school.org/account.info"), before);
    Type("password_id", "right");
    Press("login_id");
    ASSERT_TRUE(h.StepFrames(3));
    ASSERT_TRUE(Opened());
    // The account keeps its name and kind: its file was not rewritten.
    EXPECT_EQ(Row0(3), "ann@school.org");
    EXPECT_EQ(Row0(1), "Ann");
    EXPECT_EQ(R(At(At(h.Global("accounts"), 0), 2)), 0);
    EXPECT_EQ(calendartest::ReadFile(h.SaveArea() + "ann@school.org/account.info"), before);
    h.CallScript("sc_close_account_now");
    EnterLogin();
    // The ring: a press on the second saved account opens it.
    const double login = Login();
    const int n = Length(h.Global("accounts"));
    ASSERT_EQ(n, 2);
    const std::string second = h.CallBuiltin("string", {At(At(h.Global("accounts"), 1), 3)}).Text();
    const double angle = -M_PI / 2 + 2 * M_PI / n;
    const double x = Num(login, "center_x") + Num(login, "radius") * std::cos(angle);
    const double y = Num(login, "center_y") + Num(login, "radius") * std::sin(angle);
    h.Click(int(x), int(y));
    ASSERT_TRUE(h.StepFrames(3));
    ASSERT_TRUE(Opened());
    EXPECT_EQ(Row0(3), second);
}

// In a small window the message telling where a damaged file was kept
// names it by its path, one word wider than the message's lines: it breaks
// inside itself, so the whole name is drawn within the dialog, none of its
// ink in the margin inside the dialog's right edge.
TEST_F(LoginRoom, TheDamagedFilesPathWiderThanTheMessageBreaksInsideTheDialog) {
    Begin();
    SDL_SetWindowSize(kvplatform::MainWindow_Sdl(), 698, 500);
    ASSERT_TRUE(h.StepFrames(3));
    const char* user = "alexandra.montgomery-whitfield@riverside-academy.example.org";
    SaveTeacher(user, "Alexandra", "right");
    const std::string events = h.SaveArea() + user + "/calendar.events";
    std::ofstream(events, std::ios::binary) << R"({"sync_time":[1.0],"impactful_events":{"0":[46)";
    EnterLogin();
    Type("username_id", user);
    Type("password_id", "right");
    Press("login_id");
    double dialog = -1;
    ASSERT_TRUE(StepUntil(300, [&] {
        dialog = R(h.CallBuiltin("instance_find", {Object("ob_window_statement"), 0}));
        return dialog >= 0;
    }));
    ASSERT_TRUE(h.StepFrames(5));  // its height fitted to the message, and drawn
    std::string aside;
    for (const auto& e : std::filesystem::directory_iterator(h.SaveArea() + user))
        if (e.path().filename().string().starts_with("calendar.events.damaged-")) aside = e.path().string();
    ASSERT_FALSE(aside.empty());
    // (its lines broken where the path is; the whole path once they are joined)
    std::string text = Var(dialog, "text").Text();
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    EXPECT_NE(text.find(aside), std::string::npos) << text;

    const int x = int(Num(dialog, "x")), y = int(Num(dialog, "y")), w = int(Num(dialog, "w")),
              hh = int(Num(dialog, "h"));
    const int top = y + int(R(h.Global("height_mid"))) + 5, bottom = int(Num(Num(dialog, "button"), "y")) - 2;
    const std::string shot = h.SaveArea() + "damaged_message.png";
    ASSERT_TRUE(h.SaveSurface(shot));
    // The message's ink in the dialog, and in the two columns of its right
    // margin: past the message's lines (w - 10 from x + 5), before the
    // frame's line.
    const std::string ink = kvtest::Python(
        "import sys\nfrom PIL import Image\nimg = Image.open(sys.argv[1]).convert('RGB')\n"
        "x0, x1, y0, y1, bg = map(int, sys.argv[2:7])\nq = (bg & 255, (bg >> 8) & 255, (bg >> 16) & 255)\n"
        "off = lambda u, v: max(abs(img.getpixel((u, v))[k] - q[k]) for k in range(3)) > 40\n"
        "print(sum(off(u, v) for u in range(x0 + 5, x1 - 5) for v in range(y0, y1)),"
        " sum(off(u, v) for u in range(x1 - 5, x1 - 3) for v in range(y0, y1)))\n",
        "",
        {shot, std::to_string(x), std::to_string(x + w), std::to_string(top), std::to_string(std::min(bottom, y + hh)),
         std::to_string(int(R(h.Global("primary"))))});
    int message = 0, margin = -1;
    std::istringstream(ink) >> message >> margin;
    EXPECT_GT(message, 100) << ink;
    EXPECT_EQ(margin, 0) << shot;
}

TEST_F(LoginRoom, ScLoginMakesTheTypedRowTheOpenOneAndClearsTheCalendars) {
    Begin();
    Type("username_id", "new@school.org");
    Type("password_id", "pw");
    const auto row = [&](const char* user) {
        return OwnedValue::Array(
            {OwnedValue::Bool(false), user, OwnedValue::Bool(false), user, "x", OwnedValue::Bool(false)});
    };
    h.CallScript("sc_login");
    ASSERT_EQ(Length(h.Global("accounts")), 1);
    EXPECT_EQ(Row0(3), "new@school.org");
    SetGlobal("accounts", OwnedValue::Array({row("a"), row("b"), row("c")}));
    h.CallScript("sc_login");
    const OwnedValue accounts = h.Global("accounts");
    ASSERT_EQ(Length(accounts), 4);
    std::string users;
    for (int i = 0; i < 4; ++i) users += h.CallBuiltin("string", {At(At(accounts, i), 3)}).Text() + " ";
    EXPECT_EQ(users, "new@school.org b c a ");
    EXPECT_EQ(Row0(0), "1");
    EXPECT_EQ(Row0(1), "");
    EXPECT_EQ(Row0(4), "pw");
    EXPECT_EQ(R(h.CallBuiltin("instance_number", {Object("ob_calendar")})), 0);
    ASSERT_TRUE(h.StepFrames(3));
    EXPECT_TRUE(Opened());
}

TEST_F(LoginRoom, OnlyTheAwaitedReplyForTheEntriesStillTypedCounts) {
    Begin();
    Type("username_id", "ann@school.org");
    Type("password_id", "pw");
    Set(Login(), "waiting", "login");
    Set(Login(), "sent_user", "ann@school.org");
    Set(Login(), "sent_password", "other");
    CInstance* global = AsCInstance(g_pGlobal);
    tavrin::accounts::LoginReplyArrived(global, global, "register", "OK");  // not awaited
    EXPECT_EQ(Num(Login(), "mode"), 0);
    EXPECT_EQ(Var(Login(), "waiting").Text(), "login");
    tavrin::accounts::LoginReplyArrived(global, global, "login", "OK");  // for another password
    EXPECT_EQ(Message(), "The email or the password changed while the server answered. Please try again.");
    EXPECT_EQ(Var(Login(), "sent_password").Text(), "");
    EXPECT_EQ(Length(h.Global("accounts")), 0);
    tavrin::accounts::LoginReplyArrived(global, global, "login", "OK");  // no longer awaited
    EXPECT_EQ(Message(), "");
    ASSERT_TRUE(h.StepFrames(3));
    EXPECT_FALSE(Opened());
}

// A login the server answers without end: the answer is no reply, so the
// room waits its time, then gives the request up, ending its transfer (the
// server sees its answer no longer taken), and says the server did not
// answer.
TEST_F(LoginRoom, ALoginAnsweredWithoutEndIsGivenUpWithItsTransfer) {
    kvtest::RecordingHttpsServer trickling;
    if (!trickling.ca.Make()) GTEST_SKIP() << "openssl could not make the test certificates";
    ASSERT_TRUE(
        trickling.server.Start({"--cert", trickling.ca.dir + "server.pem", "--key", trickling.ca.dir + "server.key",
                                "--record", trickling.RecordFile(), "--trickle"}));
    Begin(trickling.Settings());
    Type("username_id", "ann@school.org");
    Type("password_id", "pw");
    Press("login_id");
    ASSERT_TRUE(
        StepUntil(800, [&] { return R(h.CallBuiltin("instance_number", {Object("ob_window_statement")})) > 0; }));
    EXPECT_EQ(Message(), "The server did not answer. Please try again.");
    bool closed = false;
    for (int i = 0; i < 500 && !closed; ++i) {
        closed = trickling.Recorded().find(R"({"closed": "/php/security.php?"})") != std::string::npos;
        if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(closed) << trickling.Recorded();
    trickling.Stop();
}

// Against the protocol server.
class LoginServer : public ::testing::Test, protected LoginRun {
protected:
    static void SetUpTestSuite() { s_started = s_server.Start(); }
    static void TearDownTestSuite() { s_server.Stop(); }
    void SetUp() override {
        if (!s_started) GTEST_SKIP() << "openssl or the protocol server could not start";
        Begin(s_server.Settings());
    }
    static inline kvtest::ProtocolHttpsServer s_server;
    static inline bool s_started = false;
};

TEST_F(LoginServer, RegisteringNeedsTheServersYes) {
    std::filesystem::create_directories(s_server.Mirror() + "cy@school.org(other)");
    Type("username_id", "cy@school.org");
    Type("password_id", "pw");
    Press("new_id");
    Type("first_name_id", "Cy");
    Type("password_repeat_id", "pw");
    Press("create_id");
    ASSERT_TRUE(
        StepUntil(300, [&] { return R(h.CallBuiltin("instance_number", {Object("ob_window_statement")})) > 0; }));
    EXPECT_EQ(Message(), "An account with this email already exists. Log in instead.");
    EXPECT_EQ(Num(Login(), "mode"), 1);
    Press("login_instead_id");
    Type("username_id", "dee@school.org");
    Type("password_id", "d+pw");
    Press("new_id");
    Type("first_name_id", "Dee");
    Type("password_repeat_id", "d+pw");
    Press("create_id");
    ASSERT_TRUE(StepUntil(300, [&] { return Num(Login(), "mode") == 2; }));
    EXPECT_TRUE(std::filesystem::is_directory(s_server.Mirror() + "dee@school.org(d+pw)"));
    Press("finish_id");
    ASSERT_TRUE(h.StepFrames(3));
    EXPECT_TRUE(Opened());
    EXPECT_EQ(Kind("dee@school.org"), "teacher");
    // The new account file goes up with the queue.
    ASSERT_TRUE(StepUntil(
        200, [&] { return std::filesystem::exists(s_server.Mirror() + "dee@school.org(d+pw)/account.info"); }));
}

TEST_F(LoginServer, AServerSignInOpensWithTheDownloadedFilesAndRecoveryAsksToCheckTheEmail) {
    // The server holds bob's teacher account file; this machine has none.
    SaveTeacher("bob@school.org", "Bob", "b&pw");
    const std::string file = calendartest::ReadFile(h.SaveArea() + "bob@school.org/account.info");
    h.CallScript("sc_directory_destroy", {"bob@school.org"});
    const std::string folder = s_server.Mirror() + "bob@school.org(b&pw)/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "account.info") << file;
    const std::string stamp =
        kvtest::Python("import sys, json\nprint(int(json.loads(open(sys.argv[1]).read())['sync_time'][0]))\n", "",
                       {folder + "account.info"});
    std::ofstream(folder + "account.info.stamp") << stamp.substr(0, stamp.find('\n'));
    EnterLogin();
    ASSERT_EQ(Length(h.Global("accounts")), 0);
    Type("username_id", "bob@school.org");
    Type("password_id", "wrong");
    Press("login_id");
    ASSERT_TRUE(
        StepUntil(300, [&] { return R(h.CallBuiltin("instance_number", {Object("ob_window_statement")})) > 0; }));
    EXPECT_EQ(Message(), "The password is not correct.");
    EXPECT_FALSE(FileThere("bob@school.org/account.info"));
    Type("password_id", "b&pw");
    Press("login_id");
    ASSERT_TRUE(StepUntil(400, [&] { return Opened(); }));
    ASSERT_TRUE(h.StepFrames(2));
    // The downloaded file made the row: Bob, a teacher, not a nameless student.
    EXPECT_EQ(Row0(1), "Bob");
    EXPECT_EQ(R(At(At(h.Global("accounts"), 0), 2)), 0);
    EXPECT_EQ(Kind("bob@school.org"), "teacher");
    h.CallScript("sc_close_account_now");
    EnterLogin();
    Type("username_id", "bob@school.org");
    Press("forgot_id");
    ASSERT_TRUE(
        StepUntil(300, [&] { return R(h.CallBuiltin("instance_number", {Object("ob_window_statement")})) > 0; }));
    EXPECT_EQ(Message(),
              "Please check your email: the way to recover your password was sent to bob@school.org if it has an "
              "account.");
    EXPECT_TRUE(std::filesystem::exists(s_server.Mirror() + ".mail/bob@school.org"));
}

TEST_F(LoginServer, AnAccountTheServerHoldsNoFileOfGetsOneOnceOpened) {
    std::filesystem::create_directories(s_server.Mirror() + "eve@school.org(pw)");
    Type("username_id", "eve@school.org");
    Type("password_id", "pw");
    Press("login_id");
    ASSERT_TRUE(StepUntil(400, [&] { return Var(Login(), "waiting").Text() == "files"; }));
    ASSERT_TRUE(StepUntil(400, [&] { return Opened(); }));
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_NE(h.RoomName(), "rm_login");
    EXPECT_EQ(Kind("eve@school.org"), "student");
    EXPECT_EQ(Row0(4), "pw");
}

// A teacher's Add Student makes a student account on the server; the
// student's first sign-in shows the teacher's welcome in the wizard, whose
// Finish makes account.info, so the next sign-in opens the account itself.
TEST_F(LoginServer, ATeachersNewStudentSignsInThroughTheWizardOnlyTheFirstTime) {
    std::filesystem::create_directories(s_server.Mirror() + "tess@school.org(t=pw)");
    SaveTeacher("tess@school.org", "Tess", "t=pw");
    EnterLogin();
    Type("username_id", "tess@school.org");
    Type("password_id", "t=pw");
    Press("login_id");
    ASSERT_TRUE(StepUntil(400, [&] { return Opened(); }));
    const double controller = R(h.CallBuiltin("instance_find", {Object("ob_persistent"), 0}));
    Set(controller, "window_title", "Add Student");
    Set(controller, "window_color", h.Global("accent"));
    h.CallScript("sc_goto_room_overlay", {Object("rm_add_student")});
    auto window = [&] { return R(h.CallBuiltin("instance_find", {Object("ob_window"), 0})); };
    ASSERT_TRUE(StepUntil(10, [&] { return h.RoomName() == "rm_add_student" && window() >= 0; }));
    const std::string welcome = "Hi Sam & all: 100% = 1 + 1!\nSee you in class.";
    Set(Num(window(), "email_id"), "text_actual", "Sam@School.org");
    Set(Num(window(), "welcome_id"), "text", welcome);
    Set(Num(window(), "button_0"), "pressed", OwnedValue::Bool(true));
    CInstance* opener = CInstance::Find(int(window()));
    ASSERT_NE(opener, nullptr);
    gamedata::Perform_Event(opener, opener, 7, 21);  // the window's click
    ASSERT_TRUE(
        StepUntil(300, [&] { return R(h.CallBuiltin("instance_number", {Object("ob_window_statement")})) > 0; }));
    EXPECT_EQ(Message(),
              "An email with further instructions was sent to the student. The new account is set up from the "
              "dashboard.");
    const std::string mail = s_server.Mirror() + ".mail/sam@school.org";
    ASSERT_TRUE(std::filesystem::exists(mail));
    const std::string password = calendartest::ReadFile(mail);
    const std::string folder = s_server.Mirror() + "sam@school.org(" + password + ")/";
    ASSERT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_empty(folder));  // the welcome is no account file
    h.CallScript("sc_close_account_now");

    // The student's first sign-in on this machine, which holds none of its files.
    EnterLogin();
    ASSERT_FALSE(FileThere("sam@school.org"));
    Type("username_id", "sam@school.org");
    Type("password_id", password.c_str());
    Press("login_id");
    ASSERT_TRUE(StepUntil(400, [&] { return h.RoomName() == "rm_student_wizard"; }));
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_EQ(h.Global("student_wizard_text").Text(), welcome);
    EXPECT_FALSE(FileThere("sam@school.org/account.info"));
    const double wizard = R(h.CallBuiltin("instance_find", {Object("ob_student_wizard"), 0}));
    const double name = Num(wizard, "name_id"), finish = Num(wizard, "finish_id");
    Set(name, "text_actual", "Sam Lee");
    h.Click(int(Num(finish, "x") + Num(finish, "w") / 2), int(Num(finish, "y") + Num(finish, "h") / 2));
    ASSERT_TRUE(StepUntil(10, [&] { return Opened() && h.RoomName() != "rm_student_wizard"; }));
    EXPECT_EQ(R(h.Global("student_wizard")), 0);
    EXPECT_EQ(Row0(1), "Sam Lee");
    EXPECT_EQ(Kind("sam@school.org"), "student");
    ASSERT_TRUE(StepUntil(300, [&] { return std::filesystem::exists(folder + "account.info"); }));

    // Another machine: the server's account.info makes it a plain sign-in.
    h.CallScript("sc_close_account_now");
    ASSERT_TRUE(h.StepFrames(2));
    std::filesystem::remove_all(h.SaveArea() + "sam@school.org");
    EnterLogin();
    ASSERT_FALSE(FileThere("sam@school.org"));
    Type("username_id", "sam@school.org");
    Type("password_id", password.c_str());
    Press("login_id");
    ASSERT_TRUE(StepUntil(400, [&] { return Opened(); }));
    ASSERT_TRUE(h.StepFrames(2));
    EXPECT_NE(h.RoomName(), "rm_student_wizard");
    EXPECT_EQ(R(h.Global("student_wizard")), 0);
    EXPECT_EQ(Row0(1), "Sam Lee");
}

}  // namespace
